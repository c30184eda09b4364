/*
 * Restores archived clips from tape. A restore task becomes one queued tool run that carries the
 * tapes, starting blocks, file size and target folder; any other task is handed back to the tape
 * base. Once the tool has succeeded, handleSuccesfullRestoreTaskWithUUID() records the file as a
 * new resource of the archive's clip and commits only after every step has worked. Both halves
 * derive the target folder in the same way, and must keep doing so for the recorded path to match
 * the restored file.
 */
#include "jobs/engine/internal/KXRestoreJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXRestoreTask.h"
#include "model/KXTape.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QDir>

KP_REGISTER_ABSTRACT_CLASS(KXRestoreJobOperation, KXTapeJobOperation);

namespace {
// Puts the same opening before every reason, so the result is not empty and cannot be mistaken for
// the empty string that reports success.
QString kxRestoreRecordingFailure(const QString& reason)
{
    return kpFormat(QStringLiteral("Could not record the restored file: %@"), reason);
}

// Follows archive, resource and owner in turn. Null when a link is missing or when the owner is
// not a video clip.
KXVideoClipRef kxRestoreClipOfArchive(const KXArchiveRef& archive)
{
    const KXArchiveResourceRef resource = archive ? archive->resource() : nullptr;
    return resource ? std::dynamic_pointer_cast<KXVideoClip>(resource->owner()) : nullptr;
}
} // namespace

KXRestoreJobOperation::KXRestoreJobOperation(const KXActivityJob& job)
    : KXTapeJobOperation(job, KXToolStatusTranslation::Row::Restore)
{
}

// False tells startActivityTask() in the base that this is no restore, and the base then queues a
// changer reset for the task.
bool KXRestoreJobOperation::startTapeTask(const KXActivityTaskRef& task)
{
    const KXRestoreTaskRef restoreTask = std::dynamic_pointer_cast<KXRestoreTask>(task);
    if (!restoreTask)
        return false;
    startRestoreTask(restoreTask);
    return true;
}

// Serves the base's search for a changer. Slices without a tape are left out, unlike in
// startRestoreTask(), because only real identifiers can be looked up. Another kind of task, or one
// without an archive, gives an empty list.
QStringList KXRestoreJobOperation::tapeIdentifiersOfTask(const KXActivityTaskRef& task) const
{
    QStringList identifiers;
    if (const KXRestoreTaskRef restoreTask = std::dynamic_pointer_cast<KXRestoreTask>(task))
        if (const KXArchiveRef archive = restoreTask->sourceArchive())
            for (const KXArchiveSliceRef& slice : archive->sortedParts())
                if (const KXTapeRef tape = slice->tape())
                    identifiers.append(tape->identifier());
    return identifiers;
}

void KXRestoreJobOperation::startRestoreTask(const KXRestoreTaskRef& task)
{
    QVariantList blocks;
    QStringList tapes;
    qint64 size = 0;
    if (const KXArchiveRef archive = task->sourceArchive()) {
        for (const KXArchiveSliceRef& slice : archive->sortedParts()) {
            // Tapes and blocks are parallel lists: the same index in both means the same slice. A
            // slice without a tape therefore adds an empty identifier instead of being skipped. A
            // slice on "T1" at block 10 followed by one with neither gives "T1", "" and 10, 0.
            tapes.append(slice->tape() ? slice->tape()->identifier() : QString());
            blocks.append(QVariant::fromValue<qulonglong>(qulonglong(slice->startingBlock().value_or(0))));
        }
        if (const KXArchiveResourceRef resource = archive->resource())
            size = resource->fileSize().value_or(0);
        // When the archive's resource has no size, the first video resource of the clip with a
        // nonzero size is used: sizes 0, 700, 900 give 700. If none has one, the size stays 0.
        if (size == 0)
            if (const KXVideoClipRef clip = kxRestoreClipOfArchive(archive))
                for (const KXVideoResourceRef& resource : clip->videoResources())
                    if ((size = resource->fileSize().value_or(0)) != 0)
                        break;
    }
    QVariantMap properties{{QStringLiteral("tapeIdentifiers"), tapes},
                           {QStringLiteral("startingBlocks"), blocks},
                           {QStringLiteral("sourceFileSize"), size}};
    // The folder chosen: a destination chosen in the wizard carries the default naming tokens of
    // copies, which name no folder of a restore; the tool refused the path with them.
    if (const KXDestinationPathRef destination = task->destinationPath())
        properties.insert(QStringLiteral("destinationIdentifier"), destination->absolutePathWithoutDefaultWildcards());
    queueRun(task, KXKvnTapeRestoreTaskType, properties);
}

// Returns an empty string on success and otherwise the reason. Every failure returns before
// commit().
QString KXRestoreJobOperation::handleSuccesfullRestoreTaskWithUUID(const QString& uuid)
{
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context)
        return kxRestoreRecordingFailure(QStringLiteral("the library is not available"));
    KXJobsModelAccess::TransactionScope scope(context, className());
    const KXRestoreTaskRef task = XMManagedObjectContext::restoreTaskWithUID(context, uuid);
    if (!task || !task->sourceArchive() || !task->destinationPath())
        return kxRestoreRecordingFailure(kpFormat(QStringLiteral("no restore task %@ with archive and destination"), uuid));
    const KXArchiveRef archive = task->sourceArchive();
    const KXVideoClipRef clip = kxRestoreClipOfArchive(archive);
    if (!clip)
        return kxRestoreRecordingFailure(QStringLiteral("the archive belongs to no clip"));
    const QList<KXVersionRef> versions = clip->videoVersions();
    // The first version decides whether the path stands for an image sequence; a clip without
    // versions counts as a single file.
    const bool isSequence = !versions.isEmpty() && versions.first()->isSequence();
    // Uses the same folder call as startRestoreTask(), so the path lies in the folder the tool was
    // given. Folder "/restore" and relative path "day1/a.mov" give "/restore/day1/a.mov".
    const QString path =
        QDir(task->destinationPath()->absolutePathWithoutDefaultWildcards()).filePath(archive->relativePath());
    const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(context, path, isSequence);
    if (!resource)
        return kxRestoreRecordingFailure(kpFormat(QStringLiteral("no resource could be made for %@"), path));
    // The owner is set before the commit, so the resource is not committed without its clip.
    resource->setOwner(clip);
    scope.commit();
    return QString();
}
