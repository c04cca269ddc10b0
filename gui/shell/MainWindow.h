#pragma once

// One window: the tab container with its three screens, each with its own state. The tabs
// not shown are built when first shown (or asked for), so that the window opens sooner.

#include <QMainWindow>
#include <QString>

#include "system/HostServices.h"

class QScrollArea;
class QTabWidget;

namespace tessamir {

class ExtensionsView;
class HelpView;
class RepairView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 760;
    static constexpr int kDefaultHeight = 560;
    // The tab container's minimum; the window's adds its menu bar where it has one.
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 520;
    static constexpr int kExtensionsTab = 1;
    static constexpr int kHelpTab = 2;

    explicit MainWindow(const Services& services, QWidget* parent = nullptr);

    // The tab container ("ContentView"): Repair, Extensions, Help.
    QTabWidget* contentView() const { return tabs_; }
    // Holds the container; it scrolls only when the screen is smaller than the container's minimum.
    QScrollArea* contentScroller() const { return scroller_; }
    RepairView* repairView() const { return repair_; }
    // The other tabs' views, built now if they have not been shown yet (not shown by this).
    ExtensionsView* extensionsView();
    HelpView* helpView();
    // The window's content has been drawn once (emitted once, right after that paint).
    bool hasPainted() const { return painted_; }

    // Edit › Undo: on the Extensions tab its screen undoes, elsewhere the Repair screen (both
    // undo the newest entry of the one history). Its text and whether it may run now.
    void undoLastChange();
    QString undoText() const;
    bool canUndo() const;

    // The file as if chosen with "Choose File…" on the Repair screen.
    void diagnoseFile(const QString& path);
    // "Choose File…" itself, on the Repair tab.
    void chooseFile();
    void showHelp();

    // The window's minimum: the container's, but never more than available (a screen's
    // available size, less the window frame); the content scrolls inside what is left.
    void capMinimumTo(QSize available);

signals:
    // The Repair screen took a file: dropped, chosen, opened or handed over.
    void fileTaken(const QString& path);
    void firstPainted();
    // What Edit › Undo shows may have changed: a screen's undo, a change, or the tab.
    void undoChanged();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The view of a tab built in place of its stand-in, at the same index, still current
    // when it was.
    void buildTab(int index);
    void followScreen();
    void followFile();

    QTabWidget* tabs_;
    QScrollArea* scroller_;
    Services services_;
    RepairView* repair_ = nullptr;
    ExtensionsView* extensions_ = nullptr;
    HelpView* help_ = nullptr;
    bool replacingTab_ = false;
    bool painted_ = false;
    QString shownFile_;
    bool followsScreen_ = false;
};

}  // namespace tessamir
