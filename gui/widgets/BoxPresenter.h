#pragma once

// Shows a screen's boxes (its confirmations and its error alert) one at a time, each opened
// from the event loop with open() on the owner's window, never from inside the action that
// asked for it. The screen's state says which box is due; the presenter asks again after
// every answer and whenever update() is called. Gone with its owner: a box still open then
// is closed unanswered, so nothing answers into a screen that has gone.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "gui/widgets/Dialogs.h"

class QMessageBox;
class QWidget;

namespace tessamir {

struct BoxRequest {
    QString title;
    QString text;
    QList<MessageBox::Button> buttons;
    bool question = false;
    MessageBox::Answered answered;
};

class BoxPresenter : public QObject {
    Q_OBJECT
public:
    // next: the box the screen's state asks for now, if any.
    BoxPresenter(QWidget* owner, std::function<std::optional<BoxRequest>()> next);
    ~BoxPresenter() override;

    // The state changed: the box it asks for opens on the next turn of the event loop,
    // unless one is open (its answer asks again).
    void update();
    // The box on screen, if any.
    QMessageBox* openBox() const { return box_; }

private:
    void present();

    QWidget* owner_;
    std::function<std::optional<BoxRequest>()> next_;
    QPointer<QMessageBox> box_;
    bool scheduled_ = false;
    bool presenting_ = false;  // a box is open (or being answered by the seam)
};

// The screen's error alert: "Tessamir", the message as the window shows text, one "OK".
// Closing it dismisses the message, unless a newer one came meanwhile: that one is next.
BoxRequest errorAlert(const std::string& message, std::function<std::optional<std::string>()> current,
                      std::function<void()> dismiss);

// The question a change whose undo could not be stored asks before it is applied anyway:
// "Apply" or "Cancel", Cancel the default and Escape's. answer gets true for Apply.
BoxRequest applyWithoutUndoBox(const QString& question, std::function<void(bool apply)> answer);

}  // namespace tessamir
