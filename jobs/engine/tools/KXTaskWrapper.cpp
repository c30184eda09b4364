/*
 * Runs a child process and turns its output into timed lines. Bytes arrive through
 * handleReadable() or drainOutput(), are split by processOutput(), and each line is recorded and
 * then passed to the delegate. The end of the output, the end of the process and a stop request
 * all lead to stopOnOwnerThread(), which waits and then calls handleTaskCompletion(). Other
 * threads touch the process only under mStopMutex, and wait on mCompletion until the owner thread
 * has finished.
 */
#include "jobs/engine/tools/KXTaskWrapper.h"

#include "platform/core/KPFileNames.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/ipc/KPTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

KP_REGISTER_ABSTRACT_CLASS(KXTaskWrapper, KPObject);

void KXTaskWrapperDelegate::taskWrapperReceivedLineBytes(KXTaskWrapper* wrapper, QByteArrayView line)
{
    // A tool prints paths as their bytes: one that is no UTF-8 keeps them (KPFileNames).
    taskWrapperReceivedLine(wrapper, KPFileNames::decode(line));
}

void KXTaskWrapperDelegate::taskWrapperReceivedLine(KXTaskWrapper*, const QString&) {}
void KXTaskWrapperDelegate::taskWrapperFinishedProcess(KXTaskWrapper*) {}

namespace {
// The first block of a run record, and the size up to which later blocks double.
constexpr size_t kKXTaskLineRecordFirstBlock = 4096;
// 2 MiB. It is also the limit between malloc and mmap, which allocation and release must test
// alike.
constexpr size_t kKXTaskLineRecordLargestBlock = size_t(2) << 20;

// Output reads handled in one go before the owner looks at its other descriptors again.
constexpr int kKXTaskWrapperReadsPerTurn = 64;

bool kxTaskWrapperOnMainThread()
{
    // Without an application object there is no main event loop, so the wrapper is then read by
    // runFor() alone.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

namespace {
// A block of the run record. The largest blocks are mapped from the system on a huge-page
// boundary, asked for huge pages and made at once: written line by line into fresh small pages,
// the record costs a page fault and a translation miss every 4 KiB.
char* kxTaskLineRecordAllocate(size_t capacity)
{
    if (capacity < kKXTaskLineRecordLargestBlock)
        return static_cast<char*>(std::malloc(capacity));
    const size_t align = kKXTaskLineRecordLargestBlock;
    // Mapping one alignment more than needed guarantees an aligned range inside. For a 2 MiB
    // block, 4 MiB are mapped: if they start 1 MiB past a boundary, the first 1 MiB and the last 1
    // MiB are given back and the middle 2 MiB stay.
    void* mapped = ::mmap(nullptr, capacity + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Only the aligned part is kept.
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + align - 1) & ~(uintptr_t(align) - 1));
    if (aligned > start)
        ::munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + capacity + align - (aligned + capacity)); tail > 0)
        ::munmap(aligned + capacity, tail);
    (void)::madvise(aligned, capacity, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    (void)::madvise(aligned, capacity, MADV_POPULATE_WRITE);
#endif
    return aligned;
}

// The capacity must be the one the block was allocated with: it selects free or munmap and gives
// the length to unmap.
void kxTaskLineRecordRelease(char* bytes, size_t capacity)
{
    if (capacity < kKXTaskLineRecordLargestBlock)
        std::free(bytes);
    else
        ::munmap(bytes, capacity);
}
} // namespace

KXTaskLineRecord::~KXTaskLineRecord()
{
    for (const Block& block : mBlocks)
        kxTaskLineRecordRelease(block.data, block.capacity);
}

