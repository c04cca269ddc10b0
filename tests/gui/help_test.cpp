/*
 * Shows the help view in a real window and checks its text, layout, scrolling and links as a user
 * would meet them. Each test builds its own fixture, which sizes, shows and exposes the view
 * before anything is measured. Widgets are then found by their text or accessible name, and
 * geometry is read only after pending events have run. The link test reads the opened addresses
 * back from the workspace it shares with the view.
 */
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "RecordingWorkspace.h"
#include "gui/help/HelpView.h"
#include "gui/widgets/LinkButton.h"
#include "gui/widgets/Style.h"

namespace tessamir {
namespace {

using testing::RecordingWorkspace;

// The match is on the whole stored string, so a label holding markup is found only by that markup.
// Null means no label below root matches.
QLabel* labelWithText(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

struct ShownHelp {
    // Declared before the view because members are initialised in order and the view's constructor
    // takes this pointer.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    HelpView view{workspace};
    ShownHelp() {
        view.resize(view.minimumSize());
        view.show();
        // Label sizes and positions settle only once the window is shown. EXPECT is used because
        // ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
    }
};

TEST(HelpView, ShowsTheHeadingAndTheFourBulletsExactlyAsWritten) {
    ShownHelp help;
    QLabel* heading = labelWithText(&help.view, QStringLiteral("About Tessamir"));
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_GT(heading->font().pointSizeF(), QApplication::font().pointSizeF());
    // Stops the test here on a wrong count, since the indexing below would otherwise run past the
    // list.
    ASSERT_EQ(HelpView::bullets().size(), 4);
    EXPECT_TRUE(HelpView::bullets()[0].startsWith("Ignore is all-or-nothing per extension. macOS has no per-file-type"));
    EXPECT_TRUE(HelpView::bullets()[2].contains(QStringLiteral("That's expected — Tessamir closes it")));
    for (const QString& text : HelpView::bullets()) {
        QLabel* label = labelWithText(&help.view, text);
        ASSERT_TRUE(label) << text.toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(labelWithText(&help.view, QStringLiteral("Links")));
}

TEST(HelpView, TheIntroductionShowsPluginkitInTheCodeFontWithoutBackquotes) {
    ShownHelp help;
    const QString plain = QStringLiteral(
        "Tessamir reads and changes the same pluginkit registrations macOS uses to decide which extension handles the "
        "Spacebar preview for a file type. A few things worth knowing:");
    QLabel* intro = nullptr;
    // The introduction's text carries markup, so it is looked up by its accessible name, which
    // must be the plain sentence.
    for (QLabel* label : help.view.findChildren<QLabel*>())
        if (label->accessibleName() == plain) intro = label;
    ASSERT_TRUE(intro);
    EXPECT_FALSE(intro->text().contains('`'));
    const QString code = style::font(style::TextStyle::code).family();
    EXPECT_TRUE(intro->text().contains(QStringLiteral("font-family: '%1';\">pluginkit</span>").arg(code)))
        << intro->text().toStdString();
    // QFontInfo gives the family really in use, so this fails if the code font falls back to the
    // body's family.
    EXPECT_NE(QFontInfo(style::font(style::TextStyle::code)).family(), QFontInfo(intro->font()).family());
    EXPECT_EQ(intro->height(), intro->heightForWidth(intro->width())) << "the paragraph takes the height of its lines";
}

TEST(HelpView, ALongBulletWrapsUnderItsOwnFirstLine) {
    ShownHelp help;
    QLabel* text = labelWithText(&help.view, HelpView::bullets()[0]);
    ASSERT_TRUE(text);
    // The search starts at the text's parent to get the sign of this bullet, and x and y below are
    // then compared in neighbouring coordinates.
    QLabel* sign = labelWithText(text->parentWidget(), QStringLiteral("•"));
    ASSERT_TRUE(sign);
    const int lineHeight = QFontMetrics(text->font()).lineSpacing();
    EXPECT_GE(text->height(), 2 * lineHeight) << "the bullet did not wrap";
    EXPECT_GE(text->x(), sign->x() + sign->width() + 8);
    EXPECT_EQ(text->y(), sign->y());
    // The sign must stay short of two lines even though the text beside it is at least two lines
    // high.
    EXPECT_LT(sign->height(), 2 * lineHeight);
}

TEST(HelpView, InAWindowOfTheMinimumSizeTheWholePageIsReachedByScrolling) {
    ShownHelp help;
    EXPECT_EQ(help.view.size(), QSize(640, 480));
    QScrollBar* bar = help.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QRect viewport = help.view.viewport()->rect();
    for (LinkButton* link : {help.view.productLink(), help.view.troubleshootingLink()}) {
        // Mapping into the viewport takes the scroll offset into account, so the rectangle is
        // where the link appears now.
        const QRect shown(link->mapTo(help.view.viewport(), QPoint(0, 0)), link->size());
        EXPECT_TRUE(viewport.contains(shown)) << link->text().toStdString();
    }
    bar->setValue(0);
    QApplication::processEvents();
    QLabel* heading = labelWithText(&help.view, QStringLiteral("About Tessamir"));
    EXPECT_TRUE(viewport.contains(QRect(heading->mapTo(help.view.viewport(), QPoint(0, 0)), heading->size())));
}

TEST(HelpView, TheScrollBarShowsOnlyWhenThePageDoesNotFit) {
    ShownHelp help;
    const struct {
        QSize size;
    } cases[] = {{{640, 480}}, {{640, 2000}}, {{1200, 1400}}, {{900, 600}}, {{640, 300}}};
    // One view goes through all sizes in turn, so the bar must also come and go as the window
    // grows and shrinks.
    for (const auto& c : cases) {
        help.view.resize(c.size);
        QApplication::processEvents();
        QWidget* page = help.view.widget();
        ASSERT_TRUE(page);
        // For example, a page 700 high needs the bar in a window 480 high but not in one 2000
        // high; equal heights count as fitting.
        const bool fits = page->height() <= help.view.height();
        EXPECT_EQ(help.view.verticalScrollBar()->isVisible(), !fits) << c.size.width() << "x" << c.size.height();
        // The page always takes the width it is shown at, so nothing is cut at its side.
        EXPECT_EQ(page->width(), help.view.viewport()->width());
        EXPECT_GE(page->height(), page->layout()->heightForWidth(page->width()));
    }
    // The loop only compares the bar with the page's own height, so an overgrown page would pass
    // there; this sets a fixed limit.
    help.view.resize(640, 2000);
    QApplication::processEvents();
    EXPECT_FALSE(help.view.verticalScrollBar()->isVisible()) << "a tall window needs no bar";
}

TEST(HelpView, TheTwoLinksAreAccessibleLinksThatOpenTheSitesPages) {
    ShownHelp help;
    const QString host = QStringLiteral(TESSAMIR_SITE_HOST);
    struct Case {
        LinkButton* link;
        QString label;
        QString url;
    };
    const Case cases[] = {
        {help.view.productLink(), "Tessamir on " + host, "https://" + host + "/ql/tessamir"},
        {help.view.troubleshootingLink(), "Ravelle Quick Look troubleshooting", "https://" + host + "/ql/troubleshooting"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.link->text(), c.label);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.link);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.label);
        // A mask is tested because a wider policy such as StrongFocus also includes TabFocus.
        EXPECT_EQ(c.link->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        // Emptied for each link so that the count below covers this link alone.
        help.workspace->opened.clear();
        QTest::mouseClick(c.link, Qt::LeftButton);
        c.link->setFocus();
        QTest::keyClick(c.link, Qt::Key_Return);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Mouse, Return key and accessibility press must each open the page once: two entries mean
        // one way is dead, four that one fired twice.
        ASSERT_EQ(help.workspace->opened.size(), 3u) << c.label.toStdString();
        for (const std::string& url : help.workspace->opened) EXPECT_EQ(url, c.url.toStdString());
    }
}

}  // namespace
}  // namespace tessamir
