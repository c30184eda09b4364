#pragma once

// The thread-will-exit notification (KPThreadWillExitNotification, no sender) for every kind of
// thread: Qt threads, std::thread and pool workers. It is posted on the exiting thread itself,
// so observers can compare the current thread with the one they care about.
namespace KPThreadExit {
// Arms the calling thread: when it ends, the notification is posted on it from a thread_local
// guard. Cheap after the first call on a thread; observers of thread ends call it whenever a
// thread starts depending on them (a context lock taken, for example).
void watchCurrentThread();
// For workers of thread pools, whose threads outlive the work: posts the notification now, on
// the calling thread, as if it ended. The guard stays armed for the thread's real end.
void postWillExitForCurrentThread();
} // namespace KPThreadExit