void KXTaskLineRecord::append(qint64 msecsSinceEpoch, const char* data, qsizetype size)
{
    // An entry lies whole in one block. When it does not fit, the rest of the current block stays
    // unused, and forEach() stops at the used size.
    const size_t entry = kEntryHeader + size_t(size);
    if (mBlocks.empty() || mBlocks.back().capacity - mBlocks.back().used < entry) {
        const size_t next = mBlocks.empty() ? kKXTaskLineRecordFirstBlock
                                            : std::min(mBlocks.back().capacity * 2, kKXTaskLineRecordLargestBlock);
        // A line longer than the largest block gets a block of its own, whole huge pages.
        const size_t largest = kKXTaskLineRecordLargestBlock;
        // Blocks grow 4096, 8192 and so on up to 2 MiB. An entry that exceeds the next size is
        // rounded up to whole 2 MiB units: a first line of 5000 bytes needs 5012 and gets 2 MiB,
        // one of 3,000,000 bytes gets 4 MiB.
        const size_t capacity = entry <= next ? next : (entry + largest - 1) / largest * largest;
        char* bytes = kxTaskLineRecordAllocate(capacity);
        if (!bytes)
            throw std::bad_alloc();
        mBlocks.push_back(Block{bytes, capacity, 0});
    }
    Block& block = mBlocks.back();
    const quint32 length = quint32(size);
    // Entries follow each other without padding, so the time and length may be unaligned and are
    // copied bytewise. forEach() relies on this same layout.
    std::memcpy(block.data + block.used, &msecsSinceEpoch, sizeof msecsSinceEpoch);
    std::memcpy(block.data + block.used + sizeof msecsSinceEpoch, &length, sizeof length);
    std::memcpy(block.data + block.used + kEntryHeader, data, size_t(size));
    block.used += entry;
    ++mCount;
}

qint64 KXTaskLineRecord::memoryBytes() const
{
    qint64 bytes = qint64(mBlocks.capacity() * sizeof(Block));
    for (const Block& block : mBlocks)
        bytes += qint64(block.capacity);
    return bytes;
}

KXTaskWrapperSettings& KXTaskWrapperSettings::shared()
{
    static KXTaskWrapperSettings settings;
    return settings;
}

KXTaskWrapper::KXTaskWrapper(const QString& launchPath, const QStringList& arguments)
    : mLaunchPath(launchPath), mArguments(arguments)
{
}

KXTaskWrapper::~KXTaskWrapper()
{
    // The notifiers watch descriptors of the process and the wake descriptor, so they go before
    // either is closed.
    delete mOutputNotifier;
    delete mProcessNotifier;
    delete mWakeNotifier;
    mTask.reset();
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

bool KXTaskWrapper::launch(KPError* error)
{
    // A wrapper serves one run: a failed start sets mIsTerminated too, so a retry needs a new
    // wrapper.
    if (mIsRunning || mIsTerminated)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Attempting to launch a task wrapper twice"));
    // Until here mOwner is the default id, which matches no running thread.
    mOwner = std::this_thread::get_id();
    auto task = std::make_unique<KPTask>(mLaunchPath, mArguments);
    task->setExtraEnvironment(mExtraEnvironment);
    task->setStandardInputPipe(true);
    task->setMergesStandardError(true);
    KPError failure;
    if (!task->launch(&failure)) {
        mIsTerminated = true;
        mTerminationCode = 127;
        kpSetError(error, KPError(failure.domain(), failure.code(),
                                  {{KPLocalizedDescriptionKey, failure.localizedFailureReason()}}));
        std::lock_guard lock(mStopMutex);
        mCompletionHandled = true;
        return false;
    }
    // Non-blocking, so reading it in takeStopRequest() cannot hang the owner. If it cannot be
    // made, the descriptor stays negative and its users skip it.
    mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        // stopProcess() looks at mTask from other threads, so setting and resetting it happen
        // under this mutex.
        std::lock_guard lock(mStopMutex);
        mTask = std::move(task);
    }
    mIsRunning = true;
    // Only the main thread gets notifiers; mOutputNotifier being set is what later tells runFor()
    // to turn the event loop instead of polling.
    if (kxTaskWrapperOnMainThread()) {
        mOutputNotifier = new QSocketNotifier(mTask->outputDescriptor(), QSocketNotifier::Read);
        QObject::connect(mOutputNotifier, &QSocketNotifier::activated, [this] { handleReadable(); });
        if (mTask->processDescriptor() >= 0) {
            mProcessNotifier = new QSocketNotifier(mTask->processDescriptor(), QSocketNotifier::Read);
            QObject::connect(mProcessNotifier, &QSocketNotifier::activated, [this] {
                // The process has ended: what it wrote is in the pipe already.
                drainOutput();
                stopOnOwnerThread();
            });
        }
        if (mWakeFd >= 0) {
            mWakeNotifier = new QSocketNotifier(mWakeFd, QSocketNotifier::Read);
            QObject::connect(mWakeNotifier, &QSocketNotifier::activated, [this] {
                if (takeStopRequest())
                    stopOnOwnerThread();
            });
        }
    }
    return true;
}

