#include "gui/widgets/StatusLine.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "gui/widgets/Style.h"

namespace tessamir {
namespace {

class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* statusLineFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tessamir::StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("ChangeStatus"));
    setTextFormat(Qt::PlainText);
    style::setTextColor(this, style::secondary(palette()));
    setVisible(false);
}

void StatusLine::say(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    emit announced(text);
}

}  // namespace tessamir
