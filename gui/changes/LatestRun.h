#pragma once

// "The latest run wins", written once: when runs overlap, only the most recently started
// one may replace what a screen shows. GUI thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DiagnosisTask.h"
#include "engine/policy/Policy.h"
#include "gui/widgets/PostToGui.h"

namespace tessamir {

class LatestRun {
public:
    // A new run: every older one is out of date from now on.
    std::uint64_t begin() { return ++started_; }
    // A run's result came: true when it is the latest run's, which then counts as finished.
    bool finish(std::uint64_t run) {
        if (run != started_) return false;
        finished_ = run;
        return true;
    }
    // The latest run has not finished.
    bool isRunning() const { return finished_ != started_; }

private:
    std::uint64_t started_ = 0;
    std::uint64_t finished_ = 0;
};

// The diagnoses of one screen: starting one drops the one still running (cancelled, its
// report never shown), and the report comes back on the GUI thread. Held by the object that
// guards it, so that it lives while the guard does.
class LatestDiagnosis {
public:
    using Done = std::function<void(QLDiagnosisReport)>;
    // What the organisation's managed policy fixes for the report's registrations, read on
    // the diagnosis's worker (it reads files) beside every report.
    using ManagedRead = std::function<std::vector<PolicyElection>(const std::vector<QLExtensionRecord>&)>;

    void readManagedWith(ManagedRead read) { readManaged_ = std::move(read); }
    // As read with the latest report shown.
    const std::vector<PolicyElection>& managed() const { return managed_; }

    void start(QObject* guard, std::optional<std::string> file, DiagnosisHost host, Done done) {
        const std::uint64_t run = runs_.begin();
        task_ = DiagnosisTask::start(std::move(file), std::move(host),
                                     [this, guard = QPointer<QObject>(guard), run, done = std::move(done),
                                      read = readManaged_](QLDiagnosisReport report) {
                                         std::vector<PolicyElection> managed;
                                         if (read) managed = read(report.records);
                                         postToGui(guard, [this, run, done, report = std::move(report),
                                                           managed = std::move(managed)]() mutable {
                                             if (!runs_.finish(run)) return;
                                             task_.reset();
                                             managed_ = std::move(managed);
                                             done(std::move(report));
                                         });
                                     });
    }
    bool isRunning() const { return runs_.isRunning(); }

private:
    LatestRun runs_;
    std::unique_ptr<DiagnosisTask> task_;
    ManagedRead readManaged_;
    std::vector<PolicyElection> managed_;
};

}  // namespace tessamir
