// The library records of copy jobs: KXCopyJobOperation's recordings of copied destinations, their
// background saves and the labels and folder icons of the copies.
#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "jobs/engine/internal/KXCopyJobRecording.h"
#include "jobs/engine/internal/KXFinderLabelColorizer.h"
#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "logging/KULogger.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXResourceOwner.h"
#include "model/KXTransfer.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUFileSequence.h"

#include <QUrl>
#include <utility>

// Finishes copy tasks whose tool run succeeded: bundles are detached, label and icon work is
// queued, and each final path becomes a library resource under the source's owner.
// handleSuccessfullCopyTaskWithUUID separates files from sequences; both reach
// handleSuccessfullyCopiedPath, which appends to the thread's kxCopyStatusRecordings or, when that
// is null, queues for the main context. kxCopyRecordDestinationsThen feeds a serial recorder that
// saves in a background context before it hands a status on. Both roads end in
// addResourceInContext. In failure texts a null string means success, and an empty status map
// means a task without failure.
void kxCopyJobAssertMainThread()
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
}

// The recordings of the tool status being handled on this thread (see handleStatusInfo).
thread_local QList<KXCopyResourceRecording>* kxCopyStatusRecordings = nullptr;

namespace {
// The recordings waiting for the main context. Threads that finish copies append here, and
// kxCopyRecordQueuedResources empties the list in one swap.
struct KXCopyResourceRecordings
{
    std::mutex mutex;
    QList<KXCopyResourceRecording> items; // guarded by mutex
};

KXCopyResourceRecordings& kxCopyResourceRecordings()
{
    // Allocated once and never deleted, so a thread that still queues a copy while the process
    // exits does not meet a destroyed mutex.
    static KXCopyResourceRecordings* recordings = new KXCopyResourceRecordings;
    return *recordings;
}

// The main context's road, kept for a copied path handled outside a tool status (the recorder
// below serves the tool statuses): every recording queued before the main thread takes them is
// made in one transaction, in the order of queueing, and the work dispatcher's batch prelude
// makes them before any status, so that no task's final status reaches the library before the
// destinations it reports.
void kxCopyQueueResourceRecording(KXCopyResourceRecording recording)
{
    KXCopyResourceRecordings& recordings = kxCopyResourceRecordings();
    bool first = false;
    {
        std::lock_guard lock(recordings.mutex);
        // Tested under the same lock as the append, so exactly one caller finds the list empty for
        // each time it is emptied. With three recordings queued before the main thread runs, only
        // the first schedules a pass, and that pass takes all three.
        first = recordings.items.isEmpty();
        recordings.items.append(std::move(recording));
    }
    if (first) {
        // Two routes lead to the same function: the dispatcher's prelude and the main thread call.
        // Whichever comes first takes the whole list, and the other finds it empty and returns.
        KXWorkDispatcher::setBatchPrelude(kxCopyRecordQueuedResources);
        KPMainThread::perform(kxCopyRecordQueuedResources);
    }
}

// The destination records of successful runs, written by a worker context of their own: the
// recorder takes every recording queued while it saved the last ones, makes them in one
// transaction of a background context (whose save waits until the main thread has merged it
// into the main context) and only then hands on the statuses that report them, in the order
// they were queued (statuses without records that queued behind them included), each with the
// reason its records are not in the library (null when they are). When the shared save fails,
// each status's records are saved on their own, so that one record that cannot be saved costs
// no other its place. The main thread merges but never saves these records.
struct KXCopyDestinationRecorder
{
    struct Item
    {
        // May be empty: such an item writes nothing and only keeps its status in its place in the
        // queue.
        QList<KXCopyResourceRecording> recordings;
        std::function<void(const QString& failure)> handOn;
    };
    std::mutex mutex;
    QList<Item> items;     // guarded by mutex
    // True from the moment a drain is queued until that drain finds no items left. While it is
    // true, appending to items is enough, because the running drain looks again before it ends.
    bool draining = false; // guarded by mutex
    KPOperationQueue* queue = nullptr;
};

KXCopyDestinationRecorder& kxCopyDestinationRecorder()
{
    static KXCopyDestinationRecorder* recorder = [] {
        auto* r = new KXCopyDestinationRecorder; // lives until the process ends
        r->queue = new KPOperationQueue();
        r->queue->setName(QStringLiteral("destinationRecords"));
        // One operation at a time keeps two drains from overlapping, which would let a later
        // status be handed on before an earlier one.
        r->queue->setMaxConcurrentOperationCount(1);
        return r;
    }();
    return *recorder;
}

// The text of a failed save: the store's own error where the save kept one.
QString kxCopySaveFailureText(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const KDSaveFailedException& failed) {
        // The first key that holds a non-null KPError wins, so naiveSaveError is preferred to
        // conflictMergeError. If neither does, or the exception is of another type, control falls
        // through to the general exception text.
        for (const char* key : {"naiveSaveError", "conflictMergeError"}) {
            const QVariant error = failed.userInfo().value(QLatin1String(key));
            if (error.canConvert<KPError>() && !error.value<KPError>().isNull())
                return error.value<KPError>().localizedDescription();
        }
    } catch (...) {
    }
    return KPOperation::exceptionText(exception);
}

