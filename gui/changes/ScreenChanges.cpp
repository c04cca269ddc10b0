#include "gui/changes/ScreenChanges.h"
#include "system/HostServices.h"
#include "system/policy/PolicyFile.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairHistory.h"
#include "system/repair/RepairMessages.h"
#include "system/repair/RepairSnapshot.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>

#include <utility>

#include "gui/widgets/PostToGui.h"
#include "gui/widgets/QtText.h"

namespace tessamir {

LatestDiagnosis::ManagedRead managedReader(const Services& services) {
    return [root = services.root, bundles = services.bundles, types = services.types](
               const std::vector<QLExtensionRecord>& records) {
        return managedElections(root, currentUserName(), records, bundles.get(), types.get());
    };
}

ScreenChanges::ScreenChanges(const Services& services, std::chrono::milliseconds doneFeedbackFor, QObject* parent)
    : QObject(parent),
      runner_(services.changes ? services.changes : std::make_shared<ChangeRunner>()),
      store_(services.store ? services.store : std::make_shared<SerialWorker>()),
      defaults_(services.defaults) {
    // Precise: a coarse timer may fire up to 5 % early.
    doneFeedbackTimer_.setSingleShot(true);
    doneFeedbackTimer_.setTimerType(Qt::PreciseTimer);
    doneFeedbackTimer_.setInterval(doneFeedbackFor);
    connect(&doneFeedbackTimer_, &QTimer::timeout, this, [this] {
        doneFeedback_.reset();
        emit changed();
    });
    subscription_ = runner_->subscribe([guard = QPointer<ScreenChanges>(this)] {
        postToGui(guard, [guard] { guard->follow(); });
    });
    anyRuns_ = runner_->isRunning();
    // Another process (the command line) storing or clearing an undo shows here too.
    rereadUndo();  // watches the store's folder first
}

ScreenChanges::~ScreenChanges() { runner_->unsubscribe(subscription_); }

// The domain file's folder; until it exists, the nearest folder above it that does, so that
// its making is seen too.
void ScreenChanges::watchStoreFolder() {
    if (!defaults_) return;
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { rereadUndo(); });
    }
    QFileSystemWatcher& watcher = *watcher_;
    const QString folder = QFileInfo(QString::fromStdString(defaults_->file())).absolutePath();
    if (watcher.directories() == QStringList{folder}) return;
    QString watched = folder;
    while (!QFileInfo(watched).isDir()) {
        const QString up = QFileInfo(watched).absolutePath();
        if (up == watched) return;
        watched = up;
    }
    if (watcher.directories() == QStringList{watched}) return;
    if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
    watcher.addPath(watched);
}

bool ScreenChanges::start(Work work, bool withoutUndo) {
    const bool started = runner_->start(
        [guard = QPointer<ScreenChanges>(this), work = std::move(work)](const RepairHooks& hooks) {
            // The window closed: the change is done with, its result dropped.
            postToGui(guard, [guard, finish = work(hooks)] {
                guard->ownRuns_ = false;
                guard->step_.reset();
                if (finish) finish();
                guard->rereadUndo();
                emit guard->changed();
            });
        },
        withoutUndo);
    if (!started) return false;
    ownRuns_ = true;
    anyRuns_ = true;
    step_.reset();
    doneFeedback_.reset();
    doneFeedbackTimer_.stop();
    emit changed();
    return true;
}

bool ScreenChanges::startRepair(RepairWork work, RepairFinish finish, bool withoutUndo) {
    // The finish runs on the GUI thread, and only while this object lives (start()).
    return start(
        [this, runner = runner_, work, finish, withoutUndo](const RepairHooks& hooks) {
            RepairOutcome outcome = work(hooks);
            rememberUnstoredUndo(*runner, outcome);
            return Finish([this, work, finish, withoutUndo, outcome] {
                if (outcome.refusedWithoutUndo && !withoutUndo) {
                    withoutUndoReason_ = outcome.storeProblem.value_or(std::string(kDefaultsNotWritten));
                    withoutUndo_ = WithoutUndo{*withoutUndoReason_, work, finish};
                    return;
                }
                if (outcome.succeeded() && outcome.undoSnapshot) sayDone(*outcome.undoSnapshot);
                if (finish) finish(outcome);
            });
        },
        withoutUndo);
}

