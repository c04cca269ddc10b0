// The drop zone: what a drop carries, the hover colour, the shown file name, the dashed
// border, Choose File, the tab order.
#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Style.h"

namespace tessamir {
namespace {

using namespace guitest;

class DropZoneTest : public DialogSeams {
protected:
    DemoWorld world;
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();
    RepairView view{servicesWithProbe(world.root(), probe)};

    void SetUp() override {
        DialogSeams::SetUp();
        view.resize(760, 560);
        view.show();
    }

    // A drag of urls entering, then dropped, as the platform would deliver them.
    bool drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        DropZone* zone = view.dropZone();
        const QPointF centre = QRectF(zone->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        return dropped.isAccepted();
    }
};

TEST_F(DropZoneTest, DropsByWhatTheyCarry) {
    struct Case {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
        std::optional<std::string> file;
    };
    const std::string notes = world.document("notes.md");
    const std::string readme = world.document("readme.txt");
    const std::string folder = world.root() + "/Users/demo/Documents";
    const std::vector<Case> cases = {
        {"three files: only the first",
         {QUrl::fromLocalFile(QString::fromStdString(notes)), QUrl::fromLocalFile(QString::fromStdString(readme)),
          QUrl::fromLocalFile(QString::fromStdString(world.document("data.csv")))},
         true, notes},
        {"a folder, like a file", {QUrl::fromLocalFile(QString::fromStdString(folder))}, true, folder},
        {"a first item that yields no file",
         {QUrl(QStringLiteral("https://example.com/a.md")), QUrl::fromLocalFile(QString::fromStdString(readme))},
         true,
         std::nullopt},
        {"no items", {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepairView fresh(servicesWithProbe(world.root(), probe));
        fresh.show();
        QMimeData data;
        data.setUrls(c.urls);
        DropZone* zone = fresh.dropZone();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        EXPECT_EQ(dropped.isAccepted(), c.accepted);
        EXPECT_EQ(fresh.screen().fileURL(), c.file);
        EXPECT_EQ(fresh.screen().isDiagnosing(), c.file.has_value());
        waitUntil([&] { return !fresh.screen().isDiagnosing(); });
        if (c.file) {
            ASSERT_TRUE(fresh.screen().report());
            EXPECT_EQ(fresh.screen().report()->fileURL, c.file);
        }
    }
}

TEST_F(DropZoneTest, ADroppedFileClearsTheSelectionAndNamesTheFile) {
    const std::string notes = world.document("notes.md");
    view.screen().takeFile(notes);
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));
    view.screen().selectClaimant(view.screen().report()->claimants.front().record.bundleID);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(world.document("readme.txt")))}));
    EXPECT_FALSE(view.screen().selectedClaimantID());
    EXPECT_EQ(view.dropZone()->titleLabel()->text(), QStringLiteral("readme.txt"));
    EXPECT_EQ(view.dropZone()->pathLabel()->text(), QString::fromStdString(world.document("readme.txt")));
    EXPECT_EQ(view.dropZone()->accessibleName(), QStringLiteral("Drop zone"));
    EXPECT_EQ(view.dropZone()->accessibleDescription(), QString::fromStdString(world.document("readme.txt")));
    waitUntil([&] { return !view.screen().isDiagnosing(); });
}

