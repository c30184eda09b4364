/*
 * Runs tasks on detached threads of one process-wide pool and counts the unfinished ones per
 * group. KVNTaskGroup::run raises the count and queues a wrapper; a worker runs the task and then
 * finishedOne, which wakes the waiters at zero. Tasks must not throw, since an exception leaving a
 * worker thread terminates the process.
 */
#include "tools/common/KVNTaskGroup.h"

#include <deque>
#include <thread>

namespace {

class WorkerPool {
public:
    void run(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(std::move(task));
        // A woken worker counts as idle until it runs, so queue length is compared with idle
        // workers: with one idle, a first task wakes it and a second, queued before it wakes,
        // starts a new thread.
        if (mQueue.size() > mIdle)
            std::thread([this] { work(); }).detach();
        else
            mCondition.notify_one();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            if (mQueue.empty()) {
                ++mIdle;
                mCondition.wait(lock, [this] { return !mQueue.empty(); });
                --mIdle;
            }
            std::function<void()> task = std::move(mQueue.front());
            mQueue.pop_front();
            // Unlocked while the task runs, so that other workers can take tasks and tasks can
            // queue more.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mQueue;
    size_t mIdle = 0;
};

// Workers outlive every task group; the pool is never destroyed, so a process that ends while
// workers sleep does not tear down a mutex under them.
WorkerPool& pool()
{
    static WorkerPool* shared = new WorkerPool;
    return *shared;
}

} // namespace

KVNTaskGroup::~KVNTaskGroup()
{
    // Queued wrappers hold a pointer to this group, so it must outlive them.
    wait();
}

void KVNTaskGroup::run(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Counted before queueing; otherwise a wait right after run could see zero.
        ++mRunning;
    }
    pool().run([this, task = std::move(task)] {
        task();
        finishedOne();
    });
}

void KVNTaskGroup::finishedOne()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Notifying under the lock keeps a waiter from returning and destroying the group before
    // notify_all is done.
    if (--mRunning == 0)
        mCondition.notify_all();
}

void KVNTaskGroup::wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mRunning == 0; });
}

bool KVNTaskGroup::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mCondition.wait_for(lock, timeout, [this] { return mRunning == 0; });
}

bool KVNTaskGroup::isFinished()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning == 0;
}
