#pragma once

// What one screen knows of the application's changes: whether one runs (its own or another
// screen's), the step of the one it started, and whether the store holds an undo. A change
// runs on the application's one ChangeRunner and store reads on Services::store (both a
// platform SerialWorker); each result comes back by postToGui and is dropped when the screen
// is gone, and of overlapping reads the LatestRun wins. Every field changes on the GUI thread only.

#include <QFileSystemWatcher>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/changes/LatestRun.h"
#include "system/HostServices.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// Reads what the organisation's managed policy fixes, for a LatestDiagnosis to run on its
// worker beside every report.
LatestDiagnosis::ManagedRead managedReader(const Services& services);

class ScreenChanges : public QObject {
    Q_OBJECT
public:
    // Runs on the GUI thread after the change, only while this object lives.
    using Finish = std::function<void()>;
    // Runs on the change's thread.
    using Work = std::function<Finish(const RepairHooks& hooks)>;

    // The services' runner and store worker; a null one is replaced by one of its own (a
    // screen made alone). runner() and store() then name the ones in use.
    explicit ScreenChanges(const Services& services, QObject* parent = nullptr);
    ~ScreenChanges() override;

    // False when a change runs already: nothing started, and the caller shows
    // kChangeAlreadyRunning.
    bool start(Work work);
    // Starts an undo of what the store holds when it runs (else of the undo the runner keeps
    // unstored); finish gets its outcome. False as start().
    bool startUndo(const Services& services, std::function<void(const UndoOutcome&)> finish);

    bool ownChangeRuns() const { return ownRuns_; }
    bool anyChangeRuns() const { return anyRuns_; }
    // The line of this screen's change while it runs.
    const std::optional<std::string>& step() const { return step_; }

    // The undo the store held when last read (or the one the runner keeps unstored).
    const std::optional<QLRepairSnapshot>& undo() const { return undo_; }
    // What a change of this screen just learnt; a read follows to confirm it.
    void setUndo(std::optional<QLRepairSnapshot> snapshot);
    // Reads the store again, off the GUI thread; the newest read started wins, and none
    // counts while a change runs (another read follows its end). A read still waiting for
    // the worker serves this call too.
    void rereadUndo();
    bool isReadingUndo() const { return reads_.isRunning(); }

    const std::shared_ptr<ChangeRunner>& runner() const { return runner_; }
    const std::shared_ptr<SerialWorker>& store() const { return store_; }

signals:
    void changed();

private:
    void follow();  // takes the runner's state
    void applyRead(std::optional<QLRepairSnapshot> stored);
    void watchStoreFolder();

    std::shared_ptr<ChangeRunner> runner_;
    std::shared_ptr<SerialWorker> store_;
    std::shared_ptr<UserDefaults> defaults_;
    std::uint64_t subscription_ = 0;
    // Made with the first watch: its inotify instance is costly to close.
    std::unique_ptr<QFileSystemWatcher> watcher_;
    bool ownRuns_ = false;
    bool anyRuns_ = false;
    std::optional<std::string> step_;
    std::optional<QLRepairSnapshot> undo_;
    LatestRun reads_;
    // A read is posted and has not begun.
    std::shared_ptr<std::atomic<bool>> readWaits_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tessamir
