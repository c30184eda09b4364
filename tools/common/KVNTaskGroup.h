#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Tasks that run at once on the process's worker threads, and a wait for all of them. A task is
// never queued behind a busy worker (copy threads block on one another), and workers are reused,
// so that a sequence of many small frames does not start and stop threads for every frame.
class KVNTaskGroup {
public:
    KVNTaskGroup() = default;
    ~KVNTaskGroup();
    KVNTaskGroup(const KVNTaskGroup&) = delete;
    KVNTaskGroup& operator=(const KVNTaskGroup&) = delete;

    void run(std::function<void()> task);
    void wait();
    // True when every task has finished within the timeout.
    bool waitFor(std::chrono::milliseconds timeout);
    bool isFinished();

private:
    void finishedOne();

    std::mutex mMutex;
    std::condition_variable mCondition;
    int mRunning = 0;
};
