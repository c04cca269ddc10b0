#pragma once

#include <QWidget>

class QFontMetrics;

namespace tessamir {

// How a text too long for its line is shortened: in the middle, so that both its start and
// its end stay readable (a path, a bundle ID), or in the middle of a file's name with its
// extension kept whole.
enum class Elision { middle, fileName };

// text shortened with "…" to fit width; a file name keeps its extension (the part from its
// last dot, when that is not its first character) whenever the extension itself fits.
QString elidedText(const QString& text, const QFontMetrics& metrics, int width, Elision elision);

// One line of text shortened when it does not fit. Screen readers get the whole text, and
// so does its tooltip.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Elision elision = Elision::middle);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    Elision elision_;
};

}  // namespace tessamir
