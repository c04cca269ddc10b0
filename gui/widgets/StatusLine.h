#pragma once

#include "gui/widgets/ElidedLabel.h"

namespace tessamir {

// One line telling what is under way ("Ignoring … (2 of 4)…"), on a row of its own: too long
// for the row, it is cut in the middle with "…" and its tooltip holds the whole text.
// Assistive technology meets it as a status text, named by all it says, and hears of every
// change of it. Hidden while it has nothing to say, yet its row stays reserved, so that
// nothing around it moves when it speaks.
class StatusLine : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
    // Empty: hidden.
    void say(const QString& text);

signals:
    // Told to assistive technology, once per new text (also where none listens, as in tests).
    void announced(const QString& text);
};

}  // namespace tessamir
