// Text cut to fit: a file name loses its middle and keeps its extension.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include <QAccessible>
#include <QImage>

#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/StatusLine.h"
#include "gui/widgets/WrappingLabel.h"
#include "gui/widgets/Style.h"

namespace tessamir {
namespace {

using namespace guitest;

TEST(ElidedText, AFileNameIsCutInTheMiddleAndKeepsItsExtension) {
    const QFontMetrics metrics(style::font(style::TextStyle::headline));
    const QString ellipsis(QChar(0x2026));
    const QString longName = QStringLiteral("quarterly-report-for-the-board-with-every-appendix-and-annex-final.markdown");
    const int narrow = metrics.horizontalAdvance(longName) / 3;
    struct Case {
        const char* what;
        QString text;
        int width;
        Elision elision;
        QString starts, ends;  // of what is shown; empty: the text itself is shown
    };
    const Case cases[] = {
        {"fits", QStringLiteral("notes.md"), 400, Elision::fileName, {}, {}},
        {"long name keeps the extension", longName, narrow, Elision::fileName, QStringLiteral("quar"),
         QStringLiteral(".markdown")},
        {"no extension: cut in the middle", QString(longName).remove(QLatin1Char('.')), narrow, Elision::fileName,
         QStringLiteral("quar"), QStringLiteral("markdown")},
        {"a leading dot is no extension", QStringLiteral(".") + longName.left(40), narrow / 2, Elision::fileName,
         QStringLiteral(".qua"), QStringLiteral("ever")},
        {"an extension wider than the line: the middle again",
         QStringLiteral("a.") + QString(60, QLatin1Char('x')), metrics.horizontalAdvance(QString(20, QLatin1Char('x'))),
         Elision::fileName, QStringLiteral("a"), QStringLiteral("xx")},
        {"a path, in the middle", QStringLiteral("/Users/demo/Documents/") + longName, narrow, Elision::middle,
         QStringLiteral("/Use"), QStringLiteral("markdown")},
    };
    for (const Case& c : cases) {
        const QString shown = elidedText(c.text, metrics, c.width, c.elision);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.what;
        if (c.starts.isEmpty()) {
            EXPECT_EQ(shown, c.text) << c.what;
            continue;
        }
        EXPECT_TRUE(shown.contains(ellipsis)) << c.what << ": " << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.starts)) << c.what << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.ends)) << c.what << ": " << shown.toStdString();
    }
}

// A step too long for its line is cut in the middle with "…", its start and end drawn; the
// whole step is its tooltip and what assistive technology reads. Silent, the line is hidden
// but keeps its row.
TEST(StatusLineTest, ALongStepIsCutInTheMiddleAndKeepsItsWholeTextForReaders) {
    QWidget window;
    window.resize(300, 60);
    StatusLine line(&window);
    line.setGeometry(10, 10, 280, line.sizeHint().height());
    window.show();
    EXPECT_TRUE(line.sizePolicy().retainSizeWhenHidden());
    EXPECT_EQ(line.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(line.isVisibleTo(&window));
    const QString step = QStringLiteral(
        "Removing the registration of /Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtg/"
        "Build/Products/Debug/FountainKit.app/Contents/PlugIns/FountainKitPreview.appex\u2026");
    line.say(step);
    QApplication::processEvents();
    EXPECT_TRUE(line.isVisibleTo(&window));
    const QString shown = line.shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Removing the"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".appex\u2026"))) << shown.toStdString();
    EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), line.width());
    EXPECT_EQ(line.toolTip(), step);
    QAccessibleInterface* ui = QAccessible::queryAccessibleInterface(&line);
    EXPECT_EQ(ui->role(), QAccessible::StatusBar);
    EXPECT_EQ(ui->text(QAccessible::Name), step);
    // Drawn across the line: ink in its first and its last tenth.
    const QImage image = line.grab().toImage();
    const QColor paper = image.pixelColor(image.width() - 1, 0);
    const auto inkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (std::abs(image.pixelColor(x, y).lightness() - paper.lightness()) > 60) return true;
        return false;
    };
    const int drawn = int(line.fontMetrics().horizontalAdvance(shown) * line.devicePixelRatioF());
    EXPECT_TRUE(inkIn(0, drawn / 10));
    EXPECT_TRUE(inkIn(drawn - drawn / 10, drawn));
    EXPECT_FALSE(inkIn(drawn + 2, image.width()));
    line.say({});
    EXPECT_FALSE(line.isVisibleTo(&window));
    EXPECT_EQ(line.height(), line.sizeHint().height());
}

// "/Applications" is never split across two lines of a wrapping label, at any width it fits
// in, and assistive technology reads the text as written.
TEST(WrappingLabelTest, APathsFirstSlashStaysWithItsName) {
    const QString verdict = QStringLiteral(
        "com.example.a, com.example.b appear to be registered from a stale (non-/Applications) location; "
        "reinstalling to /Applications may fix registration issues.");
    WrappingLabel label(verdict);
    EXPECT_EQ(label.text(), verdict);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name), verdict);
    EXPECT_EQ(joinedPathStarts(QStringLiteral("to /Applications and a/b")), QStringLiteral("to /\u2060Applications and a/b"));
    const int narrowest = label.fontMetrics().horizontalAdvance(QStringLiteral("(non-/Applications)")) + 2;
    int checked = 0;
    for (int width = narrowest; width <= 700; width += 3) {
        QStringList lines = label.linesAt(width);
        for (QString& line : lines) line = line.trimmed();
        for (const QString& line : lines) {
            EXPECT_FALSE(line.endsWith(QLatin1Char('/'))) << width << ": " << lines.join(QStringLiteral(" | ")).toStdString();
            EXPECT_FALSE(line.startsWith(QStringLiteral("Applications")))
                << width << ": " << lines.join(QStringLiteral(" | ")).toStdString();
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace tessamir
