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

    bool launch(KPError* error = nullptr);
    pid_t processIdentifier() const { return mPid; }

    // The next complete line (without its newline) from either stream; a last line without a
    // newline counts. False at the end of both streams or when timeoutMs (-1: none) passes.
    bool readLine(QByteArray* line, Stream* stream, int timeoutMs = -1);
    bool atEnd() const { return mOutFd < 0 && mErrFd < 0 && mOutBuffer.isEmpty() && mErrBuffer.isEmpty(); }

    // Waits for the child; the exit status, or 128 + signal for a child ended by a signal.
    int waitUntilExit();
    bool isRunning();
    void sendSignal(int signal);
    int terminationSignal() const { return mTerminationSignal; }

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
    QByteArray mOutBuffer;
    QByteArray mErrBuffer;
    bool mExited = false;
    int mExitStatus = -1;
    int mTerminationSignal = 0;
};
