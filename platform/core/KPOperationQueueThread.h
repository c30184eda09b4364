#pragma once

#include <QString>
#include <chrono>
#include <functional>

// The worker threads of the operation queues.
namespace KPOperationQueueThread {

// How long an idle worker waits for more work before its thread ends.
inline constexpr std::chrono::milliseconds idleTimeout{1000};

// Starts a detached thread that runs body. When body returns, the thread posts
// KPThreadWillExitNotification (no object) on itself, then ends. False when the system refuses
// a new thread (the reason goes to standard error).
bool start(const QString& name, std::function<void()> body);

// Ends one pass of a worker's loop: what the pass queued for the end of its scope on this thread
// (KPPerform::releaseLater, queued invocations) runs and is released now.
void endPass();

} // namespace KPOperationQueueThread
