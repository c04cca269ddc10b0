#pragma once

// About Tessamir: the icon, the name, the version, the copyright line and a link to the site,
// in that order. macOS shows its standard About panel with the same facts instead.

#include <QDialog>

#include <memory>

#include "platform/Workspace.h"

class QLabel;

namespace tessamir {

class LinkButton;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);

    QLabel* icon() const { return icon_; }
    QLabel* name() const { return name_; }
    QLabel* version() const { return version_; }
    QLabel* copyright() const { return copyright_; }
    LinkButton* site() const { return site_; }

private:
    QLabel* icon_;
    QLabel* name_;
    QLabel* version_;
    QLabel* copyright_;
    LinkButton* site_;
};

// The standard panel where there is one (macOS); false elsewhere.
bool showStandardAboutPanel();

}  // namespace tessamir
