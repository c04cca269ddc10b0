#include "gui/widgets/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

namespace tessamir {
namespace {

// A label to assistive technology, as a QLabel is: static text named by its whole text,
// however little of it fits on screen.
class ElidedLabelAccessible : public QAccessibleWidget {
public:
    explicit ElidedLabelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const QString& whole = static_cast<const ElidedLabel*>(widget())->text();
        if (t == QAccessible::Name) return whole;
        if (t == QAccessible::Description) {
            const QString described = QAccessibleWidget::text(t);
            return described == whole ? QString() : described;  // not the tooltip said twice
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* elidedLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("tessamir::ElidedLabel") && object && object->isWidgetType())
        return new ElidedLabelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

QString elidedText(const QString& text, const QFontMetrics& metrics, int width, Elision elision) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    if (elision == Elision::fileName) {
        const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            const QString extension = text.mid(dot);
            const int room = width - metrics.horizontalAdvance(extension);
            const QString base = metrics.elidedText(text.left(dot), Qt::ElideMiddle, room);
            if (room > 0 && !base.isEmpty()) return base + extension;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

ElidedLabel::ElidedLabel(QWidget* parent, Elision elision) : QWidget(parent), elision_(elision) {
    static const bool installed = [] {
        QAccessible::installFactory(elidedLabelFactory);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    setToolTip(text);
    updateGeometry();
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString ElidedLabel::shownText() const { return elidedText(text_, fontMetrics(), width(), elision_); }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine, shownText());
}

}  // namespace tessamir