const std::optional<std::string>& ScreenChanges::withoutUndoReason() const { return withoutUndoReason_; }

bool ScreenChanges::answerWithoutUndo(bool apply) {
    std::optional<WithoutUndo> asked = std::exchange(withoutUndo_, std::nullopt);
    withoutUndoReason_.reset();
    emit changed();
    if (!asked || !apply) return true;
    return startRepair(std::move(asked->work), std::move(asked->finish), true);
}

void ScreenChanges::sayDone(const QLRepairSnapshot& undo) {
    // The platform's own name of the shortcut: "⌘Z" on macOS, "Ctrl+Z" elsewhere.
    const QString shortcut = QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText);
    doneFeedback_ = changeDoneLine(undo, shortcut.toStdString(), [](std::string_view text) { return visibleText(text); });
    doneFeedbackTimer_.start();
}

bool ScreenChanges::startUndo(const Services& services, std::function<void(const UndoOutcome&)> finish) {
    return start([services, runner = runner_, finish = std::move(finish)](const RepairHooks& hooks) {
        UndoOutcome outcome = undoWhatIsStored(runner->unstoredUndo(), *services.pluginkit, *services.repairTools,
                                               *services.defaults, hooks);
        if (outcome.result && !outcome.nothingToUndo) runner->setUnstoredUndo(std::nullopt);
        return Finish([finish, outcome] { finish(outcome); });
    });
}

void ScreenChanges::follow() {
    const bool wasRunning = anyRuns_;
    anyRuns_ = runner_->isRunning() || ownRuns_;
    if (ownRuns_) step_ = runner_->step();
    // Another screen's change started: what this one's did is no longer the news.
    if (anyRuns_ && doneFeedback_) {
        doneFeedback_.reset();
        doneFeedbackTimer_.stop();
    }
    // Another screen's change ended: what it stored or cleared shows here too.
    if (wasRunning && !anyRuns_) rereadUndo();
    emit changed();
}

void ScreenChanges::setUndo(std::optional<QLRepairSnapshot> snapshot) {
    undo_ = std::move(snapshot);
    emit changed();
}

void ScreenChanges::rereadUndo() {
    if (readWaits_->exchange(true)) return;  // it begins after this call: it will see what is stored now
    if (!watcher_ && store_->isHeld()) {
        // The program has not drawn its first window yet: the watch (whose closing can take
        // the kernel tens of milliseconds) and the read both wait for the store's release.
        store_->post([guard = QPointer<ScreenChanges>(this)] {
            postToGui(guard, [guard] {
                guard->readWaits_->store(false);
                guard->rereadUndo();
            });
        });
        return;
    }
    watchStoreFolder();  // the folder may have appeared with the first repair
    // The worker runs its jobs in order: this one right before the read.
    store_->post([waits = readWaits_] { waits->store(false); });
    const std::uint64_t read = reads_.begin();
    readStoredSnapshot(*store_, defaults_, [guard = QPointer<ScreenChanges>(this), read](
                                               std::optional<QLRepairSnapshot> stored) {
        postToGui(guard, [guard, read, stored = std::move(stored)]() mutable {
            if (guard->reads_.finish(read)) guard->applyRead(std::move(stored));
        });
    });
}

void ScreenChanges::applyRead(std::optional<QLRepairSnapshot> stored) {
    if (anyRuns_) return;  // it may have seen the change half-way
    if (!stored) stored = runner_->unstoredUndo();
    if (stored == undo_) return;
    undo_ = std::move(stored);
    emit changed();
}

namespace {

std::optional<std::string> shownTitle(const std::optional<QLRepairSnapshot>& undo) {
    if (!undo) return std::nullopt;
    return historyEntryTitle(*undo, [](std::string_view text) { return visibleText(text); });
}

}  // namespace

QString undoToolTip(const std::optional<QLRepairSnapshot>& undo) {
    return undo ? qtText(undoActionText(shownTitle(undo))) : QString();
}

QString undoMenuText(const std::optional<QLRepairSnapshot>& undo) { return qtText(undoActionText(shownTitle(undo))); }

QString statusText(const std::optional<std::string>& step, const std::optional<std::string>& done) {
    if (step) return visibleQtText(*step);
    if (done) return qtText(*done);  // its names were made visible as it was composed
    return {};
}

}  // namespace tessamir
