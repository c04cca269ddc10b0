#pragma once

// The modal dialogs of the application, behind one seam: a test queues the answer before
// the action that asks, and the dialog is then answered without being shown (no nested
// event loop to race). What would have been shown is recorded for assertions.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tessamir {

class MessageBox {
public:
    struct Button {
        QString text;
        QMessageBox::ButtonRole role;
    };
    // What a dialog showed (or would have shown, when answered by the seam).
    struct Shown {
        QString title;
        QString text;
        QStringList buttons;
    };

    // A message with one "OK" button carrying the cancel role.
    static void alert(QWidget* parent, const QString& title, const QString& text);
    // A question with the given buttons, in order; returns the role of the pressed one. Closing
    // the box without a button answers the role of the button with the reject or cancel role.
    static QMessageBox::ButtonRole confirm(QWidget* parent, const QString& title, const QString& text,
                                           const QList<Button>& buttons);

    // The box confirm() (question: the title as the box's text, the text as its informative
    // text) or alert() shows, with its buttons in order; the caller owns it. For pictures of a
    // dialog without running it.
    static QMessageBox* makeBox(QWidget* parent, const QString& title, const QString& text,
                                const QList<Button>& buttons, bool question);

    // Test seam. Once on, no box is shown: each one takes the next queued answer, or when none
    // is queued its cancelling button's role (an alert is just recorded).
    static void setNextAnswer(QMessageBox::ButtonRole role);
    static void setAnsweredWithoutShowing(bool on);
    static const QList<Shown>& shown();
    static std::optional<Shown> lastShown();
    static void resetSeam();  // off, nothing queued, nothing recorded
};

class FileDialog {
public:
    // How the last dialog was set up, for tests.
    struct Settings {
        QString caption;
        QString confirmLabel;
        bool filesOnly = true;
        bool multipleSelection = false;
        QString startFolder;  // empty: the toolkit's choice
    };

    // One existing file (never a folder, never several) chosen by the user, whose confirm
    // button reads confirmLabel; nothing when cancelled.
    static std::optional<QString> getOpenFile(QWidget* parent, const QString& caption, const QString& confirmLabel);
    // Where every open dialog starts from now on (the application keeps it current).
    static void setStartFolder(QString folder);

    // Test seam: the next dialog is not shown and answers fileName (nothing: cancelled).
    static void setNextFileName(std::optional<QString> fileName);
    static std::optional<Settings> lastSettings();
    static void resetSeam();
};

}  // namespace tessamir