void KXTaskWrapper::runFor(int timeoutMs)
{
    if (!mTask || !onOwnerThread())
        return;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    // The first pass ignores the deadline, so runFor(0) still handles what is ready now.
    bool first = true;
    while (mTask) {
        if (takeStopRequest()) {
            stopOnOwnerThread();
            return;
        }
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (!first && left <= 0)
            return;
        first = false;
        if (mOutputNotifier) {
            // Main thread: the event loop reads; turn it for the slice.
            QEventLoop loop;
            QTimer::singleShot(int(std::max<qint64>(left, 0)), &loop, &QEventLoop::quit);
            // Lets handleTaskCompletion() end the slice early. It points to a local object and is
            // cleared before that goes away.
            mActiveLoop = &loop;
            loop.exec();
            mActiveLoop = nullptr;
            return;
        }
        pollfd fds[3];
        nfds_t n = 0;
        const int outFd = mTask->outputDescriptor();
        const int pidFd = mTask->processDescriptor();
        if (outFd >= 0)
            fds[n++] = pollfd{outFd, POLLIN, 0};
        if (pidFd >= 0)
            fds[n++] = pollfd{pidFd, POLLIN, 0};
        if (mWakeFd >= 0)
            fds[n++] = pollfd{mWakeFd, POLLIN, 0};
        // Without a process descriptor, an ended output is followed by short checks.
        const int wait = int(std::max<qint64>(left, 0));
        // With no process descriptor and no output left, nothing in the set announces the exit, so
        // the wait is cut to 10 ms and isRunning() is asked each round.
        const int ready = ::poll(fds, n, pidFd < 0 && outFd < 0 ? std::min(wait, 10) : wait);
        // An interrupted poll counts as a round with nothing ready; other errors end the slice.
        if (ready < 0 && errno != EINTR)
            return;
        // mTask is tested again each time because a handler may complete the run and reset it,
        // which makes the remaining descriptors stale. A ready wake descriptor needs no branch:
        // the next round's takeStopRequest() picks it up.
        for (nfds_t i = 0; i < n && ready > 0 && mTask; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == outFd)
                handleReadable();
            else if (fds[i].fd == pidFd) {
                drainOutput();
                stopOnOwnerThread();
            }
        }
        if (mTask && pidFd < 0 && mTask->outputDescriptor() < 0 && !mTask->isRunning())
            stopOnOwnerThread();
    }
}

// Hands out a pending request once. Reading the eventfd resets its counter; otherwise it would
// stay readable and every poll would return at once.
bool KXTaskWrapper::takeStopRequest()
{
    std::lock_guard lock(mStopMutex);
    if (!mStopRequested)
        return false;
    mStopRequested = false;
    if (mWakeFd >= 0) {
        eventfd_t value;
        eventfd_read(mWakeFd, &value);
    }
    return true;
}

void KXTaskWrapper::handleReadable()
{
    if (!mTask)
        return;
    // The limit lets a tool that writes without pause not hide its own end or a stop request;
    // unread output makes the descriptor ready again.
    for (int i = 0; i < kKXTaskWrapperReadsPerTurn; ++i) {
        mReadChunk.resize(0);
        const qsizetype got = mTask->readAvailable(&mReadChunk);
        if (got > 0) {
            processOutput(mReadChunk.constData(), mReadChunk.size());
            continue;
        }
        // Zero is the end of the output; a negative result only ends this turn.
        if (got == 0) {
            mOutputEnded = true;
            stopAtEndOfOutput();
        }
        return;
    }
}

// Reads until nothing is left, without a turn limit. Unlike handleReadable() it does not start the
// stop sequence at the end of the output, so handleTaskCompletion() can use it without running
// into itself.
void KXTaskWrapper::drainOutput()
{
    if (!mTask)
        return;
    for (;;) {
        mReadChunk.resize(0);
        if (mTask->readAvailable(&mReadChunk) <= 0)
            return;
        processOutput(mReadChunk.constData(), mReadChunk.size());
    }
}

