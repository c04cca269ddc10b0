#include "gui/widgets/LinkButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace tessamir {

namespace {

constexpr int kFocusMargin = 2;

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkButton* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        auto* link = static_cast<LinkButton*>(widget());
        switch (t) {
            case QAccessible::Name: return link->accessibleName().isEmpty() ? link->text() : link->accessibleName();
            case QAccessible::Description: return link->url().toString();
            case QAccessible::Value: return link->url().toString();
            default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<LinkButton*>(widget())->click();
        else QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* linkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tessamir::LinkButton") && object && object->isWidgetType())
        return new AccessibleLink(static_cast<LinkButton*>(object));
    return nullptr;
}

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&linkFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

LinkButton::LinkButton(const QString& label, QUrl url, std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QAbstractButton(parent), url_(std::move(url)), workspace_(std::move(workspace)) {
    installAccessibility();
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(url_.toString());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (workspace_ && url_.isValid()) workspace_->openURL(url_.toString(QUrl::FullyEncoded).toStdString());
    });
}

void LinkButton::setUrl(QUrl url) {
    url_ = std::move(url);
    setToolTip(url_.toString());
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kFocusMargin, metrics.height() + 2 * kFocusMargin};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QFont linkFont = font();
    linkFont.setUnderline(underMouse() || hasFocus());
    painter.setFont(linkFont);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link));
    const QRect textRect = rect().adjusted(kFocusMargin, kFocusMargin, -kFocusMargin, -kFocusMargin);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

void LinkButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace tessamir