TEST_F(DropZoneTest, TheZoneTurnsToTheAccentWhileAFileDragHoversAndBackWhenItLeaves) {
    DropZone* zone = view.dropZone();
    EXPECT_EQ(view.dropZone()->titleLabel()->text(), QStringLiteral("Drop a file here"));
    const QPoint inside(zone->width() / 2, 6);
    const QColor idle = zone->grab().toImage().pixelColor(inside);
    EXPECT_EQ(idle, style::controlBackground(zone->palette()));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(world.document("notes.md")))});
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view.screen().isDropTargeted());
    const QColor hovered = zone->grab().toImage().pixelColor(inside);
    EXPECT_NE(hovered, idle);
    // The accent at 15 % over the window behind the zone.
    const QColor accent = style::accent(zone->palette());
    const QColor behind = zone->palette().color(QPalette::Window);
    EXPECT_NEAR(hovered.red(), behind.red() + (accent.red() - behind.red()) * 0.15, 3);
    EXPECT_NEAR(hovered.blue(), behind.blue() + (accent.blue() - behind.blue()) * 0.15, 3);

    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(view.screen().isDropTargeted());
    EXPECT_EQ(zone->grab().toImage().pixelColor(inside), idle);

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent textDrag(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &textDrag);
    EXPECT_FALSE(textDrag.isAccepted());
    EXPECT_FALSE(view.screen().isDropTargeted());
}

TEST(ShownFileName, TheLastComponentOfAFileOrAFolder) {
    const struct {
        QString path, shown;
    } cases[] = {
        {"/Users/demo/Documents/notes.md", "notes.md"},
        {"/Users/demo/Documents/", "Documents"},
        {"/Users/demo/Documents//", "Documents"},
        {"/Users/demo/Documents", "Documents"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownFileName(c.path), c.shown) << c.path.toStdString();
}

TEST_F(DropZoneTest, ALongNameIsCutInTheMiddleKeepingItsExtensionAndAFolderShowsItsOwnName) {
    const QString longName =
        QStringLiteral("a-screenplay-draft-with-a-title-far-too-long-for-any-window-this-size-revised-twice-then-"
                       "revised-again-by-the-whole-writers-room.fountain");
    const QString file = QString::fromStdString(world.root()) + QStringLiteral("/Users/demo/Documents/") + longName;
    view.screen().takeFile(file.toStdString());
    QApplication::processEvents();
    ElidedLabel* title = view.dropZone()->titleLabel();
    EXPECT_EQ(title->text(), longName);
    EXPECT_EQ(title->toolTip(), longName);
    EXPECT_EQ(title->accessibleName(), longName);
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString() << " " << title->width() << " "
                                               << title->fontMetrics().horizontalAdvance(longName);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-screenplay"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".fountain"))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width());
    EXPECT_LE(title->width(), view.dropZone()->width());
    waitUntil([&] { return !view.screen().isDiagnosing(); });

    const QString folder = QString::fromStdString(world.root()) + QStringLiteral("/Users/demo/Documents/");
    EXPECT_TRUE(drop({QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(title->text(), QStringLiteral("Documents"));
    EXPECT_EQ(view.dropZone()->pathLabel()->text(), folder);
    waitUntil([&] { return !view.screen().isDiagnosing(); });
}

// Drawn in small fills, the border is the pen's stroke pixel for pixel (within rounding).
// Assistive technology meets the zone's invitation, file name and path as static text, each
// named by its whole text however much of it is drawn: a screen reader says which file is
// diagnosed.
TEST_F(DropZoneTest, TheInvitationTheNameAndThePathAreLabelsWithTheirWholeText) {
    const auto label = [](ElidedLabel* widget) {
        QAccessibleInterface* ui = QAccessible::queryAccessibleInterface(widget);
        EXPECT_TRUE(ui);
        return ui ? std::make_pair(ui->role(), ui->text(QAccessible::Name)) : std::make_pair(QAccessible::NoRole, QString());
    };
    EXPECT_EQ(label(view.dropZone()->titleLabel()), std::make_pair(QAccessible::StaticText, QStringLiteral("Drop a file here")));

    const QString longName = QStringLiteral(
        "minutes-of-the-annual-meeting-of-every-department-with-all-the-appendices-and-every-annex-and-the-"
        "revised-budget-of-the-year-after-next.md");
    const QString file = QString::fromStdString(world.root()) + QStringLiteral("/Users/demo/Documents/") + longName;
    view.screen().takeFile(file.toStdString());
    QApplication::processEvents();
    ASSERT_TRUE(view.dropZone()->titleLabel()->shownText().contains(QChar(0x2026)) ||
                view.dropZone()->pathLabel()->shownText().contains(QChar(0x2026)));
    EXPECT_EQ(label(view.dropZone()->titleLabel()), std::make_pair(QAccessible::StaticText, longName));
    EXPECT_EQ(label(view.dropZone()->pathLabel()), std::make_pair(QAccessible::StaticText, file));
    // Found among the zone's children, as a reader walking the window finds them.
    QAccessibleInterface* zone = QAccessible::queryAccessibleInterface(view.dropZone());
    QStringList texts;
    for (int i = 0; i < zone->childCount(); ++i)
        if (zone->child(i)->role() == QAccessible::StaticText) texts << zone->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(texts.contains(longName)) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(file)) << texts.join(QStringLiteral(" | ")).toStdString();
    waitUntil([&] { return !view.screen().isDiagnosing(); });
}

TEST_F(DropZoneTest, TheBorderInSmallFillsIsThePensStroke) {
    for (const QSize size : {QSize(720, 130), QSize(300, 400)}) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0.75, 0.75), QSizeF(size) - QSizeF(1.5, 1.5)), DropZone::kCornerRadius,
                            DropZone::kCornerRadius);
        const QPen pen = DropZone::borderPen(QColor(40, 90, 200));
        const auto render = [&](bool small) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (small) {
                DropZone::strokeInSmallFills(painter, path, pen);
            } else {
                painter.setPen(pen);
                painter.drawPath(path);
            }
            return image;
        };
        const QImage whole = render(false), pieces = render(true);
        int worst = 0, inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor a = whole.pixelColor(x, y), b = pieces.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                inked += b != QColor(Qt::white);
            }
        EXPECT_LE(worst, 8) << size.width() << "x" << size.height();
        EXPECT_GT(inked, size.width()) << "the border is drawn";
    }
}

