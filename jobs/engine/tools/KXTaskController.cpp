/*
 * Drives one tool run for a task: launchTask() builds a wrapper around the subclass's launch path
 * and arguments, and the wrapper calls back with lines and the end of the process. Both ways a run
 * can end, a finished process or a tool that never started, meet in writeFinalStatus(), which
 * fills the task's status information and then posts the end notification.
 */
#include "jobs/engine/tools/KXTaskController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"

#include <QDateTime>

KP_REGISTER_ABSTRACT_CLASS(KXTaskController, KPObject);

KXTaskController::KXTaskController(KXTaskRef task) : mTask(std::move(task)) {}

KXTaskController::~KXTaskController()
{
    // The wrapper is shared and holds a plain pointer to this object, so one that outlives the
    // controller must not call it.
    if (mTaskWrapper)
        mTaskWrapper->setDelegate(nullptr);
}

QString KXTaskController::launchPath() const
{
    return QString();
}

QStringList KXTaskController::arguments() const
{
    return {};
}

bool KXTaskController::launchTask()
{
    mTaskWrapper = std::make_shared<KXTaskWrapper>(launchPath(), arguments());
    mTaskWrapper->setDelegate(this);
    mTaskWrapper->setExtraEnvironment(extraEnvironment());
    KPError error;
    if (mTaskWrapper->launch(&error))
        return true;
    // A failed launch brings no finish call from the wrapper, so the final status is written here.
    finishRunWithoutProcess(error, KXTaskToolNotStartedExitCode);
    return false;
}

void KXTaskController::terminateTask()
{
    if (mTaskWrapper)
        mTaskWrapper->stopProcess();
}

void KXTaskController::waitUntilExit()
{
    if (mTaskWrapper)
        mTaskWrapper->waitUntilExit();
}

void KXTaskController::taskWrapperReceivedLine(KXTaskWrapper*, const QString&) {}

void KXTaskController::taskWrapperFinishedProcess(KXTaskWrapper* wrapper)
{
    const int code = wrapper->terminationCode();
    writeFinalStatus(errorForExitCode(code), code);
}

KPError KXTaskController::errorForExitCode(int exitCode) const
{
    if (exitCode == 0)
        return KPError();
    return KPError(QStringLiteral("NSGenericException"), exitCode,
                   {{KPLocalizedDescriptionKey, QStringLiteral("Task exited unexpectedly.")}});
}

void KXTaskController::finishRunWithoutProcess(const KPError& error, int exitCode)
{
    writeFinalStatus(error, exitCode);
}

void KXTaskController::writeFinalStatus(const KPError& error, int exitCode)
{
    if (!error.isNull())
        mTask->setValueForStatusInfoKey(QVariant::fromValue(error), KXTaskStatusInfoErrorKey);
    mTask->setValueForStatusInfoKey(1.0f, KXTaskStatusInfoProgressKey);
    mTask->setValueForStatusInfoKey(QDateTime::currentDateTime(), KXTaskStatusInfoTerminationDateKey);
    mTask->setValueForStatusInfoKey(exitCode, KXTaskStatusInfoExitCodeKey);
    // Posted last, so that observers find the complete final status.
    KPNotificationCenter::defaultCenter().post(KXTaskControllerDidFinishNotification, this);
}
