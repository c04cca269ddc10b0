#pragma once

#include <QAbstractButton>
#include <QUrl>

#include <memory>

#include "platform/Workspace.h"

namespace tessamir {

// A text link that opens its address through the workspace (the user's browser for https);
// without a workspace it only announces the click. Reachable with Tab, pressed with Space or Return, and exposed to
// assistive technology as a link named by its label.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& label, QUrl url, std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    void setUrl(QUrl url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl url_;
    std::shared_ptr<Workspace> workspace_;
};

}  // namespace tessamir