#ifdef __linux__
int pooledThreads() {
    int count = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") ++count;
    }
    return count;
}

// Painting the drop zone starts no thread of the raster engine's pool (ctest runs each test
// in a process of its own; after another test in the same process started it, it cannot tell).
TEST_F(DropZoneTest, PaintingTheDropZoneStartsNoPooledThread) {
    if (pooledThreads() > 0) GTEST_SKIP() << "an earlier test in this process started the pool";
    view.dropZone()->grab();
    EXPECT_EQ(pooledThreads(), 0);
}
#endif

// Measured along the straight part of the top edge: 5 on, 5 off, not longer dashes eating
// into the gaps.
TEST_F(DropZoneTest, TheBorderIsDashedFivePointsOnAndFiveOff) {
    const QPen pen = DropZone::borderPen(Qt::black);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    ASSERT_EQ(pen.dashPattern().size(), 2);
    EXPECT_DOUBLE_EQ(pen.dashPattern()[0] * pen.widthF(), DropZone::kDash);
    EXPECT_DOUBLE_EQ(pen.dashPattern()[1] * pen.widthF(), DropZone::kDash);

    DropZone* zone = view.dropZone();
    const QImage image = zone->grab().toImage();
    ASSERT_EQ(image.width(), zone->width()) << "one pixel a point";
    // A dash darkens the edge's top row; the threshold lies halfway between its darkest and
    // lightest pixels.
    const auto value = [&](int x) {
        const QColor c = image.pixelColor(x, 0);
        return c.red() + c.green() + c.blue();
    };
    int darkest = 3 * 255, lightest = 0;
    for (int x = 20; x < zone->width() - 20; ++x) {
        darkest = std::min(darkest, value(x));
        lightest = std::max(lightest, value(x));
    }
    ASSERT_GT(lightest - darkest, 12);
    const auto inked = [&](int x) { return value(x) * 2 < darkest + lightest; };
    std::vector<int> on, off;
    int run = 0;
    bool inDash = inked(20);
    for (int x = 21; x < zone->width() - 20; ++x) {
        if (inked(x) == inDash) {
            ++run;
            continue;
        }
        (inDash ? on : off).push_back(run + 1);
        inDash = !inDash;
        run = 0;
    }
    ASSERT_GT(on.size(), 10u);
    ASSERT_GT(off.size(), 10u);
    // The first runs may be cut by where the scan starts.
    const auto mean = [](const std::vector<int>& runs) {
        double total = 0;
        for (std::size_t i = 1; i < runs.size(); ++i) total += runs[i];
        return total / static_cast<double>(runs.size() - 1);
    };
    EXPECT_NEAR(mean(on), DropZone::kDash, 0.6);
    EXPECT_NEAR(mean(off), DropZone::kDash, 0.6);
}

