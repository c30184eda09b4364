/*
 * Asks a tape library for its changer list, its status or a reset, and reports the result once.
 * The constructor builds a task and the controller that fits the kind, submit() launches it, and
 * the controller's results come back as changes of the task's status. The delegate should be in
 * place before submit(), since a launch that fails at once may complete the request during that
 * call.
 */
#include "jobs/engine/tools/internal/KXTapeLibraryRequest.h"

#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "model/KXChanger.h"
#include "platform/core/KPClassRegistry.h"

#include <QDateTime>

KP_REGISTER_ABSTRACT_CLASS(KXTapeLibraryRequest, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KXChangerListRequest, KXTapeLibraryRequest);
KP_REGISTER_ABSTRACT_CLASS(KXTapeLibraryStatusRequest, KXTapeLibraryRequest);
KP_REGISTER_ABSTRACT_CLASS(KXChangerResetRequest, KXTapeLibraryRequest);

namespace {
const QString kKXTapeRequestStatusInfoKey = QStringLiteral("statusInfo");
} // namespace

KXTapeLibraryRequest::KXTapeLibraryRequest(Kind kind, const QString& taskType, std::shared_ptr<KXChanger> changer)
    : mKind(kind), mChanger(std::move(changer))
{
    QVariantMap properties;
    // A list request has no changer, so its task carries no identifier.
    if (mChanger)
        properties.insert(QStringLiteral("changerIdentifier"), mChanger->identifier());
    // setTask() registers the observer before a controller exists, so no status change made by the
    // controller is missed. The empty UUID makes KXTask create one.
    setTask(std::make_shared<KXTask>(QString(), taskType, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(), properties));
    switch (kind) {
    case Kind::List:
        mTaskController = KXKvnLibraryListTaskController::create(mTask);
        break;
    case Kind::Status:
        mTaskController = KXKvnLibraryStatusTaskController::create(mTask);
        break;
    case Kind::Reset:
        mTaskController = KXKvnLibraryResetTaskController::create(mTask);
        break;
    }
}

KXTapeLibraryRequest::~KXTapeLibraryRequest()
{
    // The task is shared and may outlive this request, so it must not keep a pointer to it.
    if (mTask)
        mTask->removeObserver(this, kKXTapeRequestStatusInfoKey);
}

void KXTapeLibraryRequest::setTask(const KXTaskRef& task)
{
    // Setting the same task again keeps its one registration.
    if (task == mTask)
        return;
    if (mTask)
        mTask->removeObserver(this, kKXTapeRequestStatusInfoKey);
    mTask = task;
    if (mTask)
        mTask->addObserver(this, kKXTapeRequestStatusInfoKey);
}

void KXTapeLibraryRequest::submit()
{
    if (mTaskController)
        mTaskController->launchTask();
}

void KXTapeLibraryRequest::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if (keyPath != kKXTapeRequestStatusInfoKey || object != mTask.get() || mCompleted)
        return;
    const QVariantMap statusInfo = mTask->statusInfo();
    // Status values arrive one by one, each with its own notification. A termination date without
    // an exit code is not yet a result, so the request waits until both are there, whichever comes
    // first.
    if (!statusInfo.contains(KXTaskStatusInfoExitCodeKey) || !statusInfo.contains(KXTaskStatusInfoTerminationDateKey))
        return;
    // Set before the delegate is called, so a status change made from within that call does not
    // report a second time.
    mCompleted = true;
    if (mDelegate)
        mDelegate->tapeLibraryRequestDidCompleteWithOutput(this, statusInfo);
}

KXChangerListRequest::KXChangerListRequest() : KXTapeLibraryRequest(Kind::List, KXKvnChangerListTaskType, nullptr) {}

KXTapeLibraryStatusRequest::KXTapeLibraryStatusRequest(std::shared_ptr<KXChanger> changer)
    : KXTapeLibraryRequest(Kind::Status, KXKvnChangerStatusTaskType, std::move(changer))
{
}

KXChangerResetRequest::KXChangerResetRequest(std::shared_ptr<KXChanger> changer)
    : KXTapeLibraryRequest(Kind::Reset, KXKvnChangerResetTaskType, std::move(changer))
{
}
