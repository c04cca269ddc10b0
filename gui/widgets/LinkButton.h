#pragma once

#include <QAbstractButton>
#include <QUrl>

namespace tessamir {

// A text link that opens its address with the desktop's handler for the scheme (the user's
// browser for https). Reachable with Tab, pressed with Space or Return, and exposed to
// assistive technology as a link named by its label.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& label, QUrl url, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    void setUrl(QUrl url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl url_;
};

}  // namespace tessamir