// Makes the recordings in one saved transaction of a background context; null when it was
// saved, else the reason (no library, a save that failed or kept its changes), the context
// rolled back. failures gets one entry per recording: the reason that recording could not be
// made, null for the others.
QString kxCopySaveRecordingsInBackground(const QList<KXCopyResourceRecording>& recordings, QStringList* failures)
{
    // Each call opens a context of its own, so a retry after a failed save starts without the
    // objects of the failed attempt.
    KXJobsModelAccess::BackgroundContext background(QStringLiteral("KXCopyDestinationRecords"));
    KDManagedObjectContext* context = background.context();
    if (!context)
        return QStringLiteral("the library is not open");
    // A save that fails is this recorder's to report, on the tasks it concerns.
    context->setAbortOnFlushError(false);
    QString failure;
    QStringList made;
    try {
        KXJobsModelAccess::Transaction transaction(context);
        for (const KXCopyResourceRecording& item : recordings) {
            QString text;
            // Caught for each recording, so one that throws is logged and the loop goes on. Its
            // text is stored at the recording's own position, which lets the caller tell whose
            // status it belongs to.
            try {
                text = KXCopyJobOperation::addResourceInContext(context, QVariant(), item.path, item.isSequence, item.taskID,
                                                                item.md5Hashes, item.sha1Hashes);
            } catch (...) {
                text = KPOperation::exceptionText(std::current_exception());
            }
            if (!text.isNull())
                KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                                kpFormat(QStringLiteral("Recording the copy %@ failed: %@"), item.path, text));
            made.append(text);
        }
        // Ended explicitly inside the try, so an exception from the save becomes the failure text
        // below. The check for changes has to follow it: changes still present after the end mean
        // that nothing threw and yet the records were not stored.
        transaction.end();
        if (context->hasChanges())
            failure = QStringLiteral("the library kept the records unsaved");
    } catch (...) {
        failure = kxCopySaveFailureText(std::current_exception());
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("Saving the records of %@ copies failed: %@"),
                                 QString::number(recordings.size()), failure));
    }
    if (!failure.isNull())
        context->rollback();
    // Pads with null strings when an exception left the loop short, so that positions in the list
    // match those of the recordings. The early return without a context leaves the caller's list
    // untouched; the caller then has the returned reason to go by.
    made.resize(recordings.size());
    *failures = made;
    return failure;
}

