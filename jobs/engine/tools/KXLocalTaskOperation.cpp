/*
 * Drives one task from launch to final status on the thread that calls start(). The controller
 * writes its results into the task's status; the operation observes that status, passes each
 * change to the delegate and sets mDone when a termination date appears. start() loops until then,
 * so a run ends through the status and not through a return value. cancel() may come from another
 * thread and meets start() at mControllerMutex.
 */
#include "jobs/engine/tools/KXLocalTaskOperation.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QDateTime>
#include <thread>

KP_REGISTER_ABSTRACT_CLASS(KXLocalTaskOperation, KPOperation);

namespace {
const QString kKXLocalTaskStatusInfoKey = QStringLiteral("statusInfo");
constexpr int kKXLocalTaskSliceMs = 200;
} // namespace

KXLocalTaskOperation::KXLocalTaskOperation(KXTaskRef task, std::shared_ptr<KXLocalTaskOperationDelegate> delegate,
                                           const QVariant& taskObjectID)
    : mTaskObjectID(taskObjectID), mDelegate(std::move(delegate)), mTask(std::move(task))
{
}

KXLocalTaskOperation::~KXLocalTaskOperation() = default;

void KXLocalTaskOperation::setExecutingFlag(bool executing)
{
    willChangeValueForKey(QStringLiteral("isExecuting"));
    mIsExecuting.store(executing);
    didChangeValueForKey(QStringLiteral("isExecuting"));
}

void KXLocalTaskOperation::setFinishedFlag(bool finished)
{
    willChangeValueForKey(QStringLiteral("isFinished"));
    mIsFinished.store(finished);
    didChangeValueForKey(QStringLiteral("isFinished"));
}

void KXLocalTaskOperation::start()
{
    // Cancelled before it began: nothing is launched and the delegate hears nothing, but the
    // operation still has to become finished.
    if (isCancelled()) {
        setExecutingFlag(false);
        setFinishedFlag(true);
        return;
    }
    setExecutingFlag(true);
    KXTaskControllerRef controller = KXTaskControllerFactory::controllerForTask(mTask);
    // Observing starts before the launch, because a launch that fails at once can set the
    // termination date before launchTask() returns, and the loop below waits for that date.
    mTask->addObserver(this, kKXLocalTaskStatusInfoKey);
    if (controller) {
        {
            // A cancelling thread sees the controller only once its wrapper exists.
            std::lock_guard lock(mControllerMutex);
            mTaskController = controller;
            controller->launchTask();
        }
        // A cancel that came before the wrapper existed could not stop it.
        if (isCancelled())
            controller->terminateTask();
    } else {
        finishWithoutController();
    }
    // The wrapper is asked for again in each round. Once it is missing or terminated there is
    // nothing to read, so the thread sleeps 200 ms at a time until the termination date arrives.
    while (!mDone.load()) {
        const KXTaskWrapperRef& wrapper = controller ? controller->taskWrapper() : KXTaskWrapperRef();
        if (wrapper && !wrapper->isTerminated())
            wrapper->runFor(kKXLocalTaskSliceMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kKXLocalTaskSliceMs));
    }
    // Values written after the termination date, such as the exit code in
    // finishWithoutController(), are certain to be in this last copy.
    if (mDelegate)
        mDelegate->taskOperationReceivedStatusInfo(this, mTask->statusInfo());
    setExecutingFlag(false);
    setFinishedFlag(true);
    mTask->removeObserver(this, kKXLocalTaskStatusInfoKey);
}

void KXLocalTaskOperation::finishWithoutController()
{
    KU_LOG_ERROR(KXJobsModuleName,
                 kpFormat(QStringLiteral("No task controller for task %@ of type %@"), mTask->UUID(), mTask->type()));
    const KPError error(QStringLiteral("NSGenericException"), KXTaskToolNotStartedExitCode,
                        {{KPLocalizedDescriptionKey, kpFormat(QStringLiteral("Could not start %@: %@"), mTask->type(),
                                                              QStringLiteral("no task controller for this task type"))}});
    mTask->setValueForStatusInfoKey(QVariant::fromValue(error), QStringLiteral("error"));
    mTask->setValueForStatusInfoKey(1.0f, QStringLiteral("progress"));
    // This date sets mDone through the observer, yet the exit code below is not lost: the waiting
    // loop runs on this same thread and starts only after this method returns.
    mTask->setValueForStatusInfoKey(QDateTime::currentDateTime(), QStringLiteral("terminationDate"));
    mTask->setValueForStatusInfoKey(KXTaskToolNotStartedExitCode, QStringLiteral("exitCode"));
}

std::shared_ptr<KXTaskController> KXLocalTaskOperation::taskController() const
{
    std::lock_guard lock(mControllerMutex);
    return mTaskController;
}

void KXLocalTaskOperation::cancel()
{
    // The flag is set before the controller is looked up. Either the controller is already there
    // and is terminated here, or start() finds the flag after its launch and terminates it; both
    // can happen for one cancel.
    KPOperation::cancel();
    KXTaskControllerRef controller;
    {
        std::lock_guard lock(mControllerMutex);
        // Copied out so that terminateTask() runs without the lock, which taskController() needs
        // too.
        controller = mTaskController;
    }
    if (controller)
        controller->terminateTask();
}

void KXLocalTaskOperation::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if (object != mTask.get() || keyPath != kKXLocalTaskStatusInfoKey)
        return;
    const QVariantMap statusInfo = mTask->statusInfo();
    if (mDelegate)
        mDelegate->taskOperationReceivedStatusInfo(this, statusInfo);
    if (statusInfo.contains(QStringLiteral("terminationDate")))
        mDone.store(true);
}
