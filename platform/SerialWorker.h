#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessamir {

// One long-lived thread that runs the jobs handed to it one after another, in the order they
// came: the one worker model of the product (the store's reads and writes, the changes). The
// thread starts with the first job. post() never waits for a job; a job that throws counts as
// done. Dropping the worker never waits either: the jobs already posted still run, then the
// thread ends.
class SerialWorker {
public:
    using Job = std::function<void()>;

    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // From any thread. When no thread can be started the job runs at once, on the caller's.
    void post(Job job);
    // Until release(), jobs posted wait and no thread starts: a program keeps its start-up
    // free of the worker until its first window is drawn. release() from any thread, once
    // or more; a wait for idle meanwhile waits for the release too.
    void hold();
    void release();
    bool isHeld() const;
    // Waits up to limit until every job posted so far has run; true when they have.
    bool waitUntilIdle(std::chrono::nanoseconds limit);
    // A job has been posted and has not yet returned.
    bool isBusy() const;
    // The calling thread is this worker's (a job asking where it runs).
    bool isWorkerThread() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tessamir