// The reason some of the recordings are not in the library, null when all are.
QString kxCopyFirstFailure(const QString& saveFailure, const QStringList& failures, qsizetype from, qsizetype count)
{
    // A failed save concerns every recording in it, so it outranks the individual reasons.
    if (!saveFailure.isNull())
        return saveFailure;
    // Looks only at one item's slice of the shared list: from 2 and count 3 read the entries 2, 3
    // and 4. The test against the list's size covers a list shorter than the recordings.
    for (qsizetype r = from; r < from + count && r < failures.size(); ++r)
        if (!failures.at(r).isNull())
            return failures.at(r);
    return QString();
}

// Runs on the recorder's queue until no item is left. Each round takes all waiting items, saves
// their recordings together, works out one failure text per item and then calls every handOn in
// queue order. The lock is held only for the swap, so threads can queue more items during a save;
// the next round takes them.
void kxCopyDrainDestinationRecorder()
{
    KXCopyDestinationRecorder& recorder = kxCopyDestinationRecorder();
    for (;;) {
        QList<KXCopyDestinationRecorder::Item> items;
        {
            std::lock_guard lock(recorder.mutex);
            // The emptiness test and the clearing of draining share one lock. Otherwise an item
            // appended between the two would see draining still true, queue no drain and wait
            // until some later item started one.
            if (recorder.items.isEmpty()) {
                recorder.draining = false;
                return;
            }
            items.swap(recorder.items);
        }
        QList<KXCopyResourceRecording> recordings;
        for (const KXCopyDestinationRecorder::Item& item : items)
            recordings += item.recordings;
        // One null string per item, so items without recordings are handed on as successful even
        // when the shared save failed.
        QStringList failures(items.size());
        if (!recordings.isEmpty()) {
            QStringList made;
            const QString shared = kxCopySaveRecordingsInBackground(recordings, &made);
            qsizetype withRecords = 0;
            for (const KXCopyDestinationRecorder::Item& item : items)
                withRecords += item.recordings.isEmpty() ? 0 : 1;
            // The item's first position in the joined recordings. With items of 2, 0 and 1
            // recordings the slices start at 0 and 2; the empty item is skipped and moves nothing.
            qsizetype at = 0;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const qsizetype count = items.at(i).recordings.size();
                if (count == 0)
                    continue;
                // When the shared save failed but only one item had recordings, that save was
                // already the item's own, and repeating it would bring nothing new. With two or
                // more such items each is saved again alone; the shared attempt was rolled back,
                // so this does not record a copy twice.
                if (shared.isNull() || withRecords == 1) {
                    failures[i] = kxCopyFirstFailure(shared, made, at, count);
                } else {
                    QStringList alone;
                    const QString own = kxCopySaveRecordingsInBackground(items.at(i).recordings, &alone);
                    failures[i] = kxCopyFirstFailure(own, alone, 0, count);
                }
                at += count;
            }
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            // An exception from one handOn is logged here. Were it to leave the loop, the statuses
            // behind it would not be handed on and draining would stay true, so no later item
            // would start a drain.
            try {
                items.at(i).handOn(failures.at(i));
            } catch (...) {
                KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                                kpFormat(QStringLiteral("Handing on a copy task's status failed: %@"),
                                         KPOperation::exceptionText(std::current_exception())));
            }
        }
    }
}

} // namespace

// Queues a status behind the saving of its recordings. handOn is called from the recorder's queue,
// not by this function, and receives null on success or the reason for the failure. Pass an empty
// list for a status without records that must still keep its turn.
void kxCopyRecordDestinationsThen(QList<KXCopyResourceRecording> recordings, std::function<void(const QString& failure)> handOn)
{
    KXCopyDestinationRecorder& recorder = kxCopyDestinationRecorder();
    {
        std::lock_guard lock(recorder.mutex);
        recorder.items.append({std::move(recordings), std::move(handOn)});
        if (recorder.draining)
            return;
        // Set under the lock before the operation is queued, so a second caller arriving in
        // between does not queue another drain.
        recorder.draining = true;
    }
    recorder.queue->addOperation(std::make_shared<KXCopyJobBlockOperation>(kxCopyDrainDestinationRecorder));
}

