/*
 * Queues tape runs for archive tasks and turns a finished run's status info into library records.
 * A task enters through startTapeTask, which passes archive tasks on to be queued with their tapes
 * and source. Once the run is over, handleFinishedArchiveTaskWithUUID finds the task again by its
 * uid in a background context and builds the archive, its slices and the clip's archive resource
 * there. The commit comes last, after each check has passed.
 */
#include "jobs/engine/internal/KXArchiveJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/tools/internal/KXArchiveBruInfo.h"
#include "jobs/engine/tools/internal/KXArchiveSliceEvent.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "logging/KULogger.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXArchiveTask.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

KP_REGISTER_ABSTRACT_CLASS(KXArchiveJobOperation, KXTapeJobOperation);

namespace {
QString kxArchiveRecordingFailure(const QString& reason)
{
    return kpFormat(QStringLiteral("Could not record the archive: %@"), reason);
}

// Only the first version decides; a null clip or one without versions counts as not a sequence.
bool kxClipIsSequence(const KXVideoClipRef& clip)
{
    if (!clip)
        return false;
    const QList<KXVersionRef> versions = clip->videoVersions();
    return !versions.isEmpty() && versions.first()->isSequence();
}
} // namespace

KXArchiveJobOperation::KXArchiveJobOperation(const KXActivityJob& job)
    : KXTapeJobOperation(job, KXToolStatusTranslation::Row::Archive)
{
}

// Returns false, with nothing queued, when the task is null or not an archive task.
bool KXArchiveJobOperation::startTapeTask(const KXActivityTaskRef& task)
{
    const KXArchiveTaskRef archiveTask = std::dynamic_pointer_cast<KXArchiveTask>(task);
    if (!archiveTask)
        return false;
    startArchiveTask(archiveTask);
    return true;
}

// Yields an empty list for another kind of task or one without a tape set; otherwise the
// identifiers keep the order of orderedAvailableTapes.
QStringList KXArchiveJobOperation::tapeIdentifiersOfTask(const KXActivityTaskRef& task) const
{
    QStringList identifiers;
    if (const KXArchiveTaskRef archiveTask = std::dynamic_pointer_cast<KXArchiveTask>(task))
        if (const KXTapeSetRef tapeSet = archiveTask->tapeSet())
            for (const KXTapeRef& tape : tapeSet->orderedAvailableTapes())
                identifiers.append(tape->identifier());
    return identifiers;
}

void KXArchiveJobOperation::startArchiveTask(const KXArchiveTaskRef& task)
{
    QVariantMap properties{{QStringLiteral("tapeIdentifiers"), tapeIdentifiersOfTask(task)}};
    // Without a source resource both source keys stay absent, whereas a resource of unknown size
    // still sends a sourceFileSize of 0.
    if (const KXVideoResourceRef resource = task->sourceResource()) {
        properties.insert(QStringLiteral("sourceIdentifier"), resource->absoluteIdentifier());
        properties.insert(QStringLiteral("sourceFileSize"), resource->fileSize().value_or(0));
    }
    queueRun(task, KXKvnTapeArchiveTaskType, properties);
}

