/*
 * Runs kvnverify for a verify task on top of KXKvnTaskController. The constructor copies mode,
 * path and hash out of the task's properties, so later changes to those properties do not reach
 * this controller. launchTask() checks the copies and records the mode in the status before it
 * hands over to the base class, and arguments() turns the same copies into the command line.
 */
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/ipc/KPXPCConnection.h"

KP_REGISTER_ABSTRACT_CLASS(KXKvnVerifyTaskController, KXKvnTaskController);

std::shared_ptr<KXKvnVerifyTaskController> KXKvnVerifyTaskController::create(const KXTaskRef& task)
{
    if (!task || task->type() != KXKvnVerifyTaskType) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("KXKvnVerifyTaskController got wrong task %@"),
                                 task ? task->description() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_shared<KXKvnVerifyTaskController>(task);
}

KXKvnVerifyTaskController::KXKvnVerifyTaskController(KXTaskRef task) : KXKvnTaskController(std::move(task))
{
    const QVariantMap properties = this->task()->typeSpecificProperties();
    // A missing or non-numeric mode reads as 0; a missing path or hash reads as an empty string.
    mVerifyTaskMode = properties.value(QStringLiteral("verifyTaskMode")).toInt();
    mVerifyingResourcePath = properties.value(QStringLiteral("verifyingResourcePath")).toString();
    mOriginalHashValue = properties.value(QStringLiteral("originalHashValue")).toString();
    this->task()->setValueForStatusInfoKey(QStringLiteral("verify"), KXTaskStatusInfoActivityKey);
}

QString KXKvnVerifyTaskController::launchPath() const
{
    return KPXPC::toolsFolder() + QStringLiteral("/kvnverify");
}

QStringList KXKvnVerifyTaskController::arguments() const
{
    // Mode 0 gives "-vv -c PATH", mode 1 gives "-vv PATH SHA1:HASH", and another mode gives just
    // "-vv PATH".
    QStringList arguments{QStringLiteral("-vv")};
    if (mVerifyTaskMode == 0)
        arguments << QStringLiteral("-c");
    arguments << mVerifyingResourcePath;
    if (mVerifyTaskMode == 1)
        arguments << kpFormat(QStringLiteral("SHA1:%@"), mOriginalHashValue);
    return arguments;
}

bool KXKvnVerifyTaskController::launchTask()
{
    // Without this check mode 1 would hand the tool a bare "SHA1:". The run ends here without a
    // process, and the status still gets its mode and an error.
    if (mVerifyTaskMode == 1 && mOriginalHashValue.isEmpty()) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Verify task %@ has no hash value to verify against"), UUID()));
        task()->setValueForStatusInfoKey(mVerifyTaskMode, KXTaskStatusInfoVerifyTaskMode);
        finishRunWithoutProcess(errorForExitCode(KXKvnVerifyMalformedHashExitCode), KXKvnVerifyMalformedHashExitCode);
        return false;
    }
    // Written before the launch, so that a run that cannot start carries it too.
    task()->setValueForStatusInfoKey(mVerifyTaskMode, KXTaskStatusInfoVerifyTaskMode);
    return KXKvnTaskController::launchTask();
}

float KXKvnVerifyTaskController::verifyProgressDividor() const
{
    return 2.0f;
}