// Used for the notification text. Without a task or a source resource it takes the last component
// of a null string instead of failing.
QString kxCopySourceFileName(const KXCopyTaskRef& task)
{
    const KXVideoResourceRef source = task ? task->sourceResource() : nullptr;
    return kpLastPathComponent(source ? source->relativePath() : QString());
}

// Finds the task by its object ID first and by its UID when the ID is missing, null, temporary or
// leads to no copy task. A temporary ID is skipped because the lookup takes permanent ones only.
// The task belongs to the given context, so that context has to outlive its use.
KXCopyTaskRef kxCopyFindTask(KDManagedObjectContext& context, const QString& uid, const QVariant& taskID)
{
    if (taskID.canConvert<KPManagedObjectID>()) {
        const KPManagedObjectID id = taskID.value<KPManagedObjectID>();
        if (!id.isNull() && !id.isTemporaryID())
            if (auto task = std::dynamic_pointer_cast<KXCopyTask>(context.existingObjectWithPermanentID(id)))
                return task;
    }
    return XMManagedObjectContext::copyTaskWithUID(&context, uid);
}

namespace {
// Guards the hook and the writer together, so a reader gets both from the same setPosterHook call.
std::mutex& kxCopyPosterHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

KXCopyJobOperation::PosterHook& kxCopyPosterHook()
{
    static KXCopyJobOperation::PosterHook hook;
    return hook;
}

KXCopyJobOperation::FolderIconWriter& kxCopyFolderIconWriter()
{
    static KXCopyJobOperation::FolderIconWriter writer;
    return writer;
}
} // namespace

void KXCopyJobOperation::setPosterHook(PosterHook hook, FolderIconWriter writer)
{
    std::lock_guard lock(kxCopyPosterHookMutex());
    kxCopyPosterHook() = std::move(hook);
    kxCopyFolderIconWriter() = std::move(writer);
}

// ---------------------------------------------------------------------------------------------
// Completion

QVariantMap KXCopyJobOperation::handleSuccessfullCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                                  const QVariant& taskID)
{
    // The task and everything reached from it belong to this context, which therefore stays in
    // scope until the answer is complete.
    KXJobsModelAccess::BackgroundContext background(className());
    if (!background.context())
        return taskStatusWithErrorMessage(QStringLiteral("The library is not available to finish the copy task"),
                                          QStringLiteral("Internal Error"), uid);
    const KXCopyTaskRef task = kxCopyFindTask(*background.context(), uid, taskID);
    if (!task)
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("Could not find copy task %@"), uid),
                                          QStringLiteral("Internal Error"), uid);
    const KXVersionRef version = task->version();
    const KXVideoResourceRef source = task->sourceResource();
    // The version decides when there is one; the source resource is asked only without it. With
    // neither, the task is handled as a single file.
    const bool sequence = version ? version->isSequence() : (source && source->isSequence());
    QVariantMap answer = sequence ? handleSuccessfullSequenceCopyTask(task, statusInfo)
                                  : handleSuccessfullFileCopyTask(task, statusInfo).value_or(QVariantMap());
    // A successful answer is an empty map, in which the missing failure flag reads as false, so
    // the notification is posted.
    if (!answer.value(KXActivityTaskStatusIsFailed).toBool())
        KXHeraldNotifier::sharedNotifier().postNotification(
            QStringLiteral("Copy subtask finished"),
            kpFormat(QStringLiteral("Successfully copied file %@"), kxCopySourceFileName(task)),
            KXHeraldNotificationNameTaskFinished, {});
    return answer;
}

