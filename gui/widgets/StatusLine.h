#pragma once

#include <QLabel>

namespace tessamir {

// One line telling what is under way ("Ignoring … (2 of 4)…"). Assistive technology meets
// it as a status text, named by what it says, and hears of every change of it. Hidden while
// it has nothing to say.
class StatusLine : public QLabel {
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
