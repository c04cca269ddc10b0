// The next-answer seams through which tests answer message boxes and file dialogs.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "gui/widgets/Dialogs.h"

namespace tessamir {
namespace {

TEST(MessageBoxSeam, AlertAndConfirmAreAnsweredAndRecordedWithoutShowing) {
    MessageBox::resetSeam();
    MessageBox::setAnsweredWithoutShowing(true);
    MessageBox::alert(nullptr, QStringLiteral("Tessamir"), QStringLiteral("Something failed"));
    ASSERT_TRUE(MessageBox::lastShown());
    EXPECT_EQ(MessageBox::lastShown()->title, QStringLiteral("Tessamir"));
    EXPECT_EQ(MessageBox::lastShown()->text, QStringLiteral("Something failed"));
    EXPECT_EQ(MessageBox::lastShown()->buttons, QStringList{QStringLiteral("OK")});

    const QList<MessageBox::Button> buttons = {{QStringLiteral("Cancel"), QMessageBox::RejectRole},
                                               {QStringLiteral("Ignore"), QMessageBox::DestructiveRole}};
    std::vector<QMessageBox::ButtonRole> answers;
    auto record = [&](QMessageBox::ButtonRole role) { answers.push_back(role); };
    EXPECT_FALSE(MessageBox::confirm(nullptr, "Tessamir", "Sure?", buttons, nullptr, record));
    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);
    EXPECT_FALSE(MessageBox::confirm(nullptr, "Tessamir", "Sure?", buttons, nullptr, record));
    EXPECT_EQ(answers, (std::vector{QMessageBox::RejectRole, QMessageBox::DestructiveRole}));
    EXPECT_EQ(MessageBox::shown().size(), 3);
    MessageBox::resetSeam();
}

QPushButton* buttonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// A real box opens window-modal and returns at once; it answers through its finished signal
// and deletes itself.
TEST(MessageBoxOpen, OpensWindowModalAndAnswersThePressedRoleOrTheCancellingOne) {
    MessageBox::resetSeam();
    const QList<MessageBox::Button> buttons = {{QStringLiteral("Ignore"), QMessageBox::DestructiveRole},
                                               {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    const struct {
        const char* name;
        std::function<void(QMessageBox*)> close;
        QMessageBox::ButtonRole answer;
    } cases[] = {
        {"pressed", [](QMessageBox* box) { buttonOf(box, "Ignore")->click(); }, QMessageBox::DestructiveRole},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, QMessageBox::RejectRole},
        {"Return backs out of a destructive box",
         [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, QMessageBox::RejectRole},
        {"closed otherwise", [](QMessageBox* box) { box->done(0); }, QMessageBox::RejectRole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        std::optional<QMessageBox::ButtonRole> answer;
        QPointer<QMessageBox> box = MessageBox::confirm(&window, "Ignore x?", "Sure?", buttons, &window,
                                                        [&](QMessageBox::ButtonRole role) { answer = role; });
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(answer);
        c.close(box);
        EXPECT_EQ(answer, c.answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box);
    }
}

TEST(MessageBoxOpen, AnAnswerFindsNoContextThatIsGone) {
    MessageBox::resetSeam();
    QWidget window;
    window.show();
    bool answered = false;
    auto* context = new QObject;
    QPointer<QMessageBox> box = MessageBox::alert(&window, "Tessamir", "Failed", context, [&] { answered = true; });
    ASSERT_TRUE(box);
    delete context;
    buttonOf(box, "OK")->click();
    EXPECT_FALSE(answered);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

TEST(FileDialogSeam, AnswersTheQueuedNameAndRecordsTheSettings) {
    FileDialog::resetSeam();
    FileDialog::setNextFileName(QStringLiteral("/tmp/a.md"));
    FileDialog::setNextFileName(std::nullopt);
    std::vector<std::optional<QString>> answers;
    const auto record = [&](std::optional<QString> name) { answers.push_back(std::move(name)); };
    EXPECT_EQ(FileDialog::openFile(nullptr, "Choose", "Diagnose", nullptr, record), nullptr);
    EXPECT_EQ(FileDialog::openFile(nullptr, "Choose", "Diagnose", nullptr, record), nullptr);
    EXPECT_EQ(answers, (std::vector<std::optional<QString>>{QStringLiteral("/tmp/a.md"), std::nullopt}));
    ASSERT_TRUE(FileDialog::lastSettings());
    EXPECT_EQ(FileDialog::lastSettings()->confirmLabel, QStringLiteral("Diagnose"));
    EXPECT_TRUE(FileDialog::lastSettings()->filesOnly);
    EXPECT_FALSE(FileDialog::lastSettings()->multipleSelection);
    FileDialog::resetSeam();
}

// A real panel opens window-modal and returns at once; it answers through its finished signal,
// never to a context that is gone, and deletes itself.
TEST(FileDialogOpen, OpensWindowModalAndAnswersTheChosenFileOrNothing) {
    FileDialog::resetSeam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.md"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* name;
        std::function<void(QFileDialog*)> close;
        bool contextGone;
        std::optional<std::optional<QString>> answer;  // outer nothing: never answered
    } cases[] = {
        {"chosen", [&](QFileDialog* d) { d->selectFile(file); static_cast<QDialog*>(d)->accept(); }, false, std::optional<QString>(file)},
        {"cancelled", [](QFileDialog* d) { d->reject(); }, false, std::optional<QString>()},
        {"context gone", [&](QFileDialog* d) { d->selectFile(file); static_cast<QDialog*>(d)->accept(); }, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        auto* context = new QObject;
        std::optional<std::optional<QString>> answer;
        QPointer<QFileDialog> panel = FileDialog::openFile(&window, "Choose", "Diagnose", context,
                                                           [&](std::optional<QString> name) { answer = name; });
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        EXPECT_FALSE(answer);
        if (c.contextGone) delete context;
        c.close(panel);
        EXPECT_EQ(answer, c.answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(panel);
        if (!c.contextGone) delete context;
    }
}

}  // namespace
}  // namespace tessamir