// Answers nothing on success. A successful run that lists no destination files counts as a
// failure, and its message names the first resolved destination if there is one.
std::optional<QVariantMap> KXCopyJobOperation::handleSuccessfullFileCopyTask(const KXCopyTaskRef& task,
                                                                             const QVariantMap& statusInfo)
{
    const QStringList paths = statusInfo.value(KXTaskStatusInfoCopySuccesfulDestinationFilePaths).toStringList();
    if (paths.isEmpty()) {
        const QList<KXDestinationPathRef> destinations = task->resolvedDestinationPaths();
        return taskStatusWithErrorMessage(
            kpFormat(QStringLiteral("Could not finish copying files. There are no successfully finished files at "
                                    "destination %@"),
                     destinations.isEmpty() ? QString() : destinations.first()->absolutePath()),
            QStringLiteral("Failed"), task->uid());
    }
    // Stops at the first path that fails. Paths before it have already been detached and passed on
    // for recording, and this is not undone here.
    for (const QString& path : paths)
        if (std::optional<QVariantMap> failed = handleSuccessfullyCopiedPath(path, task, false, statusInfo))
            return failed;
    return std::nullopt;
}

// Groups the copied frames into sequences and handles each group as one path. Frames copied to two
// destinations, for instance, should give two groups and so two recordings, not one per frame.
QVariantMap KXCopyJobOperation::handleSuccessfullSequenceCopyTask(const KXCopyTaskRef& task, const QVariantMap& statusInfo)
{
    const QStringList paths = statusInfo.value(KXTaskStatusInfoCopySuccesfulDestinationFilePaths).toStringList();
    const QList<QStringList> groups = KUFileSequence::sequencesWithFiles(paths);
    if (groups.isEmpty())
        return taskStatusWithErrorMessage(QStringLiteral("Failed to assign sequence paths"),
                                          QStringLiteral("Internal Error"), task->uid());
    for (const QStringList& group : groups) {
        const std::shared_ptr<KUFileSequence> sequence = KUFileSequence::sequenceWithSequenceOfFiles(group);
        if (!sequence)
            return taskStatusWithErrorMessage(QStringLiteral("Failed to assign sequence paths"),
                                              QStringLiteral("Internal Error"), task->uid());
        // The identifier stands for all frames of the group, so the bundle is detached once for
        // the group and the library gets a single resource for it.
        if (std::optional<QVariantMap> failed = handleSuccessfullyCopiedPath(sequence->identifier(), task, true, statusInfo))
            return *failed;
    }
    return QVariantMap();
}

// Takes one copied path from its bundle to its final place. The order matters: the detach comes
// first, and only if it succeeds are the icon, the label and the recording queued, all of which
// refer to the path outside the bundle.
std::optional<QVariantMap> KXCopyJobOperation::handleSuccessfullyCopiedPath(const QString& path, const KXCopyTaskRef& task,
                                                                            bool isSequence, const QVariantMap& statusInfo)
{
    const QString bundlePath = KXCopyBundle::bundlePathForFilePath(path);
    if (bundlePath.isNull())
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("Failed to detach bundle: %@ with error: %@"), path,
                                                   QStringLiteral("the copied file lies in no copy bundle")),
                                          QStringLiteral("Internal Error"), task->uid());
    const KXCopyBundleRef bundle = KXCopyBundle::bundleWithPath(bundlePath);
    const QString folder = bundle->destinationPath();
    const QString relative = bundle->attachedRelativePathForFilePath(path);
    KPError error;
    if (!bundle->detachBundle(&error, copyOptionsOfTask(task)->forceOverwrite()))
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("Failed to detach bundle: %@ with error: %@"), bundlePath,
                                                   error.localizedFailureReason()),
                                          QStringLiteral("Internal Error"), task->uid());
    // The path as it stands after the detach: folder /V/Card and relative path A001.mov give
    // /V/Card/A001.mov.
    const QString finalPath = kpStringByAppendingPathComponent(folder, relative);
    generateReelFolderIconsForCopyTask(task, folder);
    generateFinderLabelColorsForCopyTask(task, finalPath);
    const KPManagedObjectID taskID = task->objectID();
    // These lists belong to the whole run, so every destination of the task is recorded with the
    // same hashes.
    const QStringList md5 = statusInfo.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList();
    const QStringList sha1 = statusInfo.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList();
    // Kept in the job's memory, apart from the library record, since the MHL lines are built from
    // the run's own paths and MD5 lists.
    recordCopiedDestination(task->uid(), finalPath, isSequence, md5);
    // A list is set while a tool status is handled on this thread; its recordings then stay with
    // that status. Without one there is no status to hold back, and the recording goes to the main
    // context.
    if (kxCopyStatusRecordings)
        kxCopyStatusRecordings->append({finalPath, isSequence, taskID, md5, sha1});
    else
        kxCopyQueueResourceRecording({finalPath, isSequence, taskID, md5, sha1});
    return std::nullopt;
}

