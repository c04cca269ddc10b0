#include <QApplication>
#include <QDir>

#include <cstdio>

#include "gui/shell/DesktopWorkspace.h"
#include "gui/shell/MainWindow.h"
#include "gui/widgets/Style.h"
#include "gui/shell/TessamirApp.h"
#include "platform/Version.h"
#include "system/HostServices.h"
#include "system/process/ChildGroups.h"
#include "system/process/ProcessRunner.h"

namespace {

int usageError(const QString& error) {
    std::fprintf(stderr, "Tessamir: %s\n\n%s", qPrintable(error), qPrintable(tessamir::appUsageText()));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Help and plain usage errors need no display. Options the program does not know may be
    // Qt's own (-platform, -style, ...): those wait until Qt has taken its options out.
    {
        QStringList words;
        for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
        const tessamir::AppArgumentsOutcome early = tessamir::parseAppArguments(words);
        if (early.arguments && early.arguments->help) {
            std::fputs(qPrintable(tessamir::appUsageText()), stdout);
            return 0;
        }
        if (!early.arguments && !early.error.startsWith(QLatin1String("unknown option"))) return usageError(early.error);
    }
    tessamir::ignoreSigpipeInProduct();
    // The tools run in groups of their own, out of reach of a terminal's interrupt.
    tessamir::stopChildGroupsOnEndSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessamir"));
    QApplication::setApplicationVersion(QStringLiteral(TESSAMIR_VERSION));
    QApplication::setWindowIcon(tessamir::style::icon(tessamir::style::Icon::app));

    const tessamir::AppArgumentsOutcome parsed = tessamir::parseAppArguments(QApplication::arguments().mid(1));
    if (!parsed.arguments) return usageError(parsed.error);
    if (parsed.arguments->help) {
        std::fputs(qPrintable(tessamir::appUsageText()), stdout);
        return 0;
    }

    tessamir::TessamirApp app(
        tessamir::withDesktopLinks(tessamir::hostServices(tessamir::SystemRoot::resolve(parsed.arguments->systemRoot))));
    tessamir::MainWindow* first = app.newWindow();
    if (parsed.arguments->quitWhenShown)
        QObject::connect(first, &tessamir::MainWindow::firstPainted, &application, [] { QCoreApplication::exit(0); });
    if (parsed.arguments->file)
        first->diagnoseFile(QDir::current().absoluteFilePath(QString::fromStdString(*parsed.arguments->file)));
    return QApplication::exec();
}
