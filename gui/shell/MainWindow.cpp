#include "gui/shell/MainWindow.h"

#include <QTabWidget>

#include "gui/extensions/ExtensionsView.h"
#include "gui/help/HelpView.h"
#include "gui/repair/RepairView.h"
#include "gui/widgets/Style.h"
#include "system/HostServices.h"

namespace tessamir {
MainWindow::MainWindow(const Services& services, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessamir"));
    setWindowIcon(style::icon(style::Icon::app));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("ContentView"));
    tabs_->setDocumentMode(true);
    tabs_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    repair_ = new RepairView(services, tabs_);
    tabs_->addTab(repair_, style::icon(style::Icon::repairTab), QStringLiteral("Repair"));
    tabs_->addTab(new ExtensionsView(services), style::icon(style::Icon::extensionsTab),
                  QStringLiteral("Extensions"));
    tabs_->addTab(new HelpView(services.workspace), style::icon(style::Icon::helpTab), QStringLiteral("Help"));
    tabs_->setCurrentIndex(0);
    setCentralWidget(tabs_);

    // No minimum of its own: the window's layout adds what the container needs to the menu
    // bar's height where the bar sits inside the window.
    resize(kDefaultWidth, kDefaultHeight);
}

void MainWindow::diagnoseFile(const QString& path) { repair_->screen().takeFile(path.toStdString()); }

}  // namespace tessamir
