#include "gui/changes/ScreenChanges.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace tessamir {

ScreenChanges::ScreenChanges(std::shared_ptr<ChangeRunner> runner, std::shared_ptr<UserDefaults> defaults,
                             QObject* parent)
    : QObject(parent),
      runner_(runner ? std::move(runner) : std::make_shared<ChangeRunner>()),
      defaults_(std::move(defaults)) {
    subscription_ = runner_->subscribe([guard = QPointer<ScreenChanges>(this)] {
        QMetaObject::invokeMethod(
            qApp, [guard] { if (guard) guard->follow(); }, Qt::QueuedConnection);
    });
    anyRuns_ = runner_->isRunning();
    // Another process (the command line) storing or clearing an undo shows here too.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rereadUndo(); });
    watchStoreFolder();
    rereadUndo();
}

ScreenChanges::~ScreenChanges() { runner_->unsubscribe(subscription_); }

// The domain file's folder; until it exists, the nearest folder above it that does, so that
// its making is seen too.
void ScreenChanges::watchStoreFolder() {
    if (!defaults_) return;
    const QString folder = QFileInfo(QString::fromStdString(defaults_->file())).absolutePath();
    if (watcher_.directories() == QStringList{folder}) return;
    QString watched = folder;
    while (!QFileInfo(watched).isDir()) {
        const QString up = QFileInfo(watched).absolutePath();
        if (up == watched) return;
        watched = up;
    }
    if (watcher_.directories() == QStringList{watched}) return;
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    watcher_.addPath(watched);
}

bool ScreenChanges::start(Work work) {
    const bool started = runner_->start([guard = QPointer<ScreenChanges>(this), work = std::move(work)](
                                            const RepairHooks& hooks) {
        Finish finish = work(hooks);
        QMetaObject::invokeMethod(
            qApp,
            [guard, finish = std::move(finish)] {
                if (!guard) return;  // the window closed: the change is done with, its result dropped
                guard->ownRuns_ = false;
                guard->step_.reset();
                if (finish) finish();
                guard->rereadUndo();
                emit guard->changed();
            },
            Qt::QueuedConnection);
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

void ScreenChanges::setUndo(std::optional<RepairSnapshot> snapshot) {
    undo_ = std::move(snapshot);
    emit changed();
}

void ScreenChanges::rereadUndo() {
    watchStoreFolder();  // the folder may have appeared with the first repair
    const std::uint64_t read = ++lastRead_;
    runner_->readStoredSnapshot(defaults_, [guard = QPointer<ScreenChanges>(this), read](
                                               std::optional<RepairSnapshot> stored) {
        QMetaObject::invokeMethod(
            qApp,
            [guard, read, stored = std::move(stored)]() mutable {
                if (guard) guard->applyRead(read, std::move(stored));
            },
            Qt::QueuedConnection);
    });
}

void ScreenChanges::applyRead(std::uint64_t read, std::optional<RepairSnapshot> stored) {
    if (read != lastRead_) return;
    lastApplied_ = read;
    if (anyRuns_) return;  // it may have seen the change half-way
    if (!stored) stored = runner_->unstoredUndo();
    if (stored == undo_) return;
    undo_ = std::move(stored);
    emit changed();
}

}  // namespace tessamir