// An empty string means the archive was recorded; any other result is the failure text. Failures
// return early, so none of them reaches the commit.
QString KXArchiveJobOperation::handleFinishedArchiveTaskWithUUID(const QString& uuid, const QVariantMap& statusInfo)
{
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context)
        return kxArchiveRecordingFailure(QStringLiteral("the library is not available"));
    // Declared after the background context, so the scope is destroyed before it on every return
    // path.
    KXJobsModelAccess::TransactionScope scope(context, className());
    const KXArchiveTaskRef task = XMManagedObjectContext::archiveTaskWithUID(context, uuid);
    if (!task)
        return kxArchiveRecordingFailure(kpFormat(QStringLiteral("no archive task %@"), uuid));
    const KXArchiveBruInfo bruInfo = statusInfo.value(KXTaskStatusInfoBruInfoKey).value<KXArchiveBruInfo>();
    const KXArchiveSliceEvents events = statusInfo.value(KXTaskStatusInfoSliceEventsKey).value<KXArchiveSliceEvents>();
    const QString bruDescription = kpFormat(QStringLiteral("{identifier: %@, label: %@}"), bruInfo.identifier, bruInfo.label);
    // A missing identifier or label is logged but does not end the recording, unlike the failures
    // that return below.
    if (bruInfo.identifier.isEmpty())
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("archive id not provided by bruInfo: %@"), bruDescription));
    const KXArchiveRef archive = XMManagedObjectContext::insertNewArchiveWithIdentifier(context, bruInfo.identifier);
    if (bruInfo.label.isEmpty())
        KU_LOG_ERROR(KXJobsModuleName,
                     kpFormat(QStringLiteral("archive label not provided by bruInfo: %@"), bruDescription));
    archive->setLabel(bruInfo.label);
    archive->setRelativePath(statusInfo.value(KXTaskStatusInfoRelativeDestinationPathKey).toString());

    // The events open and close slices in turn; a closing event names the tape of the open slice.
    QList<KXArchiveSliceRef> slices;
    bool sliceOpen = false;
    // For example, Start on tape A at block 100, Pause at 500, Resume on tape B at 0 and a closing
    // event at 200 give slice 0 with blocks 100 to 499 on A and slice 1 with blocks 0 to 199 on B,
    // and A is marked full.
    for (const KXArchiveSliceEvent& event : events) {
        if (event.eventType == KXArchiveSliceEvent::Start || event.eventType == KXArchiveSliceEvent::Resume) {
            if (sliceOpen)
                return kxArchiveRecordingFailure(QStringLiteral("a slice event opens a slice while another is open"));
            const KXTapeRef tape = XMManagedObjectContext::tapeWithIdentifier(context, event.tapeIdentifier);
            if (!tape)
                return kxArchiveRecordingFailure(kpFormat(QStringLiteral("no tape %@"), event.tapeIdentifier));
            const KXArchiveSliceRef slice = XMManagedObjectContext::insertNewArchiveSlice(context);
            slice->setStartingBlock(qint64(event.blockNumber));
            slice->setTape(tape);
            // The size is read before the append, so indexes start at 0 and follow event order.
            slice->setIndex(slices.size());
            slices.append(slice);
            sliceOpen = true;
            continue;
        }
        if (!sliceOpen)
            return kxArchiveRecordingFailure(QStringLiteral("a slice event closes no open slice"));
        const KXArchiveSliceRef& last = slices.last();
        if (event.tapeIdentifier != last->tape()->identifier())
            return kxArchiveRecordingFailure(QStringLiteral(
                "The slice event tape identifier does not match the tape identifier of the previous event"));
        // The closing event's block is the first one past the slice, so the slice's length is the
        // ending block minus the starting block.
        last->setEndingBlockExclusive(qint64(event.blockNumber));
        // Of the closing events, only Pause marks the tape full; another one closes the slice and
        // leaves that flag alone.
        if (event.eventType == KXArchiveSliceEvent::Pause)
            last->tape()->setIsFull(true);
        sliceOpen = false;
    }
    if (sliceOpen)
        return kxArchiveRecordingFailure(QStringLiteral("the archive's last slice was never closed"));
    archive->setParts(slices);

    const KXVideoResourceRef source = task->sourceResource();
    // A missing source and an owner that is not a clip both leave this null and share the failure
    // below.
    const KXVideoClipRef clip = source ? std::dynamic_pointer_cast<KXVideoClip>(source->owner()) : nullptr;
    if (!clip)
        return kxArchiveRecordingFailure(QStringLiteral("the archived resource belongs to no clip"));
    if (!XMManagedObjectContext::insertNewResourceWithArchive(context, archive, kxClipIsSequence(clip), clip))
        return kxArchiveRecordingFailure(QStringLiteral("the clip's archive resource could not be made"));
    scope.commit();
    return QString();
}
