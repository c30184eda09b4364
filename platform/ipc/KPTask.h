#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// A child process started from an argument vector (never through a shell), with its standard
// output and error on pipes that a poll-based reader splits into lines.
class KPTask
{
public:
    enum Stream { StandardOutput = 1, StandardError = 2 };

    KPTask(const QString& program, const QStringList& arguments);
    ~KPTask();
    KPTask(const KPTask&) = delete;
    KPTask& operator=(const KPTask&) = delete;

    // Extra "NAME=value" entries on top of this process's environment.
    void setExtraEnvironment(const QStringList& entries) { mExtraEnvironment = entries; }
    void setWorkingDirectory(const QString& path) { mWorkingDirectory = path; }
    // Before launch: give the child a standard-input pipe (else /dev/null), and send its standard
    // error to the standard-output pipe, so that one reader sees both in the order written.
    void setStandardInputPipe(bool pipe) { mWantsInputPipe = pipe; }
    void setMergesStandardError(bool merge) { mMergesStandardError = merge; }

    bool launch(KPError* error = nullptr);
    pid_t processIdentifier() const { return mPid; }

    // The write end of the standard-input pipe (-1 without one or once closed).
    int standardInputDescriptor() const { return mInFd; }
    void closeStandardInput();
    // The read end of the standard-output pipe, non-blocking, for a caller that watches it
    // (poll, QSocketNotifier) and reads with readAvailable(); -1 once the output has ended.
    int outputDescriptor() const { return mOutFd; }
    // Reads what the output pipe holds without waiting: the number of bytes appended to chunk,
    // 0 at the end of the output (the pipe is closed then), -1 when nothing is there yet.
    qsizetype readAvailable(QByteArray* chunk);
    // A process descriptor (pidfd) that becomes readable when the child ends; -1 where the
    // kernel has none.
    int processDescriptor() const { return mPidFd; }

    // The next complete line (without its newline) from either stream; a last line without a
    // newline counts. False at the end of both streams or when timeoutMs (-1: none) passes.
    bool readLine(QByteArray* line, Stream* stream, int timeoutMs = -1);
    bool atEnd() const { return mOutFd < 0 && mErrFd < 0 && mOutBuffer.isEmpty() && mErrBuffer.isEmpty(); }

    // Waits for the child; the exit status, or 128 + signal for a child ended by a signal.
    int waitUntilExit();
    // Waits at most timeoutMs for the child to end; true once it has ended (and was reaped).
    bool waitUntilExit(int timeoutMs);
    bool isRunning();
    // Safe from any thread: through the process descriptor, so a pid that was reaped and reused
    // is never signalled.
    void sendSignal(int signal);
    int terminationSignal() const { return mTerminationSignal; }
    // The exit status of a child that exited normally; -1 otherwise.
    int exitStatus() const { return mExited && mTerminationSignal == 0 ? mExitStatus : -1; }
    // Gives a child that does not end (stuck in the kernel) to a thread that reaps it whenever
    // it ends; the destructor then neither kills nor waits.
    void abandonToReaper();

    // Starts a program in a session of its own and does not wait for it.
    static bool spawnDetached(const QString& program, const QStringList& arguments, KPError* error = nullptr);

private:
    bool takeLine(QByteArray& buffer, QByteArray* line);
    void reap(int status);

    QString mProgram;
    QStringList mArguments;
    QStringList mExtraEnvironment;
    QString mWorkingDirectory;
    pid_t mPid = -1;
    int mOutFd = -1;
    int mErrFd = -1;
    int mInFd = -1;
    int mPidFd = -1;
    bool mWantsInputPipe = false;
    bool mMergesStandardError = false;
    bool mAbandoned = false;
    QByteArray mOutBuffer;
    QByteArray mErrBuffer;
    bool mExited = false;
    int mExitStatus = -1;
    int mTerminationSignal = 0;
};