void KXCopyJobOperation::addResourceWithID(const QVariant& resourceID, const QString& destinationPath, bool isSequence,
                                           const KPManagedObjectID& taskID, const QStringList& md5Hashes,
                                           const QStringList& sha1Hashes)
{
    kxCopyJobAssertMainThread();
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    addResourceInContext(context.get(), resourceID, destinationPath, isSequence, taskID, md5Hashes, sha1Hashes);
}

// Inserts a resource, or looks up the one named by resourceID, then stores the hashes on its owner
// and adds it to the task's destinations. Expected failures come back as text, while exceptions
// pass to the caller, so a caller that handles several recordings has to catch them for each one.
QString KXCopyJobOperation::addResourceInContext(KDManagedObjectContext* context, const QVariant& resourceID,
                                                 const QString& destinationPath, bool isSequence,
                                                 const KPManagedObjectID& taskID, const QStringList& md5Hashes,
                                                 const QStringList& sha1Hashes)
{
    KXJobsModelAccess::Transaction transaction(context);
    auto task = std::dynamic_pointer_cast<KXCopyTask>(context->existingObjectWithPermanentID(taskID));
    KXVideoResourceRef resource;
    // A valid resourceID that finds no video resource does not fall back to inserting one; the
    // resource stays null and is reported below. Both callers in this code that loop over
    // recordings pass an empty QVariant and so insert.
    if (task && resourceID.canConvert<KPManagedObjectID>() && !resourceID.value<KPManagedObjectID>().isNull())
        resource = std::dynamic_pointer_cast<KXVideoResource>(
            context->existingObjectWithPermanentID(resourceID.value<KPManagedObjectID>()));
    else if (task) {
        resource = XMManagedObjectContext::insertNewResourceWithPath(context, destinationPath, isSequence);
        if (resource) {
            const KXVideoResourceRef source = task->sourceResource();
            resource->setOwner(source ? source->owner() : nullptr);
            const KXVersionRef version = task->version();
            if (version)
                XMTransfer::transferVolumeForVideoVersion(version, nullptr, version->mediaBin());
        }
    }
    // Both branches above need the task, so a resource here implies that the task exists, and it
    // can be used below without another check.
    if (resource) {
        if (const KXResourceOwnerRef owner = resource->owner()) {
            // Replaced only by a run that reported hashes: a run that skipped verification
            // reports none and must not erase the clip's stored checksums.
            const qsizetype pairs = std::min(md5Hashes.size(), sha1Hashes.size());
            // Five MD5 and three SHA-1 hashes make three pairs, and the surplus is dropped. Five
            // MD5 and no SHA-1 make none, so the stored hashes stay.
            if (pairs > 0) {
                QList<KXHashInfoRef> infos;
                for (qsizetype i = 0; i < pairs; ++i) {
                    const KXHashInfoRef info =
                        XMManagedObjectContext::insertNewHashInfoWithMD5Hash(context, md5Hashes.at(i), sha1Hashes.at(i));
                    if (!info)
                        continue;
                    // The index is the position in the run's lists, counted from 0, not the
                    // position in infos. If no info could be made for pair 1, the others keep 0
                    // and 2.
                    if (isSequence)
                        info->setSequenceIndex(i);
                    infos.append(info);
                }
                KXJobsModelAccess::replaceHashInfos(context, owner, infos);
            }
            task->addDestinationVideoResourcesObject(resource);
        }
    }
    // Tested from cause to consequence: a missing task also means no resource, so asking for the
    // resource first would report the wrong reason.
    QString failure;
    if (!task)
        failure = QStringLiteral("the copy task is not in the library");
    else if (!resource)
        failure = kpFormat(QStringLiteral("no resource could be made for %@"), destinationPath);
    else if (!resource->owner())
        failure = kpFormat(QStringLiteral("the resource of %@ has no clip"), destinationPath);
    transaction.end();
    return failure;
}

