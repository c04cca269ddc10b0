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
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<const StatusLine*>(widget())->text();
        if (t == QAccessible::Description) return {};  // the tooltip is the name again
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* statusLineFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tessamir::StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : ElidedLabel(parent, Elision::middle) {
    static const bool installed = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("ChangeStatus"));
    style::setTextColor(this, style::secondary(palette()));
    // The full width it is given, one line high whether shown or not.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setVisible(false);
}

void StatusLine::say(const QString& text) {
    if (text == this->text()) return;
    setText(text);  // its accessible name and tooltip too, and the name's change is told
    setVisible(!text.isEmpty());
    emit announced(text);
}

}  // namespace tessamir
