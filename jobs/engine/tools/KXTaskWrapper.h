#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KPTask;
class KXTaskWrapper;
class QEventLoop;
class QSocketNotifier;

// The keys of the run record (taskInfo()).
inline const QString KXTaskWrapperOutputKey = QStringLiteral("kTaskOutput_Key");
inline const QString KXTaskTerminationCodeKey = QStringLiteral("kTaskTerminationCode_Key");
inline const QString KXTaskLaunchPathKey = QStringLiteral("kTaskLaunchPath_Key");

class KXTaskWrapperDelegate
{
public:
    virtual ~KXTaskWrapperDelegate() = default;
    // Once per complete output line, in order, on the wrapper's owner thread, as its bytes. By
    // default the line is decoded as UTF-8 and handed to taskWrapperReceivedLine; a delegate
    // that reads some lines from their bytes overrides this one.
    virtual void taskWrapperReceivedLineBytes(KXTaskWrapper* wrapper, QByteArrayView line);
    // The line decoded as UTF-8 (called by the default taskWrapperReceivedLineBytes).
    virtual void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line);
    // Once, after the termination code is recorded.
    virtual void taskWrapperFinishedProcess(KXTaskWrapper* wrapper);
};

// The lines of a run record: each one's arrival time, length and bytes, one after the other in
// blocks that never move, so that a growing record copies nothing and costs a few bytes per
// line beyond the line's own.
class KXTaskLineRecord
{
public:
    KXTaskLineRecord() = default;
    ~KXTaskLineRecord();
    KXTaskLineRecord(const KXTaskLineRecord&) = delete;
    KXTaskLineRecord& operator=(const KXTaskLineRecord&) = delete;

    void append(qint64 msecsSinceEpoch, const char* data, qsizetype size);
    qsizetype count() const { return mCount; }
    // The bytes held: the blocks' whole sizes and their list.
    qint64 memoryBytes() const;
    // Calls visit(msecsSinceEpoch, QByteArrayView) for every line in order.
    template <typename Visit> void forEach(Visit&& visit) const;

private:
    struct Block
    {
        char* data;
        size_t capacity;
        size_t used;
    };
    // Time (8 bytes) and length (4 bytes) before each line's bytes.
    static constexpr size_t kEntryHeader = 12;
    std::vector<Block> mBlocks;
    qsizetype mCount = 0;
};

template <typename Visit> void KXTaskLineRecord::forEach(Visit&& visit) const
{
    for (const Block& block : mBlocks) {
        for (size_t at = 0; at < block.used;) {
            qint64 msecs;
            quint32 size;
            std::memcpy(&msecs, block.data + at, sizeof msecs);
            std::memcpy(&size, block.data + at + sizeof msecs, sizeof size);
            visit(msecs, QByteArrayView(block.data + at + kEntryHeader, qsizetype(size)));
            at += kEntryHeader + size;
        }
    }
}

// The waits of the stop sequence: the terminate request, then the kill, then two more waits.
// One process-wide object; tests shorten it.
struct KXTaskWrapperSettings
{
    // After the end of the output, how long the process may take to exit by itself before the
    // terminate request (a tool may close its output just before it exits).
    int endOfOutputGraceMs = 1000;
    int exitTimeoutMs = 5000;
    int afterKillMs = 2000;
    int afterKillFurtherMs = 10000;
    static KXTaskWrapperSettings& shared();
};

// One child process: standard input on a pipe, standard output and standard error together on
// one pipe, split into lines (bytes until a line is whole, then decoded as UTF-8), each kept with
// its arrival time. When the output ends the process is stopped (terminate request, timed wait,
// kill) and its termination code recorded.
//
// The wrapper belongs to the thread that launches it. Launched on the main thread, the main
// event loop reads it; on any other thread its owner turns it with runFor(). Lines, completion
// and the finish call always run on the owner thread. stopProcess() may be called from any
// thread: from another one it asks the owner to stop and waits until completion was handled.
class KXTaskWrapper : public KPObject
{
    KP_OBJECT(KXTaskWrapper)

public:
    KXTaskWrapper(const QString& launchPath, const QStringList& arguments);
    ~KXTaskWrapper() override;
    KXTaskWrapper(const KXTaskWrapper&) = delete;
    KXTaskWrapper& operator=(const KXTaskWrapper&) = delete;

    // Starts the process. A second launch raises the invalid-argument exception "Attempting to
    // launch a task wrapper twice". False with the start failure ("Could not start %@: %@")
    // when the program cannot be started; the wrapper is then terminated with code 127 and no
    // finish call.
    bool launch(KPError* error = nullptr);
    // Owner thread: reads output and handles the end of the process for up to timeoutMs
    // (returns earlier once terminated).
    void runFor(int timeoutMs);
    // Waits for the process (killing it when it does not end in time), then handles completion.
    void waitUntilExit();
    // Terminate request, timed wait, kill, completion. From any thread.
    void stopProcess();

    // The run record: the lines {"date", "entry"}, the termination code (-1 until the end) and
    // the launch path.
    QVariantMap taskInfo() const;
    int terminationCode() const { return mTerminationCode; }
    QString launchPath() const { return mLaunchPath; }
    QStringList arguments() const { return mArguments; }
    // "NAME=value" entries added to the tool's environment; set before launch().
    void setExtraEnvironment(const QStringList& entries) { mExtraEnvironment = entries; }
    qsizetype receivedLineCount() const { return mRecord.count(); }
    // The bytes the run record holds for its lines (line bytes, times and bookkeeping).
    qint64 recordMemoryBytes() const;
    // The child's standard input, for a controller that writes to it.
    int standardInputDescriptor() const;
    void closeStandardInput();

    KXTaskWrapperDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXTaskWrapperDelegate* delegate) { mDelegate = delegate; }
    bool isRunning() const { return mIsRunning; }
    bool isTerminated() const { return mIsTerminated; }

private:
    bool takeStopRequest();
    void handleReadable();
    void drainOutput();
    void processOutput(const char* data, qsizetype size);
    void appendLineToOutput(const char* data, qsizetype size);
    void flushPartialLine();
    void stopOnOwnerThread();
    void stopAtEndOfOutput();
    void waitWithTimeout();
    void handleTaskCompletion();
    void disableNotifiers();
    void wake();
    bool onOwnerThread() const { return std::this_thread::get_id() == mOwner; }
    QString processText() const;

    KXTaskWrapperDelegate* mDelegate = nullptr;
    std::unique_ptr<KPTask> mTask;
    QString mLaunchPath;
    QStringList mArguments;
    QStringList mExtraEnvironment;
    KXTaskLineRecord mRecord;
    QByteArray mOutputBuffer;
    QByteArray mReadChunk;
    qint64 mChunkTime = 0;
    int mTerminationCode = -1;
    bool mIsTerminated = false;
    bool mIsRunning = false;
    bool mOutputEnded = false;
    std::thread::id mOwner;
    int mWakeFd = -1;
    QSocketNotifier* mOutputNotifier = nullptr;
    QSocketNotifier* mProcessNotifier = nullptr;
    QSocketNotifier* mWakeNotifier = nullptr;
    QEventLoop* mActiveLoop = nullptr;
    // Cross-thread stop requests and their completion.
    mutable std::mutex mStopMutex;
    std::condition_variable mCompletion;
    bool mStopRequested = false;
    bool mCompletionHandled = false;
};

using KXTaskWrapperRef = std::shared_ptr<KXTaskWrapper>;
