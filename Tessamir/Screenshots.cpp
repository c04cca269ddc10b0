// Renders the Repair screen's states offscreen into PNG files:
//   tessamir-screenshots --system-root WORLD FILE OUTDIR
// no report yet, a conflict report with a selected row, and the open Prefer sheet.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QMenuBar>
#include <QTabWidget>

#include <cstdio>

#include "Tessamir/ClaimantTable.h"
#include "Tessamir/MainWindow.h"
#include "Tessamir/ReportView.h"
#include "Tessamir/RepairView.h"
#include "Tessamir/Style.h"
#include "Tessamir/TessamirApp.h"

namespace {

using namespace tessamir;

bool save(QWidget* widget, const QString& path) {
    const QImage image = widget->grab().toImage();
    if (!image.save(path)) {
        std::fprintf(stderr, "tessamir-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void settle(int milliseconds = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitForReport(RepairScreen& screen) {
    QElapsedTimer timer;
    timer.start();
    while (screen.isDiagnosing() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !screen.isDiagnosing();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 5 || args[1] != QLatin1String("--system-root")) {
        std::fprintf(stderr, "usage: tessamir-screenshots --system-root WORLD FILE OUTDIR\n");
        return 2;
    }
    const QString world = args[2];
    const QString file = QDir::current().absoluteFilePath(args[3]);
    const QString out = args[4];
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "tessamir-screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }

    TessamirApp app(hostServices(SystemRoot(world.toStdString())));
    MainWindow* window = app.newWindow();
    RepairView* view = window->repairView();
    settle();
    if (!save(window, out + "/repair-empty.png")) return 1;

    view->screen().takeFile(file.toStdString());
    if (!waitForReport(view->screen())) {
        std::fprintf(stderr, "tessamir-screenshots: the diagnosis did not finish\n");
        return 1;
    }
    const auto& claimants = view->screen().report()->claimants;
    if (!claimants.empty()) view->screen().selectClaimant(claimants.front().record.bundleID);
    settle();
    if (!save(window, out + "/repair-report.png")) return 1;

    view->screen().requestPrefer();
    settle();
    PreferSheet* sheet = view->preferSheet();
    if (!sheet) {
        std::fprintf(stderr, "tessamir-screenshots: no claimant to prefer in %s\n", qPrintable(file));
        return 1;
    }
    // A sheet hangs from the top of its window.
    QImage composed = window->grab().toImage();
    {
        QPainter painter(&composed);
        painter.fillRect(composed.rect(), QColor(0, 0, 0, 60));
        const QImage sheetImage = sheet->grab().toImage();
        const int x = (composed.width() - sheetImage.width()) / 2;
        painter.drawImage(x, window->menuBar()->height() + 28, sheetImage);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRect(x, window->menuBar()->height() + 28, sheetImage.width() - 1, sheetImage.height() - 1));
    }
    const QString sheetPath = out + "/repair-prefer-sheet.png";
    if (!composed.save(sheetPath)) return 1;
    std::printf("%s\n", qPrintable(sheetPath));
    view->screen().cancelPrefer();
    return 0;
}
