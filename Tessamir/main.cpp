#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include "Tessamir/MainWindow.h"
#include "Tessamir/Style.h"
#include "Tessamir/TessamirApp.h"

int main(int argc, char** argv) {
    tessamir::ignoreSigpipeInProduct();
    // The tools run in groups of their own, out of reach of a terminal's interrupt.
    tessamir::stopChildGroupsOnEndSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessamir"));
    QApplication::setApplicationVersion(QStringLiteral(TESSAMIR_VERSION));
    QApplication::setWindowIcon(tessamir::style::icon(tessamir::style::Icon::app));

    const tessamir::AppArgumentsOutcome parsed = tessamir::parseAppArguments(QApplication::arguments().mid(1));
    if (!parsed.arguments) {
        std::fprintf(stderr, "Tessamir: %s\n\n%s", qPrintable(parsed.error), qPrintable(tessamir::appUsageText()));
        return 2;
    }
    if (parsed.arguments->help) {
        std::fputs(qPrintable(tessamir::appUsageText()), stdout);
        return 0;
    }

    tessamir::TessamirApp app(tessamir::hostServices(tessamir::SystemRoot::resolve(parsed.arguments->systemRoot)));
    tessamir::MainWindow* first = app.newWindow();
    // For the start-up benchmark: end as soon as the first window is on screen.
    if (qEnvironmentVariableIsSet("TESSAMIR_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
    if (parsed.arguments->file)
        first->diagnoseFile(QDir::current().absoluteFilePath(QString::fromStdString(*parsed.arguments->file)));
    return QApplication::exec();
}
