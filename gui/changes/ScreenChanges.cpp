#include "gui/changes/ScreenChanges.h"
#include "system/HostServices.h"
#include "system/policy/PolicyFile.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

#include <QFileInfo>
#include <QPointer>

#include "gui/widgets/PostToGui.h"

namespace tessamir {

LatestDiagnosis::ManagedRead managedReader(const Services& services) {
    return [root = services.root, bundles = services.bundles, types = services.types](
               const std::vector<QLExtensionRecord>& records) {
        return managedElections(root, currentUserName(), records, bundles.get(), types.get());
    };
}

ScreenChanges::ScreenChanges(const Services& services, QObject* parent)
    : QObject(parent),
      runner_(services.changes ? services.changes : std::make_shared<ChangeRunner>()),
      store_(services.store ? services.store : std::make_shared<SerialWorker>()),
      defaults_(services.defaults) {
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

bool ScreenChanges::start(Work work) {
    const bool started = runner_->start([guard = QPointer<ScreenChanges>(this), work = std::move(work)](
                                            const RepairHooks& hooks) {
        // The window closed: the change is done with, its result dropped.
        postToGui(guard, [guard, finish = work(hooks)] {
            guard->ownRuns_ = false;
            guard->step_.reset();
            if (finish) finish();
            guard->rereadUndo();
            emit guard->changed();
        });
    });
    if (!started) return false;
    ownRuns_ = true;
    anyRuns_ = true;
    step_.reset();
    emit changed();
    return true;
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

}  // namespace tessamir
