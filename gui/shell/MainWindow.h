#pragma once

// One window: the tab container with its three screens, each with its own state.

#include <QMainWindow>
#include <QString>

#include "system/HostServices.h"

class QTabWidget;

namespace tessamir {

class RepairView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 760;
    static constexpr int kDefaultHeight = 560;
    // The tab container's minimum; the window's adds its menu bar where it has one.
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 520;

    explicit MainWindow(const Services& services, QWidget* parent = nullptr);

    // The tab container ("ContentView"): Repair, Extensions, Help.
    QTabWidget* contentView() const { return tabs_; }
    RepairView* repairView() const { return repair_; }

    // The file as if chosen with "Choose File…" on the Repair screen.
    void diagnoseFile(const QString& path);

private:
    QTabWidget* tabs_;
    RepairView* repair_ = nullptr;
};

}  // namespace tessamir
