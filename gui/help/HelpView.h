#pragma once

#include <QScrollArea>
#include <QStringList>

#include <memory>

#include "platform/Workspace.h"

namespace tessamir {

class LinkButton;

// The Help tab: a static page about what Tessamir changes, four things worth knowing and
// two links to the maker's web site. No state; reads nothing from the system.
class HelpView : public QScrollArea {
    Q_OBJECT
public:
    // The links open through the workspace.
    explicit HelpView(std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);

    static const QStringList& bullets();
    // The page is built when the tab first shows (or a link is first asked for).
    LinkButton* productLink() {
        ensurePage();
        return productLink_;
    }
    LinkButton* troubleshootingLink() {
        ensurePage();
        return troubleshootingLink_;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensurePage();
    void fitPage();

    std::shared_ptr<Workspace> workspace_;
    LinkButton* productLink_ = nullptr;
    LinkButton* troubleshootingLink_ = nullptr;
};

}  // namespace tessamir
