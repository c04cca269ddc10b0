#pragma once

// The modal dialogs of the application, behind one seam: a test queues the answer before
// the action that asks, and the dialog is then answered without being shown. A box or panel is
// opened with open() (window-modal, a sheet on macOS) and answers through its finished
// signal: no nested event loop. What would have been shown is recorded for assertions.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QObject;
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

    using Answered = std::function<void(QMessageBox::ButtonRole)>;

    // Opens a box on parent's window and returns at once. answered gets the role of the
    // pressed button (closing the box without a button answers the cancelling button's
    // role), on the GUI thread, unless context is gone by then; the box then deletes itself.
    // Returns the box, or nothing when the seam answered it at once.
    static QMessageBox* open(QWidget* parent, const QString& title, const QString& text, const QList<Button>& buttons,
                             bool question, QObject* context, Answered answered);
    // A message with one "OK" button carrying the cancel role; closed runs when it closes.
    static QMessageBox* alert(QWidget* parent, const QString& title, const QString& text, QObject* context = nullptr,
                              std::function<void()> closed = {});
    // A question with the given buttons, in order.
    static QMessageBox* confirm(QWidget* parent, const QString& title, const QString& text,
                                const QList<Button>& buttons, QObject* context, Answered answered);

    // The box confirm() (question: the title as the box's text, the text as its informative
    // text) or alert() shows, with its buttons in order; the caller owns it. For pictures of a
    // dialog without running it.
    static QMessageBox* makeBox(QWidget* parent, const QString& title, const QString& text,
                                const QList<Button>& buttons, bool question);

    // Test seam. Once on, no box is shown: each one takes the next queued answer, or when none
    // is queued its cancelling button's role (an alert is just recorded), and is answered
    // inside open().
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

    // Where every open panel starts from now on (the application keeps it current).
    static void setStartFolder(QString folder);
    using Chosen = std::function<void(std::optional<QString>)>;

    // Opens a panel on parent's window for one existing file (never a folder, never several),
    // whose confirm button reads confirmLabel, and returns at once. chosen gets the file, or
    // nothing when cancelled, on the GUI thread unless context is gone by then; the panel then
    // deletes itself. Returns the panel, or nothing when the seam answered it at once.
    static QFileDialog* openFile(QWidget* parent, const QString& caption, const QString& confirmLabel,
                                 QObject* context, Chosen chosen);

    // Test seam: the next panel is not shown and answers fileName (nothing: cancelled) inside
    // openFile().
    static void setNextFileName(std::optional<QString> fileName);
    static std::optional<Settings> lastSettings();
    static void resetSeam();
};

}  // namespace tessamir
