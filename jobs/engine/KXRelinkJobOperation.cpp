/*
 * Verifies a candidate file for a resource and, when a task's check succeeds, adds the candidate
 * to the library as a new resource. Starting a task plans and starts its frame runs; tool statuses
 * come back through the delegate method and pass the frame bookkeeping, then the translation,
 * which holds the success handler as its callback. That handler reads the task in a background
 * context and passes plain values to the main thread, where the library is changed. With
 * replaceMissing set, missing resources of the verified resource's owner are detached as well.
 */
#include "jobs/engine/internal/KXRelinkJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/KXVerifyJobOperation.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "logging/KULogger.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXRelinkTask.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPVolume.h"
#include "platform/store/KPManagedObjectModel.h"
#include "utilities/files/KUFileSequence.h"
#include "utilities/files/KUStatInfo.h"

#include <QFileInfo>

KP_REGISTER_ABSTRACT_CLASS(KXRelinkJobOperation, KXJobOperation);

namespace {
const QString kKXRelinkDeletedPathsKey = QStringLiteral("deletedResourcePaths");
} // namespace

// The callback holds a bare this, so it must not run once the operation is destroyed.
KXRelinkJobOperation::KXRelinkJobOperation(const KXActivityJob& job)
    : KXJobOperation(job),
      mTranslation(KXToolStatusTranslation::Row::Relink,
                   [this](const QString& uuid, const QVariantMap& info) { handleSuccesfullVerifyTaskWithUUID(uuid, info); })
{
}

std::optional<QVariantMap> KXRelinkJobOperation::startActivityTask(const KXActivityTaskRef& task)
{
    auto relinkTask = std::dynamic_pointer_cast<KXRelinkTask>(task);
    if (!relinkTask)
        return KXVerifyJobOperation::invalidTaskStatus(task);
    const KXVideoResourceRef resource = relinkTask->verifyResource();
    const KXDestinationPathRef candidate = relinkTask->verifyPath();
    const QString candidatePath = candidate ? candidate->absolutePath() : QString();
    // A sequence is checked over all its frame files. If the path yields no sequence, the list
    // keeps the single candidate path; without a verify path that one entry is an empty string.
    QStringList paths{candidatePath};
    if (resource && resource->isSequence())
        if (const auto sequence = KUFileSequence::sequenceWithIdentifier(candidatePath))
            paths = sequence->allFilePaths();
    KXVerifyFrameRuns::Plan plan = KXVerifyJobOperation::runPlanForResource(task->uid(), resource, paths);
    // Always a verification against the stored digest: a file without one fails (105).
    plan.mode = 1;
    mFrameRuns.start(*this, plan);
    return std::nullopt;
}

void KXRelinkJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo)
{
    if (!operation)
        return;
    // The frame bookkeeping is taken in the delegate's order, the translation queued in it.
    if (const std::optional<QVariantMap> status = mFrameRuns.taskStatus(*this, operation, statusInfo))
        mTranslation.receiveStatusInfo(*this, operation, *status);
}

void KXRelinkJobOperation::handleSuccesfullVerifyTaskWithUUID(const QString& uuid, const QVariantMap&)
{
    // The context stays locked until this object goes at the end of the method, which covers the
    // reads of the task and its resource below.
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context)
        return;
    const KXRelinkTaskRef task = XMManagedObjectContext::relinkTaskWithUID(context, uuid);
    if (!task)
        return;
    const KXVideoResourceRef resource = task->verifyResource();
    const bool isSequence = resource && resource->isSequence();
    const QString path = task->verifyPath() ? task->verifyPath()->absolutePath() : QString();
    const KPManagedObjectID taskID = task->objectID();
    const bool replaceMissing = task->replaceMissing().value_or(false);
    const QString fileName = resource ? QFileInfo(resource->relativePath()).fileName() : QString();
    // Only the path, two flags and the object identifier are handed over; the main thread looks
    // the task up again in its own context. The operation is not captured, so this work does not
    // depend on its being alive.
    KPMainThread::perform([path, isSequence, taskID, replaceMissing] {
        addResourceWithPath(path, isSequence, taskID, replaceMissing);
    });
    KXHeraldNotifier::sharedNotifier().postNotification(
        QStringLiteral("Relink subtask finished"), kpFormat(QStringLiteral("Successfully relinked file %@"), fileName),
        KXHeraldNotificationNameTaskFinished, nullptr);
}

// Answers true only when the volume is mounted, no other disk is found in its place and the file
// is not there. A file on an unplugged drive does not count as missing, because a true here makes
// the caller detach the resource.
bool KXRelinkJobOperation::resourceIsMissing(const KXVideoResourceRef& resource)
{
    if (!resource || resource->isOffline())
        return false;
    const KXVolumeRef volume = resource->volume();
    const QString mount = volume ? volume->mountPath() : QString();
    if (mount.isEmpty() || !KPVolume::mountedVolumePaths().contains(mount))
        return false;
    // A mount path can be reused. If the volume's recorded identifier is "A" and the disk mounted
    // there reports "B", or its information cannot be read, the resource is not called missing. A
    // volume without a recorded identifier skips this check.
    if (!volume->diskUuid().isEmpty()) {
        KPError error;
        const std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoWithMountPath(mount, &error);
        if (!info || info->korvaneVolumeID() != volume->diskUuid())
            return false; // another disk is mounted there
    }
    return !resource->existsInFilesystem();
}

void KXRelinkJobOperation::addResourceWithPath(const QString& path, bool isSequence, const KPManagedObjectID& relinkTaskID,
                                               bool replaceMissing)
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    KXJobsModelAccess::Transaction transaction(context.get());
    // The task may have gone since the handler read it, so it is fetched again, and a null ends
    // the work before anything is inserted.
    auto task = std::dynamic_pointer_cast<KXRelinkTask>(context->existingObjectWithPermanentID(relinkTaskID));
    if (!task)
        return;
    if (const KXVideoResourceRef created = XMManagedObjectContext::insertNewResourceWithPath(context.get(), path, isSequence)) {
        created->setOwner(task->resourceOwner());
        task->setCreatedResource(created);
    }
    if (!replaceMissing)
        return;
    // Missing resources are sought under the verified resource's owner, while the new resource
    // went to the task's resourceOwner; the two need not be the same.
    const KXVideoResourceRef verified = task->verifyResource();
    const KXResourceOwnerRef owner = verified ? verified->owner() : nullptr;
    if (!owner)
        return;
    // A copy of the list, because setOwner(nullptr) below may change the owner's resources during
    // the loop.
    const QList<KXVideoResourceRef> resources = owner->videoResources();
    for (const KXVideoResourceRef& resource : resources) {
        if (!resourceIsMissing(resource))
            continue;
        // Never null here: resourceIsMissing() answers true only for a resource whose volume has a
        // mount path.
        const KXVolumeRef volume = resource->volume();
        const QString missingPath = resource->isSequence() ? resource->absoluteIdentifier() : resource->absoluteFilePath();
        const KXDestinationPathRef recorded = XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
            context.get(), volume, volume->relativePathForPath(missingPath));
        // The stored library model has no deletedResourcePaths relation yet: the path is kept
        // as a destination path of its volume, linked to the task where the model has it.
        if (recorded && task->entity() && task->entity()->relationshipNamed(kKXRelinkDeletedPathsKey))
            task->addObjectForKey(recorded, kKXRelinkDeletedPathsKey);
        // The resource loses its owner but is not deleted here.
        resource->setOwner(nullptr);
    }
}