// Main thread only, as addResourceWithID throws elsewhere. Takes all waiting recordings and makes
// them in the order they were queued.
void kxCopyRecordQueuedResources()
{
    QList<KXCopyResourceRecording> items;
    {
        KXCopyResourceRecordings& recordings = kxCopyResourceRecordings();
        std::lock_guard lock(recordings.mutex);
        // Swapped out so that the lock is not held during the library work. A recording queued
        // from now on finds the list empty and schedules a pass of its own.
        items.swap(recordings.items);
    }
    if (items.isEmpty())
        return;
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    KXJobsModelAccess::Transaction transaction(context.get());
    for (const KXCopyResourceRecording& item : items) {
        // One recording that fails costs no other its place in the library.
        try {
            KXCopyJobOperation::addResourceWithID(QVariant(), item.path, item.isSequence, item.taskID, item.md5Hashes,
                                                  item.sha1Hashes);
        } catch (...) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("Recording the copy %@ failed: %@"), item.path,
                                     KPOperation::exceptionText(std::current_exception())));
        }
    }
    transaction.end();
}

// Queues the colouring of one copied path when the task's options ask for it; an unset option
// counts as off.
void KXCopyJobOperation::generateFinderLabelColorsForCopyTask(const KXCopyTaskRef& task, const QString& path) const
{
    const KXVersionRef version = task->version();
    if (!version || !copyOptionsOfTask(task)->colorFinderLabels().value_or(false))
        return;
    const KXResourceOwnerRef owner = version->owner();
    const KXUserInfoRef userInfo = owner ? owner->userInfo() : nullptr;
    // Without an owner, user info or label the value is 0, and the colour for label 0 is still
    // applied instead of the path being skipped.
    const qint32 label = userInfo ? qint32(userInfo->label().value_or(0)) : 0;
    const QString url = QUrl::fromLocalFile(path).toString();
    // The block holds only a number and a string. It may run after the background context of the
    // task is gone, so it must not capture the version or the user info.
    labelQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>([label, url] {
        KXFinderLabelColorizer::setFinderLabelColorForURL(KXFinderLabelColorizer::finderLabelColorForLabelColor(label), url);
    }));
}

// Queues an icon for the destination folder, made from the version's poster and caption. Nothing
// happens if the option is off or unset, or if there is no version, hook or writer.
void KXCopyJobOperation::generateReelFolderIconsForCopyTask(const KXCopyTaskRef& task, const QString& folderPath) const
{
    if (!copyOptionsOfTask(task)->generateReelFolderIcons().value_or(false))
        return;
    const KXVersionRef version = task->version();
    // Copied under the lock and called after it is released, so a slow hook does not block
    // setPosterHook, nor does a hook that calls setPosterHook itself deadlock.
    PosterHook hook;
    FolderIconWriter writer;
    {
        std::lock_guard lock(kxCopyPosterHookMutex());
        hook = kxCopyPosterHook();
        writer = kxCopyFolderIconWriter();
    }
    if (!version || !hook || !writer)
        return;
    const std::optional<QByteArray> poster = hook(version);
    if (!poster)
        return; // a version without poster gets no icon
    // Read here, like the poster, because the version belongs to the caller's context; the queued
    // block gets plain copies that outlive it.
    const QString caption = version->caption();
    labelQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>(
        [writer, poster = *poster, caption, folderPath] { writer(poster, caption, folderPath); }));
}
