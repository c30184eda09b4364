/*
 * Common flow of tape jobs, in which tasks become tool runs on the job's task queue. A subclass
 * starts its own kind of task in startTapeTask(); a task it declines becomes a changer reset. The
 * status of the runs goes to mTranslation, which is given recordSuccessfulRun() as its recording
 * step.
 */
#include "jobs/engine/internal/KXTapeJobOperation.h"

#include "jobs/engine/tools/internal/KXChangerController.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"

KP_REGISTER_ABSTRACT_CLASS(KXTapeJobOperation, KXJobOperation);

KXTapeJobOperation::KXTapeJobOperation(const KXActivityJob& job, KXToolStatusTranslation::Row row)
    : KXJobOperation(job),
      mTranslation(row, KXToolStatusTranslation::RecordingStep(
                            [this](const QString& uuid, const QVariantMap& statusInfo) {
                                return recordSuccessfulRun(uuid, statusInfo);
                            }))
{
    // Lets one run of this job go at a time; further runs wait in the queue.
    taskQueue().setMaxConcurrentOperationCount(1);
}

std::optional<QVariantMap> KXTapeJobOperation::startActivityTask(const KXActivityTaskRef& task)
{
    if (!startTapeTask(task))
        startResetTask(task);
    return std::nullopt;
}

void KXTapeJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation,
                                                         const QVariantMap& statusInfo)
{
    mTranslation.receiveStatusInfo(*this, operation, statusInfo);
}

// The run takes over the activity task's uid, so that its status can be matched to the task.
void KXTapeJobOperation::queueRun(const KXActivityTaskRef& task, const QString& type, const QVariantMap& properties)
{
    auto run = std::make_shared<KXTask>(task->uid(), type, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(),
                                        properties);
    taskQueue().addOperation(std::make_shared<KXLocalTaskOperation>(run, asTaskDelegate()));
}

void KXTapeJobOperation::startResetTask(const KXActivityTaskRef& task)
{
    queueRun(task, KXKvnChangerResetTaskType,
             {{QStringLiteral("changerIdentifier"), resetChangerIdentifier(task)}});
}

// Takes the first tape, going through the job's tasks by creation date, for which the controller
// knows a changer. If the oldest task's "T1" is unknown and the next task's "T2" is in "changer1",
// the result is "changer1". Without a job or a match it falls back to "changer0".
QString KXTapeJobOperation::resetChangerIdentifier(const KXActivityTaskRef& task) const
{
    const KXActivityJobRef job = task->job();
    if (job) {
        QList<KXActivityTaskRef> children = job->children();
        // The sort is stable, so tasks with equal creation dates keep their order from children()
        // and the choice stays repeatable.
        std::stable_sort(children.begin(), children.end(), [](const KXActivityTaskRef& a, const KXActivityTaskRef& b) {
            return a->creationDate() < b->creationDate();
        });
        for (const KXActivityTaskRef& child : children)
            for (const QString& tape : tapeIdentifiersOfTask(child))
                if (const QString changer = KXChangerController::sharedController().changerIdentifierForTape(tape);
                    !changer.isEmpty())
                    return changer;
    }
    return QStringLiteral("changer0");
}
