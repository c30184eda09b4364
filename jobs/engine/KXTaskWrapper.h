#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <condition_variable>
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
    // Once per complete output line, in order, on the wrapper's owner thread.
    virtual void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line);
    // Once, after the termination code is recorded.
    virtual void taskWrapperFinishedProcess(KXTaskWrapper* wrapper);
};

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
    qsizetype receivedLineCount() const { return qsizetype(mLines.size()); }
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
    // One received line: its arrival time and where its bytes lie in mLineBytes.
    struct Line
    {
        qint64 msecsSinceEpoch;
        qint64 offset;
        qint64 size;
    };
    QByteArray lineBytes(const Line& line) const;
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
    std::vector<Line> mLines;
    QByteArray mLineBytes;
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
