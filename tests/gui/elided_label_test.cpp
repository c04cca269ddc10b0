// Text cut to fit: a file name loses its middle and keeps its extension.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/widgets/ElidedLabel.h"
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

}  // namespace
}  // namespace tessamir