void KXTaskWrapper::processOutput(const char* data, qsizetype size)
{
    // The lines split off one chunk arrived together.
    mChunkTime = QDateTime::currentMSecsSinceEpoch();
    const char* end = data + size;
    // Chunks "ab\ncd" and "e\n\n" give the lines "ab" and "cde": "cd" waits in mOutputBuffer for
    // its line feed, and the empty line is dropped. Only the line feed separates, so a carriage
    // return stays in the line.
    while (data < end) {
        const char* feed = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        if (!feed) {
            mOutputBuffer.append(data, end - data);
            return;
        }
        if (mOutputBuffer.isEmpty()) {
            if (feed > data)
                appendLineToOutput(data, feed - data);
        } else {
            mOutputBuffer.append(data, feed - data);
            // The buffer is emptied before the delegate is called; if that call stops the run,
            // flushPartialLine() would otherwise deliver the same line again.
            const QByteArray line = mOutputBuffer;
            mOutputBuffer.clear();
            appendLineToOutput(line.constData(), line.size());
        }
        data = feed + 1;
    }
}

void KXTaskWrapper::flushPartialLine()
{
    // The last piece of output without a line feed (an open failure or a signal report).
    if (!mOutputBuffer.isEmpty()) {
        mChunkTime = QDateTime::currentMSecsSinceEpoch();
        const QByteArray last = mOutputBuffer;
        mOutputBuffer.clear();
        appendLineToOutput(last.constData(), last.size());
    }
}

void KXTaskWrapper::appendLineToOutput(const char* data, qsizetype size)
{
    // Recorded first, so a delegate that asks for taskInfo() finds the line it is being given.
    // Without a delegate the record is still kept.
    mRecord.append(mChunkTime, data, size);
    if (mDelegate)
        mDelegate->taskWrapperReceivedLineBytes(this, QByteArrayView(data, size));
}

void KXTaskWrapper::waitUntilExit()
{
    if (!mTask)
        return;
    // Another thread only waits here and stops nothing. The owner must keep turning its event loop
    // or runFor(), or completion is never reached.
    if (!onOwnerThread()) {
        std::unique_lock lock(mStopMutex);
        mCompletion.wait(lock, [this] { return mCompletionHandled; });
        return;
    }
    disableNotifiers();
    waitWithTimeout();
    handleTaskCompletion();
}

void KXTaskWrapper::stopProcess()
{
    if (onOwnerThread()) {
        stopOnOwnerThread();
        return;
    }
    // The mutex keeps handleTaskCompletion() from resetting mTask between the test and the signal.
    std::unique_lock lock(mStopMutex);
    if (!mTask || mCompletionHandled)
        return;
    mStopRequested = true;
    // Sent from here, so the tool starts to end even while the owner is busy. The wait below
    // releases the mutex, which the owner needs to take the request; the caller must hold no lock
    // that the owner or its delegate needs to finish.
    mTask->sendSignal(SIGTERM);
    wake();
    mCompletion.wait(lock, [this] { return mCompletionHandled; });
}

void KXTaskWrapper::stopOnOwnerThread()
{
    if (!mTask)
        return;
    disableNotifiers();
    // This is also the path of a process that ended by itself, which must not be signalled.
    if (mTask->isRunning())
        mTask->sendSignal(SIGTERM);
    waitWithTimeout();
    handleTaskCompletion();
}

void KXTaskWrapper::stopAtEndOfOutput()
{
    // A tool that closes its output as it exits keeps its own exit status: the terminate request
    // goes only to one that is still running after the grace time.
    if (mTask && mTask->isRunning())
        mTask->waitUntilExit(KXTaskWrapperSettings::shared().endOfOutputGraceMs);
    stopOnOwnerThread();
}

// With the default settings this takes at most 5 + 2 + 10 = 17 seconds, plus 1 second of grace
// when the end of the output started it. The last result is not needed: handleTaskCompletion()
// asks again whether the process runs.
void KXTaskWrapper::waitWithTimeout()
{
    const KXTaskWrapperSettings& settings = KXTaskWrapperSettings::shared();
    if (mTask->waitUntilExit(settings.exitTimeoutMs))
        return;
    KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Wait until exit timeout, killing Process: %@ pid: %d"),
                                            processText(), int(mTask->processIdentifier())));
    mTask->sendSignal(SIGKILL);
    if (mTask->waitUntilExit(settings.afterKillMs))
        return;
    mTask->waitUntilExit(settings.afterKillFurtherMs);
}

