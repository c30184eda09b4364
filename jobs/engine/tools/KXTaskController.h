#pragma once

#include "jobs/engine/tools/KXTask.h"
#include "jobs/engine/tools/KXTaskWrapper.h"

#include <QString>
#include <QStringList>
#include <memory>

// Status information keys written by controllers.
inline const QString KXTaskStatusInfoProgressKey = QStringLiteral("progress");
inline const QString KXTaskStatusInfoSpeedKey = QStringLiteral("speed");
inline const QString KXTaskStatusInfoETEKey = QStringLiteral("ete");
inline const QString KXTaskStatusInfoActivityKey = QStringLiteral("activity");
inline const QString KXTaskStatusInfoErrorKey = QStringLiteral("error");
inline const QString KXTaskStatusInfoExitCodeKey = QStringLiteral("exitCode");
inline const QString KXTaskStatusInfoTerminationDateKey = QStringLiteral("terminationDate");

// Posted on the default notification centre, object the controller, when a run has ended.
inline const QString KXTaskControllerDidFinishNotification = QStringLiteral("KXTaskControllerDidFinishNotification");

// The creator tag of the engine's tool tasks.
inline const QString KXTaskCreatorKorvaneJobs = QStringLiteral("KorvaneJobs");

// The exit code of a run whose tool could not be started.
inline constexpr int KXTaskToolNotStartedExitCode = 127;

// Runs one KXTask with one command-line tool: the subclass supplies the launch path and the
// arguments and reads the lines; the base writes the final status when the process has ended.
class KXTaskController : public KPObject, public KXTaskWrapperDelegate
{
    KP_OBJECT(KXTaskController)

public:
    explicit KXTaskController(KXTaskRef task);
    ~KXTaskController() override;

    QString UUID() const { return mTask->UUID(); }
    virtual QString launchPath() const;
    virtual QStringList arguments() const;
    // "NAME=value" entries added to the tool's environment (none by default).
    virtual QStringList extraEnvironment() const { return {}; }
    QString identifier() const { return mTask->type(); }
    QVariantMap statusInfo() const { return mTask->statusInfo(); }

    // Makes the wrapper and launches it. A tool that cannot be started ends the run at once
    // with the start failure, exit code 127 and a termination date (false then).
    virtual bool launchTask();
    // Stops the tool (terminate, wait, kill); nothing before launchTask(). From any thread.
    void terminateTask();
    void waitUntilExit();

    void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line) override;
    void taskWrapperFinishedProcess(KXTaskWrapper* wrapper) override;
    // None for 0; otherwise "Task exited unexpectedly." of the domain "NSGenericException".
    virtual KPError errorForExitCode(int exitCode) const;

    const KXTaskWrapperRef& taskWrapper() const { return mTaskWrapper; }
    const KXTaskRef& task() const { return mTask; }

protected:
    // Ends a run that never started: the error, progress 1.0, the termination date and the
    // exit code, each one change, then the end notification.
    void finishRunWithoutProcess(const KPError& error, int exitCode);

private:
    void writeFinalStatus(const KPError& error, int exitCode);

    KXTaskWrapperRef mTaskWrapper;
    KXTaskRef mTask;
};

using KXTaskControllerRef = std::shared_ptr<KXTaskController>;
