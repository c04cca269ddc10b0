#include "gui/widgets/Dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <deque>
#include <memory>

#include "gui/widgets/Platform.h"

namespace tessamir {
namespace {

struct MessageSeam {
    bool on = false;
    std::deque<QMessageBox::ButtonRole> answers;
    QList<MessageBox::Shown> shown;
};

MessageSeam& messageSeam() {
    static MessageSeam seam;
    return seam;
}

struct FileSeam {
    std::deque<std::optional<QString>> answers;
    std::optional<FileDialog::Settings> last;
    QString startFolder;
};

FileSeam& fileSeam() {
    static FileSeam seam;
    return seam;
}

bool cancels(QMessageBox::ButtonRole role) {
    return role == QMessageBox::RejectRole || role == QMessageBox::NoRole;
}

QMessageBox::ButtonRole cancellingRole(const QList<MessageBox::Button>& buttons) {
    for (const auto& b : buttons)
        if (cancels(b.role)) return b.role;
    return buttons.isEmpty() ? QMessageBox::RejectRole : buttons.back().role;
}

}  // namespace

// A question is the box's own text, with the message under it as its informative text:
// not every desktop draws a dialog's window title, so the window title names the
// application instead of repeating the question.
QMessageBox* MessageBox::makeBox(QWidget* parent, const QString& title, const QString& text,
                                 const QList<Button>& buttons, bool question) {
    auto* box = new QMessageBox(parent);
    // Plain text: a bundle ID or a tool's message is never read as markup.
    box->setTextFormat(Qt::PlainText);
    if (question) {
        box->setWindowTitle(QGuiApplication::applicationDisplayName());
        box->setText(title);
        box->setInformativeText(text);
        // The box gives its informative text no format of its own: its label would guess.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == text && label->textFormat() != Qt::PlainText) label->setTextFormat(Qt::PlainText);
    } else {
        box->setWindowTitle(title);
        box->setText(text);
    }
    box->setIcon(QMessageBox::NoIcon);
    bool destructive = false;
    QPushButton* cancelButton = nullptr;
    for (const auto& b : buttons) {
        QPushButton* button = box->addButton(b.text, b.role);
        button->setAccessibleName(b.text);
        destructive = destructive || b.role == QMessageBox::DestructiveRole;
        if (cancels(b.role)) {
            box->setEscapeButton(button);
            cancelButton = button;
        }
    }
    // Return must never press a button that destroys: it backs out instead.
    if (destructive && cancelButton) box->setDefaultButton(cancelButton);
    return box;
}

// Qt has no separate cancel role: the product's cancel role is Qt's RejectRole.
QMessageBox* MessageBox::open(QWidget* parent, const QString& title, const QString& text, const QList<Button>& buttons,
                              bool question, QObject* context, Answered answered) {
    MessageSeam& seam = messageSeam();
    if (seam.on) {
        QStringList labels;
        for (const auto& b : buttons) labels << b.text;
        seam.shown.append({title, text, labels});
        QMessageBox::ButtonRole answer = cancellingRole(buttons);
        if (!seam.answers.empty()) {
            answer = seam.answers.front();
            seam.answers.pop_front();
        }
        if (answered) answered(answer);
        return nullptr;
    }
    QMessageBox* box = makeBox(parent, title, text, buttons, question);
    // The box lays its buttons out in the desktop's order; the pressed one is known by its
    // role, taken while the box is whole.
    auto pressed = std::make_shared<QMessageBox::ButtonRole>(cancellingRole(buttons));
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, pressed](QAbstractButton* button) { *pressed = box->buttonRole(button); });
    // Deleted once closed even when context is gone and the answer is dropped.
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    QObject::connect(box, &QDialog::finished, context ? context : box, [pressed, answered](int) {
        if (answered) answered(*pressed);
    });
    box->open();
    return box;
}

QMessageBox* MessageBox::alert(QWidget* parent, const QString& title, const QString& text, QObject* context,
                               std::function<void()> closed) {
    return open(parent, title, text, {{QStringLiteral("OK"), QMessageBox::RejectRole}}, false, context,
                [closed = std::move(closed)](QMessageBox::ButtonRole) {
                    if (closed) closed();
                });
}

QMessageBox* MessageBox::confirm(QWidget* parent, const QString& title, const QString& text,
                                 const QList<Button>& buttons, QObject* context, Answered answered) {
    return open(parent, title, text, buttons, true, context, std::move(answered));
}

void MessageBox::setNextAnswer(QMessageBox::ButtonRole role) {
    messageSeam().on = true;
    messageSeam().answers.push_back(role);
}

void MessageBox::setAnsweredWithoutShowing(bool on) { messageSeam().on = on; }
const QList<MessageBox::Shown>& MessageBox::shown() { return messageSeam().shown; }

std::optional<MessageBox::Shown> MessageBox::lastShown() {
    const auto& all = messageSeam().shown;
    if (all.isEmpty()) return std::nullopt;
    return all.back();
}

void MessageBox::resetSeam() { messageSeam() = MessageSeam{}; }

QFileDialog* FileDialog::openFile(QWidget* parent, const QString& caption, const QString& confirmLabel,
                                  QObject* context, Chosen chosen) {
    FileSeam& seam = fileSeam();
    seam.last = Settings{caption, confirmLabel, true, false, seam.startFolder};
    if (!seam.answers.empty()) {
        // Taken apart rather than copied whole: GCC 12 sees the copy of an optional QString
        // as possibly uninitialized.
        const bool picked = seam.answers.front().has_value();
        const QString name = picked ? *seam.answers.front() : QString();
        seam.answers.pop_front();
        if (chosen) chosen(picked ? std::optional<QString>(name) : std::nullopt);
        return nullptr;
    }

    auto* dialog = new QFileDialog(parent, caption);
    dialog->setFileMode(QFileDialog::ExistingFile);  // files only, exactly one
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!seam.startFolder.isEmpty()) dialog->setDirectory(seam.startFolder);
    dialog->setLabelText(QFileDialog::Accept, confirmLabel);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !desktop::kUseNativeFileDialog);
    // Deleted once closed even when context is gone and the answer is dropped.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::finished, context ? context : dialog, [dialog, chosen](int result) {
        const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        const bool picked = !files.isEmpty() && !files.front().isEmpty();
        if (chosen) chosen(picked ? std::optional<QString>(files.front()) : std::nullopt);
    });
    dialog->open();
    return dialog;
}

void FileDialog::setStartFolder(QString folder) { fileSeam().startFolder = std::move(folder); }
void FileDialog::setNextFileName(std::optional<QString> fileName) { fileSeam().answers.push_back(std::move(fileName)); }
std::optional<FileDialog::Settings> FileDialog::lastSettings() { return fileSeam().last; }
void FileDialog::resetSeam() { fileSeam() = FileSeam{}; }

}  // namespace tessamir