TEST_F(DropZoneTest, ChooseFileOpensTheFileDialogSetForOneFileAndDiagnosesIt) {
    const std::string readme = world.document("readme.txt");
    FileDialog::setNextFileName(QString::fromStdString(readme));
    view.dropZone()->chooseFileButton()->click();
    ASSERT_TRUE(FileDialog::lastSettings());
    EXPECT_EQ(FileDialog::lastSettings()->confirmLabel, QStringLiteral("Diagnose"));
    EXPECT_TRUE(FileDialog::lastSettings()->filesOnly);
    EXPECT_FALSE(FileDialog::lastSettings()->multipleSelection);
    EXPECT_EQ(view.screen().fileURL(), readme);
    EXPECT_TRUE(view.screen().isDiagnosing());
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));

    FileDialog::setNextFileName(std::nullopt);  // cancelled
    view.dropZone()->chooseFileButton()->click();
    EXPECT_EQ(view.screen().fileURL(), readme);
    EXPECT_FALSE(view.screen().isDiagnosing());
}

TEST_F(DropZoneTest, TheScreenIsNamedAndTabFollowsTheLayout) {
    const QList<QPushButton*> bar = {view.preferButton(), view.undoButton(), view.refreshButton(),
                                     view.settingsButton(), view.copyButton()};
    const QStringList labels = {"Prefer this handler…", "Undo last repair", "Refresh", "Open System Settings…",
                                "Copy report"};
    for (int i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(bar[i]->text(), labels[i]);
        EXPECT_EQ(bar[i]->accessibleName(), labels[i]);
        EXPECT_FALSE(bar[i]->isDefault());
        EXPECT_FALSE(bar[i]->autoDefault());
        EXPECT_TRUE(bar[i]->shortcut().isEmpty());
    }
    EXPECT_EQ(view.dropZone()->chooseFileButton()->accessibleName(), QStringLiteral("Choose File…"));

    const auto tabOrder = [&](int count) {
        QList<QWidget*> order;
        QWidget* w = view.dropZone()->chooseFileButton();
        for (int i = 0; i < count; ++i) {
            order.append(w);
            do w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !view.isAncestorOf(w) || !w->isVisibleTo(&view));
        }
        return order;
    };
    EXPECT_EQ(tabOrder(6), (QList<QWidget*>{view.dropZone()->chooseFileButton(), view.preferButton(),
                                           view.undoButton(), view.refreshButton(), view.settingsButton(),
                                           view.copyButton()}));
    view.screen().takeFile(world.document("notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));
    EXPECT_EQ(tabOrder(8), (QList<QWidget*>{view.dropZone()->chooseFileButton(), view.reportScroll(),
                                           view.reportView()->table(), view.preferButton(), view.undoButton(),
                                           view.refreshButton(), view.settingsButton(), view.copyButton()}));
    EXPECT_EQ(view.reportScroll()->accessibleName(), QStringLiteral("Diagnosis"));
    // Left to right along the bar.
    for (int i = 1; i < bar.size(); ++i) EXPECT_LT(bar[i - 1]->x(), bar[i]->x());
}

}  // namespace
}  // namespace tessamir
