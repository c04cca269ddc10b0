// The next-answer seams through which tests answer message boxes and file dialogs.
#include <gtest/gtest.h>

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
    EXPECT_EQ(MessageBox::confirm(nullptr, "Tessamir", "Sure?", buttons), QMessageBox::RejectRole);
    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);
    EXPECT_EQ(MessageBox::confirm(nullptr, "Tessamir", "Sure?", buttons), QMessageBox::DestructiveRole);
    EXPECT_EQ(MessageBox::shown().size(), 3);
    MessageBox::resetSeam();
}

TEST(FileDialogSeam, AnswersTheQueuedNameAndRecordsTheSettings) {
    FileDialog::resetSeam();
    FileDialog::setNextFileName(QStringLiteral("/tmp/a.md"));
    FileDialog::setNextFileName(std::nullopt);
    EXPECT_EQ(FileDialog::getOpenFile(nullptr, "Choose", "Diagnose"), QStringLiteral("/tmp/a.md"));
    EXPECT_EQ(FileDialog::getOpenFile(nullptr, "Choose", "Diagnose"), std::nullopt);
    ASSERT_TRUE(FileDialog::lastSettings());
    EXPECT_EQ(FileDialog::lastSettings()->confirmLabel, QStringLiteral("Diagnose"));
    EXPECT_TRUE(FileDialog::lastSettings()->filesOnly);
    EXPECT_FALSE(FileDialog::lastSettings()->multipleSelection);
    FileDialog::resetSeam();
}

}  // namespace
}  // namespace tessamir
