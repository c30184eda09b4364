/*
 * Runs the verify tool over a task's files in sequence and folds the runs into one task status.
 * start queues the first run, and a status that comes back through taskStatus is rescaled to the
 * whole task; a good end before the last file queues the next run from inside that call. The state
 * per task UUID, guarded by one mutex, holds the position, the collected digests and, at the end,
 * the final status.
 */
#include "jobs/engine/KXVerifyFrameRuns.h"

#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/KXToolStatusTranslation.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"
#include "platform/core/KPOperationQueue.h"

void KXVerifyFrameRuns::start(KXJobOperation& job, const Plan& plan)
{
    // The lock is held while startRun queues the operation, and the mutex is not recursive, so
    // addOperation must not call back into taskStatus on this thread.
    std::lock_guard lock(mMutex);
    State& state = mStates[plan.uid];
    // A task started again under the same UUID begins at file 0, without the old digests or final
    // status.
    state = State();
    state.plan = plan;
    startRun(job, state);
}

void KXVerifyFrameRuns::startRun(KXJobOperation& job, State& state)
{
    QVariantMap properties{{QStringLiteral("verifyingResourcePath"), state.plan.filePaths.value(state.index)},
                           {QStringLiteral("hashMode"), QStringLiteral("sha1")},
                           {QStringLiteral("numberOfFiles"), 1},
                           {QStringLiteral("verifyTaskMode"), state.plan.mode}};
    const QString sha1 = state.plan.sha1s.value(state.index);
    if (!sha1.isEmpty())
        properties.insert(QStringLiteral("originalHashValue"), sha1);
    auto task = std::make_shared<KXTask>(state.plan.uid, KXKvnVerifyTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), properties);
    // The address serves as the identity of the current run: taskStatus compares it and never
    // reads through it.
    state.current = task.get();
    job.taskQueue().addOperation(std::make_shared<KXLocalTaskOperation>(task, job.asTaskDelegate()));
}

std::optional<QVariantMap> KXVerifyFrameRuns::taskStatus(KXJobOperation& job, KXLocalTaskOperation* operation,
                                                         const QVariantMap& statusInfo)
{
    std::lock_guard lock(mMutex);
    const auto found = mStates.find(operation->taskUID());
    if (found == mStates.end())
        return statusInfo;
    State& state = *found;
    if (state.final)
        return state.final; // the final status sent again
    // A late status of an earlier file would be scaled with the new index and could end the wrong
    // run, so it is dropped.
    if (operation->task().get() != state.current)
        return std::nullopt;

    const qsizetype files = std::max<qsizetype>(1, state.plan.filePaths.size());
    QVariantMap status = statusInfo;
    // With 4 files, index 1 and a run progress of 0.5, the task shows (1 + 0.5) / 4 = 0.375.
    if (statusInfo.contains(KXTaskStatusInfoProgressKey))
        status.insert(KXTaskStatusInfoProgressKey,
                      (state.index + statusInfo.value(KXTaskStatusInfoProgressKey).toDouble()) / double(files));
    if (!statusInfo.contains(KXTaskStatusInfoExitCodeKey))
        return status;

    state.md5s += statusInfo.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList();
    state.sha1s += statusInfo.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList();
    const bool failed = statusInfo.value(KXTaskStatusInfoExitCodeKey).toInt() != 0;
    // With 3 files, a good end at index 0 has 1 < 3: the exit code is removed, so the translation
    // sees no end, and progress becomes 1/3.
    if (!failed && state.index + 1 < files) {
        // An internal end: the next file's run follows, unless the job is being cancelled
        // (its abort then ends the task).
        for (const QString& key : {KXTaskStatusInfoExitCodeKey, KXTaskStatusInfoTerminationDateKey,
                                   KXTaskStatusInfoErrorKey, KXTaskStatusInfoVerifyMD5Hashes,
                                   KXTaskStatusInfoVerifySHA1Hashes})
            status.remove(key);
        status.insert(KXTaskStatusInfoProgressKey, double(state.index + 1) / double(files));
        if (!job.isCancelled()) {
            ++state.index;
            startRun(job, state);
        }
        return status;
    }
    status.insert(KXTaskStatusInfoVerifyMD5Hashes, state.md5s);
    status.insert(KXTaskStatusInfoVerifySHA1Hashes, state.sha1s);
    if (failed && files > 1)
        status.insert(KXTaskStatusInfoFailedFilePath, state.plan.filePaths.value(state.index));
    state.final = status;
    return status;
}
