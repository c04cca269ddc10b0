#include "gui/shell/MainWindow.h"

#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QWindow>

#include "engine/text/AboutText.h"
#include "gui/changes/ScreenChanges.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/help/HelpView.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/RepairView.h"
#include "gui/widgets/QtText.h"
#include "gui/widgets/Style.h"
#include "system/HostServices.h"

namespace tessamir {
MainWindow::MainWindow(const Services& services, QWidget* parent) : QMainWindow(parent), services_(services) {
    setWindowTitle(QString::fromStdString(abouttext::windowTitle({})));
    setWindowIcon(style::icon(style::Icon::app));

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("ContentView"));
    tabs_->setDocumentMode(true);
    tabs_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    repair_ = new RepairView(services, tabs_);
    tabs_->addTab(repair_, style::icon(style::Icon::repairTab), QStringLiteral("Repair"));
    // Stand-ins until first shown.
    tabs_->addTab(new QWidget, style::icon(style::Icon::extensionsTab), QStringLiteral("Extensions"));
    tabs_->addTab(new QWidget, style::icon(style::Icon::helpTab), QStringLiteral("Help"));
    tabs_->setCurrentIndex(0);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!replacingTab_) buildTab(index);
    });
    // Every widget drawn gets its paint event; the container is always drawn.
    tabs_->installEventFilter(this);

    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("ContentScroller"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(tabs_);
    scroller_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(scroller_);

    connect(&repair_->screen(), &RepairScreen::changed, this, &MainWindow::followFile);
    connect(&repair_->screen(), &RepairScreen::changed, this, &MainWindow::undoChanged);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::undoChanged);

    // No minimum of its own: the window's layout adds what the container needs to the menu
    // bar's height where the bar sits inside the window.
    resize(kDefaultWidth, kDefaultHeight);
}

ExtensionsView* MainWindow::extensionsView() {
    buildTab(kExtensionsTab);
    return extensions_;
}

HelpView* MainWindow::helpView() {
    buildTab(kHelpTab);
    return help_;
}

void MainWindow::buildTab(int index) {
    QWidget* view = nullptr;
    if (index == kExtensionsTab && !extensions_) {
        view = extensions_ = new ExtensionsView(services_);
        connect(&extensions_->screen(), &ExtensionsScreen::changed, this, &MainWindow::undoChanged);
    }
    if (index == kHelpTab && !help_) view = help_ = new HelpView(services_.workspace);
    if (!view) return;
    QWidget* standIn = tabs_->widget(index);
    const bool current = tabs_->currentIndex() == index;
    replacingTab_ = true;
    // Inserted before its stand-in, made current, then the stand-in goes: the current tab
    // never moves to another.
    tabs_->insertTab(index, view, tabs_->tabIcon(index), tabs_->tabText(index));
    if (current) tabs_->setCurrentIndex(index);
    tabs_->removeTab(index + 1);
    replacingTab_ = false;
    delete standIn;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabs_ && event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        tabs_->removeEventFilter(this);
        // Once this paint is done and on screen.
        QMetaObject::invokeMethod(this, &MainWindow::firstPainted, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::diagnoseFile(const QString& path) { repair_->screen().takeFile(path.toStdString()); }

void MainWindow::chooseFile() {
    tabs_->setCurrentIndex(0);
    repair_->dropZone()->chooseFileButton()->click();  // does nothing while it is disabled
}

void MainWindow::showHelp() { tabs_->setCurrentIndex(kHelpTab); }

void MainWindow::undoLastChange() {
    if (tabs_->currentWidget() == extensions_)
        extensions_->screen().undoLastRepair();
    else
        repair_->screen().undoLastRepair();
}

QString MainWindow::undoText() const {
    return undoMenuText(tabs_->currentWidget() == extensions_ ? extensions_->screen().undoSnapshot()
                                                              : repair_->screen().undoSnapshot());
}

bool MainWindow::canUndo() const {
    return tabs_->currentWidget() == extensions_ ? extensions_->screen().canUndo() : repair_->screen().canUndo();
}

void MainWindow::followFile() {
    const std::optional<std::string>& file = repair_->screen().fileURL();
    const QString path = file ? visibleQtText(*file) : QString();
    if (path == shownFile_) return;
    shownFile_ = path;
    // The file path gives macOS its proxy icon; the title names the file everywhere.
    setWindowFilePath(file ? QString::fromStdString(*file) : QString());
    setWindowTitle(QString::fromStdString(abouttext::windowTitle(shownFileName(path).toStdString())));
    if (file) emit fileTaken(QString::fromStdString(*file));
}

void MainWindow::capMinimumTo(QSize available) {
    const int bar = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    scroller_->setMinimumSize(std::max(1, std::min(kMinimumWidth, available.width())),
                              std::max(1, std::min(kMinimumHeight, available.height() - bar)));
    if (layout()) layout()->activate();  // the window's own minimum follows at once
}

void MainWindow::followScreen() {
    QScreen* current = screen();
    if (!current) return;
    const QSize frame = frameGeometry().size() - geometry().size();
    capMinimumTo(current->availableGeometry().size() - frame);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    followScreen();
    if (QWindow* handle = windowHandle(); handle && !followsScreen_) {
        followsScreen_ = true;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* now) {
            if (now) connect(now, &QScreen::availableGeometryChanged, this, &MainWindow::followScreen, Qt::UniqueConnection);
            followScreen();
        });
        if (QScreen* now = handle->screen())
            connect(now, &QScreen::availableGeometryChanged, this, &MainWindow::followScreen, Qt::UniqueConnection);
    }
}

}  // namespace tessamir
