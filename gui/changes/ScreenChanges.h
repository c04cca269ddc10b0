#pragma once

// What one screen knows of the application's changes: whether one runs (its own or another
// screen's), the step of the one it started, and whether the store holds an undo. A change
// runs on the application's one ChangeRunner and store reads on Services::store (both a
// platform SerialWorker); each result comes back by postToGui and is dropped when the screen
// is gone, and of overlapping reads the LatestRun wins. Every field changes on the GUI thread only.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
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
#include "engine/text/ChangeTitle.h"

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
    // A repair: runs on the change's thread; its outcome is finished on the GUI thread.
    using RepairWork = std::function<RepairOutcome(const RepairHooks& hooks)>;
    using RepairFinish = std::function<void(const RepairOutcome&)>;

    // The services' runner and store worker; a null one is replaced by one of its own (a
    // screen made alone). runner() and store() then name the ones in use. doneFeedbackFor:
    // how long the line saying what a change did stays.
    explicit ScreenChanges(const Services& services,
                           std::chrono::milliseconds doneFeedbackFor = std::chrono::milliseconds(kChangeDoneFeedbackMilliseconds),
                           QObject* parent = nullptr);
    ~ScreenChanges() override;

    // False when a change runs already: nothing started, and the caller shows
    // kChangeAlreadyRunning. withoutUndo as ChangeRunner::start.
    bool start(Work work, bool withoutUndo = false);
    // Starts a repair. One refused because its undo cannot be stored is not finished: it
    // waits for the user's answer to withoutUndoReason() (answerWithoutUndo). One that went
    // through says what it did (doneFeedback()) before finish runs. False as start().
    bool startRepair(RepairWork work, RepairFinish finish, bool withoutUndo = false);

    // Why the undo of the repair that waits for the user's answer could not be stored.
    const std::optional<std::string>& withoutUndoReason() const;
    // The user's answer: apply runs the same repair again without its undo; otherwise
    // nothing changes. False when it was to run but another change runs already.
    bool answerWithoutUndo(bool apply);

    // What the last change that went through did, ending with how to undo it, until the
    // time passes or the next change starts.
    const std::optional<std::string>& doneFeedback() const { return doneFeedback_; }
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
    void sayDone(const QLRepairSnapshot& undo);

    struct WithoutUndo {
        std::string reason;
        RepairWork work;
        RepairFinish finish;
    };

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
    std::optional<WithoutUndo> withoutUndo_;
    std::optional<std::string> withoutUndoReason_;
    std::optional<std::string> doneFeedback_;
    QTimer doneFeedbackTimer_;
};

// What the screens show of the history and of a change, alike on both.
// The Undo buttons' tooltip: "Undo TITLE" for the newest change; empty when there is none.
QString undoToolTip(const std::optional<QLRepairSnapshot>& undo);
// Edit › Undo: "Undo TITLE", or "Undo" when there is nothing to undo.
QString undoMenuText(const std::optional<QLRepairSnapshot>& undo);
// The status line: the running change's step, else what the last change did, else nothing.
QString statusText(const std::optional<std::string>& step, const std::optional<std::string>& done);

}  // namespace tessamir