void KXTaskWrapper::handleTaskCompletion()
{
    if (!mTask)
        return;
    disableNotifiers();
    // The rest of the output is delivered before the finish call, including a last line without a
    // line feed.
    drainOutput();
    flushPartialLine();
    int code;
    if (mTask->isRunning()) {
        // Not even the kill ended it (a tool stuck in the kernel on a pulled drive): the run
        // ends as killed and a reaper thread waits for the process.
        KU_LOG_ERROR(KXJobsModuleName,
                     kpFormat(QStringLiteral("Task %@ still running after the kill; left to a reaper thread"), processText()));
        mTask->abandonToReaper();
        code = SIGKILL;
    } else if (mTask->terminationSignal() != 0) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Task %@ quit unexpectedly"), processText()));
        // A signal number is reported as a plain code: a tool that obeys the terminate request
        // gives 15, just as one that exits with status 15 does.
        code = mTask->terminationSignal();
    } else {
        code = mTask->exitStatus();
    }
    if (code != 0) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Task %@ failed with error code %ld"),
                                                QFileInfo(mLaunchPath).fileName(), long(code)));
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Task arguments: %@"), mArguments.join(QLatin1Char(' '))));
        QString received = QStringLiteral("lines received by task:\n");
        mRecord.forEach([&received](qint64 msecs, QByteArrayView line) {
            received += kpFormat(QStringLiteral("%@: %@\n"), QDateTime::fromMSecsSinceEpoch(msecs), QString::fromUtf8(line));
        });
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("%@"), received));
    }
    mIsRunning = false;
    mIsTerminated = true;
    // The delegate reads this code in its finish call, so it is set before.
    mTerminationCode = code;
    {
        std::lock_guard lock(mStopMutex);
        mTask.reset();
    }
    if (mDelegate)
        mDelegate->taskWrapperFinishedProcess(this);
    if (mActiveLoop)
        mActiveLoop->quit();
    {
        // Set only after the delegate has returned, so a thread released from stopProcess() or
        // waitUntilExit() finds the finish call done. All waiters are woken, as several threads
        // may wait.
        std::lock_guard lock(mStopMutex);
        mCompletionHandled = true;
    }
    mCompletion.notify_all();
}

void KXTaskWrapper::disableNotifiers()
{
    // Disabled, not deleted: this can run inside a notifier's own signal, where deleting the
    // sender is not allowed. The destructor deletes them.
    for (QSocketNotifier* notifier : {mOutputNotifier, mProcessNotifier, mWakeNotifier})
        if (notifier)
            notifier->setEnabled(false);
}

void KXTaskWrapper::wake()
{
    if (mWakeFd >= 0)
        eventfd_write(mWakeFd, 1);
}

QString KXTaskWrapper::processText() const
{
    return kpFormat(QStringLiteral("<KPTask %@ pid %d>"), mLaunchPath, int(mTask ? mTask->processIdentifier() : -1));
}

// Builds a full copy of the record, one map per line, so its cost grows with the output. Bytes
// that are no UTF-8 become replacement characters here, while the delegate's default path decodes
// through KPFileNames.
QVariantMap KXTaskWrapper::taskInfo() const
{
    QVariantList output;
    output.reserve(mRecord.count());
    mRecord.forEach([&output](qint64 msecs, QByteArrayView line) {
        output.append(QVariantMap{{QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(msecs)},
                                  {QStringLiteral("entry"), QString::fromUtf8(line)}});
    });
    return {{KXTaskWrapperOutputKey, output}, {KXTaskTerminationCodeKey, mTerminationCode}, {KXTaskLaunchPathKey, mLaunchPath}};
}

qint64 KXTaskWrapper::recordMemoryBytes() const
{
    return mRecord.memoryBytes();
}

int KXTaskWrapper::standardInputDescriptor() const
{
    // -1 before the launch and once completion has reset the process.
    return mTask ? mTask->standardInputDescriptor() : -1;
}

// Tells a tool that reads its standard input to the end that no more will come; without a process
// it does nothing.
void KXTaskWrapper::closeStandardInput()
{
    if (mTask)
        mTask->closeStandardInput();
}
