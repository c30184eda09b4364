#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/files/KUFileOperations.h"
#include "extensions/strings/KUStringUnique.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "jobs/engine/internal/KXFinderLabelColorizer.h"
#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "logging/KULogger.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXOffloadJob.h"
#include "model/KXResourceOwner.h"
#include "model/KXTransfer.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUFileSequence.h"
#include "wildcards/KXTokenParser.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <utility>

KP_REGISTER_ABSTRACT_CLASS(KXCopyJobOperation, KXJobOperation);

namespace {
const QString kKXCopyUniqueMarker = QStringLiteral("%u%$");
constexpr qint64 kKXCopySmallTaskMaximumSize = 4999999;
constexpr qint64 kKXCopyFileWriteNoPermissionError = 513;

void kxCopyJobAssertMainThread()
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
}

// A copied destination waiting to be recorded in the library on the main thread.
struct KXCopyResourceRecording
{
    QString path;
    bool isSequence = false;
    KPManagedObjectID taskID;
    QStringList md5Hashes;
    QStringList sha1Hashes;
};

struct KXCopyResourceRecordings
{
    std::mutex mutex;
    QList<KXCopyResourceRecording> items; // guarded by mutex
};

KXCopyResourceRecordings& kxCopyResourceRecordings()
{
    static KXCopyResourceRecordings* recordings = new KXCopyResourceRecordings;
    return *recordings;
}

void kxCopyRecordQueuedResources();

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
        first = recordings.items.isEmpty();
        recordings.items.append(std::move(recording));
    }
    if (first) {
        KXWorkDispatcher::setBatchPrelude(kxCopyRecordQueuedResources);
        KPMainThread::perform(kxCopyRecordQueuedResources);
    }
}

// The recordings of the tool status being handled on this thread (see handleStatusInfo).
thread_local QList<KXCopyResourceRecording>* kxCopyStatusRecordings = nullptr;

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
        QList<KXCopyResourceRecording> recordings;
        std::function<void(const QString& failure)> handOn;
    };
    std::mutex mutex;
    QList<Item> items; // guarded by mutex
    bool draining = false; // guarded by mutex
    KPOperationQueue* queue = nullptr;
};

KXCopyDestinationRecorder& kxCopyDestinationRecorder()
{
    static KXCopyDestinationRecorder* recorder = [] {
        auto* r = new KXCopyDestinationRecorder; // lives until the process ends
        r->queue = new KPOperationQueue();
        r->queue->setName(QStringLiteral("destinationRecords"));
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
            try {
                text = KXCopyJobOperation::addResourceInContext(context, QVariant(), item.path, item.isSequence,
                                                                item.taskID, item.md5Hashes, item.sha1Hashes);
            } catch (...) {
                text = KPOperation::exceptionText(std::current_exception());
            }
            if (!text.isNull())
                KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                                kpFormat(QStringLiteral("Recording the copy %@ failed: %@"), item.path, text));
            made.append(text);
        }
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
    made.resize(recordings.size());
    *failures = made;
    return failure;
}

// The reason some of the recordings are not in the library, null when all are.
QString kxCopyFirstFailure(const QString& saveFailure, const QStringList& failures, qsizetype from, qsizetype count)
{
    if (!saveFailure.isNull())
        return saveFailure;
    for (qsizetype r = from; r < from + count && r < failures.size(); ++r)
        if (!failures.at(r).isNull())
            return failures.at(r);
    return QString();
}

void kxCopyDrainDestinationRecorder()
{
    KXCopyDestinationRecorder& recorder = kxCopyDestinationRecorder();
    for (;;) {
        QList<KXCopyDestinationRecorder::Item> items;
        {
            std::lock_guard lock(recorder.mutex);
            if (recorder.items.isEmpty()) {
                recorder.draining = false;
                return;
            }
            items.swap(recorder.items);
        }
        QList<KXCopyResourceRecording> recordings;
        for (const KXCopyDestinationRecorder::Item& item : items)
            recordings += item.recordings;
        QStringList failures(items.size());
        if (!recordings.isEmpty()) {
            QStringList made;
            const QString shared = kxCopySaveRecordingsInBackground(recordings, &made);
            qsizetype withRecords = 0;
            for (const KXCopyDestinationRecorder::Item& item : items)
                withRecords += item.recordings.isEmpty() ? 0 : 1;
            qsizetype at = 0;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const qsizetype count = items.at(i).recordings.size();
                if (count == 0)
                    continue;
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

void kxCopyRecordDestinationsThen(QList<KXCopyResourceRecording> recordings,
                                  std::function<void(const QString& failure)> handOn)
{
    KXCopyDestinationRecorder& recorder = kxCopyDestinationRecorder();
    {
        std::lock_guard lock(recorder.mutex);
        recorder.items.append({std::move(recordings), std::move(handOn)});
        if (recorder.draining)
            return;
        recorder.draining = true;
    }
    recorder.queue->addOperation(std::make_shared<KXCopyJobBlockOperation>(kxCopyDrainDestinationRecorder));
}

// The parts of a component with a unique marker: "prefix$token%u%$suffix".
struct KXCopyUniqueMarker
{
    QString prefix;
    QString tokenText;
    QString suffix;
};

std::optional<KXCopyUniqueMarker> kxCopyUniqueMarkerInComponent(const QString& component)
{
    const qsizetype marker = component.indexOf(kKXCopyUniqueMarker);
    if (marker < 2)
        return std::nullopt;
    const qsizetype dollar = component.left(marker).indexOf(QLatin1Char('$'));
    if (dollar < 0)
        return std::nullopt;
    return KXCopyUniqueMarker{component.left(dollar), component.mid(dollar + 1, marker - dollar - 1),
                              component.mid(marker + kKXCopyUniqueMarker.size())};
}

// A folder creation the platform would report as "no permission to write".
bool kxCopyIsAccessDenied(const KPError& error)
{
    if (error.code() == kKXCopyFileWriteNoPermissionError)
        return true;
    return error.domain() == KPPOSIXErrorDomain &&
           (error.code() == EACCES || error.code() == EPERM || error.code() == EROFS);
}

QString kxCopyMountPath(const KXDestinationPathRef& path)
{
    const KXVolumeRef volume = path ? path->volumeInfo() : nullptr;
    return volume ? volume->mountPath() : QString();
}

// The user-information key of the destination named by a folder error of the preparation.
const QString kKXCopyDestinationErrorKey = QStringLiteral("KXCopyDestination");

// The destination a resolved path belongs to, as the user chose it: its origin's absolute path
// up to the first component that holds a token (the volume's mount path without an origin).
QString kxCopyDestinationName(const KXDestinationPathRef& path)
{
    const KXDestinationPathRef origin = path && path->originPath() ? path->originPath() : path;
    if (!origin)
        return QString();
    const QString mount = kxCopyMountPath(origin);
    QString name = mount;
    for (const QString& component : kpPathComponents(origin->relativePath())) {
        if (component.contains(QLatin1Char('$')))
            break;
        name = kpStringByAppendingPathComponent(name, component);
    }
    return name.isEmpty() ? mount : name;
}

// The error of a destination folder that could not be made: the system's code and text, the
// folder as resolved and the destination it belongs to.
KPError kxCopyFolderError(const KPError& made, const QString& folder, const KXDestinationPathRef& path)
{
    return KPError(made.domain(), made.code(),
                   {{KPLocalizedDescriptionKey, made.localizedDescription()},
                    {KPFilePathErrorKey, folder},
                    {kKXCopyDestinationErrorKey, kxCopyDestinationName(path)}});
}

QList<KXDestinationPathRef> kxCopyJobFolderRestorePaths(const KPManagedObjectRef& job)
{
    if (auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job))
        return offload->folderRestorePaths();
    if (auto copy = std::dynamic_pointer_cast<KXCopyJob>(job))
        return copy->folderRestorePaths();
    return {};
}


// The number that a unique name carries after the base name and a blank (0 for the name itself).
qint64 kxCopyUniqueNumber(const QString& unique, const QString& name)
{
    if (unique == name || !unique.startsWith(name + QLatin1Char(' ')))
        return 0;
    bool ok = false;
    const qint64 number = unique.mid(name.size() + 1).toLongLong(&ok);
    return ok ? number : 0;
}

QString kxCopyNumberedName(const QString& name, qint64 number)
{
    return number == 0 ? name : kpFormat(QStringLiteral("%@ %@"), name, QString::number(number));
}

struct KXCopyHeraldCall
{
    QString title;
    QString description;
    QString name;
};

QString kxCopySourceFileName(const KXCopyTaskRef& task)
{
    const KXVideoResourceRef source = task ? task->sourceResource() : nullptr;
    return kpLastPathComponent(source ? source->relativePath() : QString());
}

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

std::recursive_mutex& KXCopyJobOperation::taskPreparationLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex(); // "taskPreperationLock", never destroyed
    return *lock;
}

KPOperationQueue& KXCopyJobOperation::labelQueue()
{
    static KPOperationQueue* queue = [] {
        auto* q = new KPOperationQueue(); // lives until the process ends
        q->setMaxConcurrentOperationCount(1);
        return q;
    }();
    return *queue;
}

void KXCopyJobOperation::setPosterHook(PosterHook hook, FolderIconWriter writer)
{
    std::lock_guard lock(kxCopyPosterHookMutex());
    kxCopyPosterHook() = std::move(hook);
    kxCopyFolderIconWriter() = std::move(writer);
}

KXCopyJobOperation::KXCopyJobOperation(const KXActivityJob& job) : KXJobOperation(job)
{
    auto& mutableJob = const_cast<KXActivityJob&>(job);
    if (KDManagedObjectContext* context = mutableJob.managedObjectContext()) {
        KXJobsModelAccess::Transaction transaction(context);
        const QList<KXActivityTaskRef> children = mutableJob.children();
        for (const KXActivityTaskRef& child : children) {
            auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
            if (!task)
                continue;
            const KXGeneralCopyOptionsBlobRef blob = task->generalCopyOptions();
            if (blob && blob->hashModeIdentifier() == XBEnumHashModeMHL()->identifier())
                mutableJob.setWaitForPostprocessing(true);
            break; // one task decides for the job
        }
        transaction.end();
    }
    if (!allowParallelCopy())
        taskQueue().setMaxConcurrentOperationCount(1);
}

KXCopyJobOperation::~KXCopyJobOperation() = default;

void KXCopyJobOperation::endWaitForPostprocessing(const KPManagedObjectID& jobID, KXWorkDispatcher& dispatcher)
{
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    KXActivityJobRef job;
    {
        KXJobsModelAccess::Transaction transaction(context.get());
        job = std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(jobID));
        if (job)
            job->setWaitForPostprocessing(false);
    }
    if (job)
        dispatcher.updateJobAfterPostProcessing(*job);
}

QList<QVariantMap> KXCopyJobOperation::finishedOperationsTaskInfos() const
{
    std::lock_guard lock(mInfosLock);
    return mFinishedOperationsTaskInfos;
}

QHash<QString, QString> KXCopyJobOperation::resolvedUnificationStrings() const
{
    return mResolvedUnificationStrings;
}

std::shared_ptr<KXGeneralCopyOptions> KXCopyJobOperation::copyOptionsOfTask(const KXCopyTaskRef& task)
{
    return KXCopyOptionFactory::sharedFactory().generalCopyOptionsFromBlob(task ? task->generalCopyOptions() : nullptr);
}

QVariantMap KXCopyJobOperation::taskStatusWithErrorMessage(const QString& message, const QString& shortMessage,
                                                           const QString& taskUID) const
{
    KU_LOG(0, "error", KXJobsModuleName, kpFormat(QStringLiteral("%@"), message));
    return {{KXActivityTaskStatusUUID, taskUID},
            {KXActivityTaskStatusIsFailed, true},
            {KXActivityTaskStatusIsFinished, true},
            {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
            {KXActivityTaskStatusError, message},
            {KXActivityTaskStatusShortError, shortMessage.isNull() ? QStringLiteral("Destination failed") : shortMessage}};
}

KXCopyItemRef KXCopyJobOperation::createCopyItemForCopyTask(const KXCopyTaskRef&) const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bundles and the tool task

QString KXCopyJobOperation::copyBundleNameForCopyTask(const KXCopyTaskRef& task)
{
    return KXCopyBundle::bundleNameForIdentifier(task ? task->uid() : QString());
}

QString KXCopyJobOperation::relativePathForResolvedDestinationPath(const KXDestinationPathRef& path)
{
    return kpLastPathComponent(path ? path->absolutePath() : QString());
}

QString KXCopyJobOperation::basePathForResolvedDestinationPath(const KXDestinationPathRef& path)
{
    return kpStringByDeletingLastPathComponent(path ? path->absolutePath() : QString());
}

QString KXCopyJobOperation::copyBundlePathForTask(const KXCopyTaskRef& task, const KXDestinationPathRef& path)
{
    return kpStringByAppendingPathComponent(basePathForResolvedDestinationPath(path), copyBundleNameForCopyTask(task));
}

QStringList KXCopyJobOperation::pathsForTask(const KXCopyTaskRef& task)
{
    QStringList paths;
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        paths.append(kpStringByAppendingPathComponent(copyBundlePathForTask(task, path),
                                                      relativePathForResolvedDestinationPath(path)));
    return paths;
}

QList<KXCopyBundleRef> KXCopyJobOperation::copyBundlesForCopyTask(const KXCopyTaskRef& task)
{
    QStringList bundlePaths;
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        bundlePaths.append(copyBundlePathForTask(task, path));
    return KXCopyBundle::copyBundlesWithPaths(bundlePaths);
}

bool KXCopyJobOperation::createCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    for (const KXCopyBundleRef& bundle : copyBundlesForCopyTask(task))
        if (!bundle->createBundle(error))
            return false;
    return true;
}

bool KXCopyJobOperation::removeCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    for (const KXCopyBundleRef& bundle : copyBundlesForCopyTask(task))
        if (!bundle->deleteBundle(error))
            return false;
    return true;
}

KXTaskRef KXCopyJobOperation::executableTaskForCopyTask(const KXCopyTaskRef& task) const
{
    const KXVideoResourceRef source = task ? task->sourceResource() : nullptr;
    if (!source || task->uid().isEmpty())
        return nullptr;
    const std::shared_ptr<KXGeneralCopyOptions> options = copyOptionsOfTask(task);
    const KUEnumElementRef hashMode = options->hashMode() ? options->hashMode()->selectedElement() : nullptr;
    const QVariantMap properties{
        {QStringLiteral("sourcePath"), source->absolutePath()},
        {QStringLiteral("destinationPaths"), pathsForTask(task)},
        {QStringLiteral("sequenceFlag"), source->isSequence()},
        {QStringLiteral("preservePathLevels"), 0u},
        {QStringLiteral("forceOverwrite"), true},
        {QStringLiteral("hashMode"), hashMode ? hashMode->representedObject() : QVariant(QStringLiteral("mhl"))},
        {QStringLiteral("numberOfFiles"), source->numberOfFiles()},
        {QStringLiteral("shouldSkipVerification"), options->shouldSkipVerification().value_or(false)},
    };
    return std::make_shared<KXTask>(task->uid(), KXKvnCopyTaskType, KXTaskCreatorKorvaneJobs,
                                    QDateTime::currentDateTime(), properties);
}

std::optional<QVariantMap> KXCopyJobOperation::startActivityTask(const KXActivityTaskRef& activityTask)
{
    auto task = std::dynamic_pointer_cast<KXCopyTask>(activityTask);
    const QString uid = activityTask ? activityTask->uid() : QString();
    if (!task)
        return taskStatusWithErrorMessage(QStringLiteral("Could not create executable for copy task"),
                                          QStringLiteral("Internal error"), uid);
    // The texts name the path the system refused and its reason.
    auto bundleFailure = [&](const QString& message, const KPError& error) {
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("%@: %@: %@"), message,
                                                   error.userInfoValue(KPFilePathErrorKey).toString(),
                                                   error.localizedDescription()),
                                          QStringLiteral("Bundle creation failed"), uid);
    };
    KPError error;
    if (!removeCopyBundlesForCopyTask(task, &error))
        return bundleFailure(QStringLiteral("Could not remove old kvncopy bundles for copy task"), error);
    if (!createCopyBundlesForCopyTask(task, &error))
        return bundleFailure(QStringLiteral("Could not create kvncopy bundles for copy task"), error);
    const KXTaskRef tool = executableTaskForCopyTask(task);
    if (!tool)
        return taskStatusWithErrorMessage(QStringLiteral("Could not create executable for copy task"),
                                          QStringLiteral("Internal error"), uid);
    auto operation = std::make_shared<KXLocalTaskOperation>(tool, asTaskDelegate(), QVariant::fromValue(task->objectID()));
    const bool small = takesSmallTaskQueue(task);
    std::lock_guard lock(mHandOffLock);
    if (mHandOffStopped)
        return std::nullopt; // the cancellation's worker reports the task as aborted
    if (small) {
        mWaitingSmallTasks.append(operation);
        handOffWaitingSmallTasksLocked();
    } else {
        ++mTaskQueueRuns;
        mQueuedTaskOperations.insert(operation.get(), false);
        taskQueue().addOperation(operation);
    }
    return std::nullopt;
}

void KXCopyJobOperation::handOffWaitingSmallTasksLocked()
{
    while (!mWaitingSmallTasks.isEmpty() && !mHandOffStopped) {
        const bool smallQueueFree = mSmallTaskQueueRuns < smallTaskQueue().maxConcurrentOperationCount();
        if (!smallQueueFree) {
            const qint64 width = taskQueue().maxConcurrentOperationCount();
            if (!mLendsTaskQueue || width < 1 || mTaskQueueRuns >= width)
                return;
        }
        const KXLocalTaskOperationRef operation = mWaitingSmallTasks.takeFirst();
        mQueuedTaskOperations.insert(operation.get(), smallQueueFree);
        if (smallQueueFree) {
            ++mSmallTaskQueueRuns;
            smallTaskQueue().addOperation(operation);
        } else {
            ++mTaskQueueRuns;
            taskQueue().addOperation(operation);
        }
    }
}

void KXCopyJobOperation::noteTaskOperationEnded(const KXLocalTaskOperation* operation)
{
    std::lock_guard lock(mHandOffLock);
    const auto queued = mQueuedTaskOperations.constFind(operation);
    if (queued == mQueuedTaskOperations.constEnd())
        return; // its end was noted before (the last status comes twice)
    --(queued.value() ? mSmallTaskQueueRuns : mTaskQueueRuns);
    mQueuedTaskOperations.erase(queued);
    handOffWaitingSmallTasksLocked();
}

void KXCopyJobOperation::activityTasksStarted()
{
    std::lock_guard lock(mHandOffLock);
    mLendsTaskQueue = true;
    handOffWaitingSmallTasksLocked();
}

void KXCopyJobOperation::taskOperationsWillStop()
{
    std::lock_guard lock(mHandOffLock);
    mHandOffStopped = true;
    mWaitingSmallTasks.clear();
}

bool KXCopyJobOperation::takesSmallTaskQueue(const KXCopyTaskRef& task) const
{
    const KXVideoResourceRef source = task->sourceResource();
    const qint64 size = source ? source->fileSize().value_or(0) : 0;
    return size <= kKXCopySmallTaskMaximumSize && taskQueue().maxConcurrentOperationCount() > 1 && allowParallelCopy();
}

// ---------------------------------------------------------------------------------------------
// Preparation

QStringList KXCopyJobOperation::existingPathsForCopyTask(const KXCopyTaskRef& task) const
{
    QStringList existing;
    const KXVideoResourceRef source = task->sourceResource();
    const bool sequence = source && source->isSequence();
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths()) {
        const QString absolute = path->absolutePath();
        if (absolute.isEmpty())
            continue;
        const bool exists = sequence ? KUFileManagerFileSequence::fileSequencePartExistsWithIdentifier(absolute)
                                     : KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(absolute);
        if (exists)
            existing.append(absolute);
    }
    return existing;
}

std::optional<QVariantMap> KXCopyJobOperation::checkExistingPathsForCopyTask(const KXCopyTaskRef& task) const
{
    const QStringList existing = existingPathsForCopyTask(task);
    if (existing.isEmpty() || copyOptionsOfTask(task)->forceOverwrite())
        return std::nullopt;
    const QString message = QStringLiteral("Existing file at ") + existing.join(QStringLiteral(", "));
    return taskStatusWithErrorMessage(message, QStringLiteral("File exists"), task->uid());
}

QString KXCopyJobOperation::uniqueLastPathComponentForPath(const QString& path)
{
    const QString last = kpLastPathComponent(path);
    const QString folder = kpStringByDeletingLastPathComponent(path);
    if (!KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(path) || !KUFileManagerBasics::directoryExistsAtPath(folder))
        return last;
    return KUStringUnique::uniqueStringWithRivals(last, KUFileManagerVDF::directoryContentsAtPathVDF(folder));
}

namespace {
// The name a marker asks for: prefix, the token's value for the copy item (its placeholder when
// it has none), suffix.
QString kxCopyNameForMarker(const KXCopyUniqueMarker& marker, const KXCopyItemRef& item)
{
    KXTokenParser& parser = KXTokenParser::sharedParser();
    const KXTokenRef token = parser.tokenForString(marker.tokenText);
    QString value;
    if (token) {
        value = parser.resolvedStringForToken(token, item);
        if (value.isNull())
            value = parser.nullPlaceholderForToken(token);
    } else {
        value = QStringLiteral("_NONE_");
    }
    return marker.prefix + value + marker.suffix;
}
} // namespace

QString KXCopyJobOperation::resolvedUnificationMarkerInString(const QString& component, const QString& basePath,
                                                              const KXCopyTaskRef& task,
                                                              const KXDestinationPathRef& destinationPath,
                                                              KPError* error)
{
    const std::optional<KXCopyUniqueMarker> marker = kxCopyUniqueMarkerInComponent(component);
    if (!marker)
        return component;
    const QString mount = kxCopyMountPath(destinationPath);
    const QString folder = kpStringByAppendingPathComponent(mount, basePath);
    const QString key = kpStringByAppendingPathComponent(folder, component);
    if (const auto cached = mResolvedUnificationStrings.constFind(key); cached != mResolvedUnificationStrings.constEnd())
        return cached.value();
    std::lock_guard lock(taskPreparationLock());
    const QString name = kxCopyNameForMarker(*marker, createCopyItemForCopyTask(task));
    const QString unique = uniqueLastPathComponentForPath(kpStringByAppendingPathComponent(folder, name));
    const QString target = kpStringByAppendingPathComponent(folder, unique);
    KPError made;
    if (!KUFileOperations::createDirectory(target, true, &made) && !KUFileManagerBasics::directoryExistsAtPath(target)) {
        kpSetError(error, kxCopyFolderError(made, target, destinationPath));
        return QString();
    }
    mResolvedUnificationStrings.insert(key, unique);
    return unique;
}

bool KXCopyJobOperation::uniquifyResolvedDestinationPath(const KXDestinationPathRef& path, const KXCopyTaskRef& task,
                                                         KPError* error)
{
    QString base;
    for (const QString& component : kpPathComponents(path->relativePath())) {
        const QString resolved = resolvedUnificationMarkerInString(component, base, task, path, error);
        if (resolved.isNull())
            return false;
        base = kpStringByAppendingPathComponent(base, resolved);
    }
    if (base != path->relativePath())
        path->setRelativePath(base);
    return true;
}

bool KXCopyJobOperation::uniquifyResolvedDestinationPathsForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        if (!uniquifyResolvedDestinationPath(path, task, error))
            return false;
    return true;
}

void KXCopyJobOperation::reserveUniqueNames(const QList<KXCopyTaskRef>& tasks,
                                            const QList<KXDestinationPathRef>& restorePaths,
                                            const KXCopyTaskRef& restoreTask)
{
    struct Occurrence
    {
        QString folder;
        QString key;
    };
    QList<std::pair<KXCopyTaskRef, KXDestinationPathRef>> paths;
    for (const KXCopyTaskRef& task : tasks)
        for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
            paths.append({task, path});
    for (const KXDestinationPathRef& path : restorePaths)
        paths.append({restoreTask, path});
    QHash<const KXCopyTask*, KXCopyItemRef> items;
    QSet<QString> attempted;
    // Each round settles the first unresolved marker of every path; a path with a further
    // marker below it is settled in a later round.
    for (int round = 0; round < 64; ++round) {
        QMap<QString, QList<Occurrence>> byName; // ordered, so that folders are made in a fixed order
        for (const auto& [task, path] : paths) {
            const QString mount = kxCopyMountPath(path);
            QString base;
            for (const QString& component : kpPathComponents(path->relativePath())) {
                const std::optional<KXCopyUniqueMarker> marker = kxCopyUniqueMarkerInComponent(component);
                if (!marker) {
                    base = kpStringByAppendingPathComponent(base, component);
                    continue;
                }
                const QString folder = kpStringByAppendingPathComponent(mount, base);
                const QString key = kpStringByAppendingPathComponent(folder, component);
                if (const auto cached = mResolvedUnificationStrings.constFind(key);
                    cached != mResolvedUnificationStrings.constEnd()) {
                    base = kpStringByAppendingPathComponent(base, cached.value());
                    continue;
                }
                if (!attempted.contains(key)) {
                    KXCopyItemRef& item = items[task.get()];
                    if (!item)
                        item = createCopyItemForCopyTask(task);
                    byName[kxCopyNameForMarker(*marker, item)].append({folder, key});
                }
                break;
            }
        }
        if (byName.isEmpty())
            return;
        std::lock_guard lock(taskPreparationLock());
        for (auto group = byName.cbegin(); group != byName.cend(); ++group) {
            const QString& name = group.key();
            QStringList folders;
            for (const Occurrence& occurrence : group.value()) {
                attempted.insert(occurrence.key);
                if (!folders.contains(occurrence.folder))
                    folders.append(occurrence.folder);
            }
            // The highest number any folder asks for, then up to the first name free in all.
            qint64 number = 0;
            for (const QString& folder : folders)
                number = std::max(number, kxCopyUniqueNumber(uniqueLastPathComponentForPath(
                                                                 kpStringByAppendingPathComponent(folder, name)),
                                                             name));
            auto freeEverywhere = [&](const QString& candidate) {
                for (const QString& folder : folders)
                    if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(
                            kpStringByAppendingPathComponent(folder, candidate)))
                        return false;
                return true;
            };
            while (!freeEverywhere(kxCopyNumberedName(name, number)))
                ++number;
            const QString unique = kxCopyNumberedName(name, number);
            QSet<QString> made;
            for (const QString& folder : folders) {
                // A folder that cannot be made is left to the per-path resolution, which reports it.
                if (KUFileOperations::createDirectory(kpStringByAppendingPathComponent(folder, unique), true, nullptr))
                    made.insert(folder);
            }
            for (const Occurrence& occurrence : group.value())
                if (made.contains(occurrence.folder))
                    mResolvedUnificationStrings.insert(occurrence.key, unique);
        }
    }
}

std::optional<QList<QVariantMap>> KXCopyJobOperation::prepareForActivityTasks(const QList<KXActivityTaskRef>& activityTasks)
{
    QList<QVariantMap> statuses = KXJobOperation::prepareForActivityTasks(activityTasks).value_or(QList<QVariantMap>());
    QList<KXCopyTaskRef> tasks;
    for (const KXActivityTaskRef& task : activityTasks)
        if (auto copyTask = std::dynamic_pointer_cast<KXCopyTask>(task))
            tasks.append(copyTask);
    QSet<QString> failed;
    auto refreshFailed = [&] {
        for (const QVariantMap& status : statuses)
            if (status.value(KXActivityTaskStatusIsFailed).toBool())
                failed.insert(status.value(KXActivityTaskStatusUUID).toString());
    };
    auto allFailed = [&] {
        for (const KXCopyTaskRef& task : tasks)
            if (!failed.contains(task->uid()))
                return false;
        return true;
    };
    // The texts name the folder as resolved, its destination and the system's reason.
    auto failedStatusForError = [&](const KPError& error, const QString& uid) {
        const QString folder = error.userInfoValue(KPFilePathErrorKey).toString();
        const QString destination = error.userInfoValue(kKXCopyDestinationErrorKey).toString();
        const QString reason = error.isNull() ? QString() : error.localizedDescription();
        if (kxCopyIsAccessDenied(error))
            return taskStatusWithErrorMessage(
                kpFormat(QStringLiteral("Could not create destination folder %@ on destination %@, access denied: %@"),
                         folder, destination, reason),
                QStringLiteral("Access Denied"), uid);
        QString message = QStringLiteral("Could not uniquify destination paths for copy task");
        if (!folder.isEmpty())
            message += kpFormat(QStringLiteral(": could not create folder %@ on destination %@: %@"), folder,
                                destination, reason);
        return taskStatusWithErrorMessage(message, QStringLiteral("Path uniquification failed"), uid);
    };
    refreshFailed();
    if (tasks.isEmpty())
        return statuses;

    if (!allFailed()) {
        for (const KXCopyTaskRef& task : tasks)
            if (!failed.contains(task->uid()))
                if (const std::optional<QVariantMap> status = checkExistingPathsForCopyTask(task))
                    statuses.append(*status);
        refreshFailed();
    }
    if (allFailed())
        return statuses;

    KDManagedObjectContext* context = tasks.first()->managedObjectContext();
    if (!context)
        return statuses;
    KXJobsModelAccess::Transaction transaction(context, QStringLiteral("pathUniquification"));
    KPError fetchError;
    const QList<KXDestinationPathRef> restorePaths =
        kxCopyJobFolderRestorePaths(context->existingObjectWithPermanentID(jobID(), &fetchError));
    QList<KXCopyTaskRef> pending;
    for (const KXCopyTaskRef& task : tasks)
        if (!failed.contains(task->uid()))
            pending.append(task);
    reserveUniqueNames(pending, restorePaths, tasks.first());
    for (const KXCopyTaskRef& task : pending) {
        KPError error;
        if (!uniquifyResolvedDestinationPathsForCopyTask(task, &error))
            statuses.append(failedStatusForError(error, task->uid()));
    }
    refreshFailed();
    if (!allFailed()) {
        for (const KXDestinationPathRef& restorePath : restorePaths) {
            KPError error;
            if (uniquifyResolvedDestinationPath(restorePath, tasks.first(), &error))
                continue;
            KU_LOG(0, "error", KXJobsModuleName,
                   kpFormat(QStringLiteral("Failed to uniquify restore destination path: %@ error: %@"),
                            restorePath->relativePath(), error.description()));
            for (const KXCopyTaskRef& task : tasks)
                statuses.append(failedStatusForError(error, task->uid()));
        }
    }
    transaction.end();
    return statuses;
}

// ---------------------------------------------------------------------------------------------
// Status handling

void KXCopyJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo)
{
    const QString uid = operation->taskUID();
    const QVariant taskID = operation->taskObjectID();
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    progressProcessingQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>(
        [self, statusInfo, uid, taskID] { self->handleStatusInfo(statusInfo, uid, taskID); }));
    if (statusInfo.contains(KXTaskStatusInfoTerminationDateKey))
        noteTaskOperationEnded(operation);
}

void KXCopyJobOperation::handleStatusInfo(const QVariantMap& statusInfo, const QString& uid, const QVariant& taskID)
{
    // The destinations a successful run reports, recorded before its status is handed on.
    QList<KXCopyResourceRecording> recordings;
    struct Collect
    {
        QList<KXCopyResourceRecording>* previous;
        ~Collect() { kxCopyStatusRecordings = previous; }
    } collect{kxCopyStatusRecordings};
    kxCopyStatusRecordings = &recordings;
    // Counted before the task's end is marked: the job does not end while a status is in hand.
    // Released when the status has been handed on, or when handling it failed.
    struct InHand
    {
        KXCopyJobOperation* operation;
        bool held = true;
        void release()
        {
            if (!std::exchange(held, false))
                return;
            std::lock_guard lock(operation->mRecordingStatusesLock);
            --operation->mStatusesInHand;
        }
        ~InHand() { release(); }
    } inHand{this};
    {
        std::lock_guard lock(mRecordingStatusesLock);
        ++mStatusesInHand;
    }
    QVariantMap status;
    insertProgressEntries(statusInfo, status);
    status.insert(KXActivityTaskStatusIsStarted, true);
    status.insert(KXActivityTaskStatusStartDate, QDateTime::currentDateTime());
    if (statusInfo.contains(KXTaskStatusInfoExitCodeKey)) {
        status.insert(KXActivityTaskStatusIsFinished, true);
        status.insert(KXActivityTaskStatusFinishDate, QDateTime::currentDateTime());
        const qint64 exitCode = statusInfo.value(KXTaskStatusInfoExitCodeKey).toLongLong();
        if (markChildOperationFinished(uid)) {
            mToolRunEnded.store(true);
            if (exitCode != 0) {
                status.insert(KXActivityTaskStatusIsFailed, true);
                const std::optional<KVNCopyError> error = KVNCopyError::errorWithDomain(KVNCopyErrorDomain, exitCode);
                status.insert(KXActivityTaskStatusError,
                              error ? KVNCopyRunErrorDescription(*error,
                                                                 statusInfo.value(KXTaskStatusInfoLastToolError).toString())
                                    : kpFormat(QStringLiteral("kvncopy exited with code %@"), QString::number(exitCode)));
                status.insert(KXActivityTaskStatusShortError, error ? error->shortDescription() : QStringLiteral("Failed"));
                QVariantMap failedInfo = statusInfo;
                failedInfo.insert(KXActivityTaskStatusError, status.value(KXActivityTaskStatusError));
                handleFailedCopyTaskWithUUID(uid, failedInfo, taskID);
            } else {
                const QVariantMap completion = handleSuccessfullCopyTaskWithUUID(uid, statusInfo, taskID);
                for (auto it = completion.cbegin(); it != completion.cend(); ++it)
                    status.insert(it.key(), it.value());
            }
        }
    }
    if (taskID.isValid())
        status.insert(KXActivityTaskStatusTaskID, taskID);
    status.insert(KXActivityTaskStatusUUID, uid);
    {
        // Only each task's last status is kept: the MHL failure re-sends one per task.
        std::lock_guard lock(mInfosLock);
        const auto known = mFinishedOperationsTaskInfoIndexes.constFind(uid);
        if (known != mFinishedOperationsTaskInfoIndexes.constEnd()) {
            mFinishedOperationsTaskInfos[*known] = status;
        } else {
            mFinishedOperationsTaskInfoIndexes.insert(uid, mFinishedOperationsTaskInfos.size());
            mFinishedOperationsTaskInfos.append(status);
        }
    }
    kxCopyStatusRecordings = collect.previous;
    bool holdBack = !recordings.isEmpty();
    {
        // A later status (a task's second final message, another task's progress) never
        // overtakes one held back for its records: it queues behind it.
        std::lock_guard lock(mRecordingStatusesLock);
        holdBack = holdBack || mRecordingStatuses > 0;
        if (holdBack)
            ++mRecordingStatuses;
    }
    if (!holdBack) {
        dispatcher().processNewStatus(status);
        inHand.release();
        finishWhenEveryStatusIsHandedOn();
        return;
    }
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    inHand.held = false; // the recorder's hand-on releases it
    kxCopyRecordDestinationsThen(std::move(recordings), [self, status](const QString& failure) {
        struct Release
        {
            KXCopyJobOperation& operation;
            ~Release()
            {
                {
                    std::lock_guard lock(operation.mRecordingStatusesLock);
                    --operation.mRecordingStatuses;
                    --operation.mStatusesInHand;
                }
                operation.mRecordingStatusesDone.notify_all();
            }
        };
        {
            Release release{*self};
            // A copy whose record is not in the library is no success.
            self->dispatcher().processNewStatus(failure.isNull() ? status : self->statusWithRecordFailure(status, failure));
        }
        self->finishWhenEveryStatusIsHandedOn();
    });
}

QVariantMap KXCopyJobOperation::statusWithRecordFailure(const QVariantMap& status, const QString& failure)
{
    QVariantMap failed = status;
    failed.insert(KXActivityTaskStatusIsFailed, true);
    failed.insert(KXActivityTaskStatusError,
                  kpFormat(QStringLiteral("The copies were not recorded in the library: %@"), failure));
    failed.insert(KXActivityTaskStatusShortError, QStringLiteral("Library error"));
    const QString uid = status.value(KXActivityTaskStatusUUID).toString();
    std::lock_guard lock(mInfosLock);
    if (const auto known = mFinishedOperationsTaskInfoIndexes.constFind(uid); known != mFinishedOperationsTaskInfoIndexes.constEnd())
        mFinishedOperationsTaskInfos[*known] = failed;
    return failed;
}

void KXCopyJobOperation::finishWhenEveryStatusIsHandedOn()
{
    // A child's end is marked before its status is held back or handed on, and the count is
    // read under its lock after that: of two threads ending the last ones, one sees both done.
    {
        std::lock_guard lock(mRecordingStatusesLock);
        if (mStatusesInHand > 0)
            return;
    }
    if (allChildOperationsFinished() && !finished())
        finish();
}

void KXCopyJobOperation::waitUntilTaskStatusesHandedOn()
{
    std::unique_lock lock(mRecordingStatusesLock);
    mRecordingStatusesDone.wait(lock, [this] { return mRecordingStatuses == 0; });
}

void KXCopyJobOperation::finish()
{
    if (!isCancelled()) {
        // A status still in hand (its task's end already marked) finishes the job once it has
        // been handed on: the job's end never comes before a task's completion and records.
        std::lock_guard lock(mRecordingStatusesLock);
        if (mStatusesInHand > 0)
            return;
    }
    // Once every task has ended and at least one reached its tool, whichever thread saw the last
    // one end; a job whose tasks all failed before their tools, or a cancelled one, ends here.
    if (!isCancelled() && mToolRunEnded.load() && allChildOperationsFinished() && !mJobEndQueued.exchange(true)) {
        auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
        // Every status of the job is with the dispatcher: its last ones are applied now rather
        // than at the dispatcher's next tick, a second after the last status.
        KPMainThread::perform([self] {
            self->handleSuccessfulJob();
            self->dispatcher().updateTaskTimerFired();
        });
    }
    KXJobOperation::finish();
}

void KXCopyJobOperation::handleFailedCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                      const QVariant& taskID)
{
    QString fileName;
    {
        KXJobsModelAccess::BackgroundContext background(className());
        if (background.context()) {
            const KXCopyTaskRef task = kxCopyFindTask(*background.context(), uid, taskID);
            fileName = kxCopySourceFileName(task);
            // A failed run's bundles hold partial or unverified copies that no record names; a
            // cancelled run keeps them for its restart, which empties them.
            KPError error;
            if (task && !isCancelled() && !removeCopyBundlesForCopyTask(task, &error))
                KU_LOG(0, "error", KXJobsModuleName,
                       kpFormat(QStringLiteral("Could not remove the copy bundles of the failed task %@: %@"), uid,
                                error.localizedFailureReason()));
        }
    }
    KXHeraldNotifier::sharedNotifier().postNotification(
        QStringLiteral("Copy subtask failed"), kpFormat(QStringLiteral("Failed to copy file %@"), fileName),
        KXHeraldNotificationNameTaskFailed, {});
    KU_LOG(0, "error", KXJobsModuleName,
           kpFormat(QStringLiteral("Copy Task failed: %@"), statusInfo.value(KXActivityTaskStatusError).toString()));
}

// ---------------------------------------------------------------------------------------------
// Completion

QVariantMap KXCopyJobOperation::handleSuccessfullCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                                  const QVariant& taskID)
{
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
    const bool sequence = version ? version->isSequence() : (source && source->isSequence());
    QVariantMap answer = sequence ? handleSuccessfullSequenceCopyTask(task, statusInfo)
                                  : handleSuccessfullFileCopyTask(task, statusInfo).value_or(QVariantMap());
    if (!answer.value(KXActivityTaskStatusIsFailed).toBool())
        KXHeraldNotifier::sharedNotifier().postNotification(
            QStringLiteral("Copy subtask finished"),
            kpFormat(QStringLiteral("Successfully copied file %@"), kxCopySourceFileName(task)),
            KXHeraldNotificationNameTaskFinished, {});
    return answer;
}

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
    for (const QString& path : paths)
        if (std::optional<QVariantMap> failed = handleSuccessfullyCopiedPath(path, task, false, statusInfo))
            return failed;
    return std::nullopt;
}

QVariantMap KXCopyJobOperation::handleSuccessfullSequenceCopyTask(const KXCopyTaskRef& task,
                                                                 const QVariantMap& statusInfo)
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
        if (std::optional<QVariantMap> failed =
                handleSuccessfullyCopiedPath(sequence->identifier(), task, true, statusInfo))
            return *failed;
    }
    return QVariantMap();
}

std::optional<QVariantMap> KXCopyJobOperation::handleSuccessfullyCopiedPath(const QString& path,
                                                                            const KXCopyTaskRef& task, bool isSequence,
                                                                            const QVariantMap& statusInfo)
{
    const QString bundlePath = KXCopyBundle::bundlePathForFilePath(path);
    if (bundlePath.isNull())
        return taskStatusWithErrorMessage(
            kpFormat(QStringLiteral("Failed to detach bundle: %@ with error: %@"), path,
                     QStringLiteral("the copied file lies in no copy bundle")),
            QStringLiteral("Internal Error"), task->uid());
    const KXCopyBundleRef bundle = KXCopyBundle::bundleWithPath(bundlePath);
    const QString folder = bundle->destinationPath();
    const QString relative = bundle->attachedRelativePathForFilePath(path);
    KPError error;
    if (!bundle->detachBundle(&error, copyOptionsOfTask(task)->forceOverwrite()))
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("Failed to detach bundle: %@ with error: %@"),
                                                   bundlePath, error.localizedFailureReason()),
                                          QStringLiteral("Internal Error"), task->uid());
    const QString finalPath = kpStringByAppendingPathComponent(folder, relative);
    generateReelFolderIconsForCopyTask(task, folder);
    generateFinderLabelColorsForCopyTask(task, finalPath);
    const KPManagedObjectID taskID = task->objectID();
    const QStringList md5 = statusInfo.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList();
    const QStringList sha1 = statusInfo.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList();
    recordCopiedDestination(task->uid(), finalPath, isSequence, md5);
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

QString KXCopyJobOperation::addResourceInContext(KDManagedObjectContext* context, const QVariant& resourceID,
                                                 const QString& destinationPath, bool isSequence,
                                                 const KPManagedObjectID& taskID, const QStringList& md5Hashes,
                                                 const QStringList& sha1Hashes)
{
    KXJobsModelAccess::Transaction transaction(context);
    auto task = std::dynamic_pointer_cast<KXCopyTask>(context->existingObjectWithPermanentID(taskID));
    KXVideoResourceRef resource;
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
    if (resource) {
        if (const KXResourceOwnerRef owner = resource->owner()) {
            // Replaced only by a run that reported hashes: a run that skipped verification
            // reports none and must not erase the clip's stored checksums.
            const qsizetype pairs = std::min(md5Hashes.size(), sha1Hashes.size());
            if (pairs > 0) {
                QList<KXHashInfoRef> infos;
                for (qsizetype i = 0; i < pairs; ++i) {
                    const KXHashInfoRef info =
                        XMManagedObjectContext::insertNewHashInfoWithMD5Hash(context, md5Hashes.at(i), sha1Hashes.at(i));
                    if (!info)
                        continue;
                    if (isSequence)
                        info->setSequenceIndex(i);
                    infos.append(info);
                }
                KXJobsModelAccess::replaceHashInfos(context, owner, infos);
            }
            task->addDestinationVideoResourcesObject(resource);
        }
    }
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

namespace {
void kxCopyRecordQueuedResources()
{
    QList<KXCopyResourceRecording> items;
    {
        KXCopyResourceRecordings& recordings = kxCopyResourceRecordings();
        std::lock_guard lock(recordings.mutex);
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
} // namespace

void KXCopyJobOperation::generateFinderLabelColorsForCopyTask(const KXCopyTaskRef& task, const QString& path) const
{
    const KXVersionRef version = task->version();
    if (!version || !copyOptionsOfTask(task)->colorFinderLabels().value_or(false))
        return;
    const KXResourceOwnerRef owner = version->owner();
    const KXUserInfoRef userInfo = owner ? owner->userInfo() : nullptr;
    const qint32 label = userInfo ? qint32(userInfo->label().value_or(0)) : 0;
    const QString url = QUrl::fromLocalFile(path).toString();
    labelQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>([label, url] {
        KXFinderLabelColorizer::setFinderLabelColorForURL(KXFinderLabelColorizer::finderLabelColorForLabelColor(label),
                                                          url);
    }));
}

void KXCopyJobOperation::generateReelFolderIconsForCopyTask(const KXCopyTaskRef& task, const QString& folderPath) const
{
    if (!copyOptionsOfTask(task)->generateReelFolderIcons().value_or(false))
        return;
    const KXVersionRef version = task->version();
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
    const QString caption = version->caption();
    labelQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>(
        [writer, poster = *poster, caption, folderPath] { writer(poster, caption, folderPath); }));
}

// ---------------------------------------------------------------------------------------------
// End of the job

void KXCopyJobOperation::handleSuccessfulJob()
{
    kxCopyJobAssertMainThread();
    kxCopyRecordQueuedResources();
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    auto job = std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(jobID()));
    if (!job)
        return;
    bool mhl = false;
    bool skipsVerification = false;
    for (const KXActivityTaskRef& child : job->children()) {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
        const KXGeneralCopyOptionsBlobRef blob = task ? task->generalCopyOptions() : nullptr;
        if (!blob)
            continue;
        mhl = mhl || blob->hashModeIdentifier() == XBEnumHashModeMHL()->identifier();
        skipsVerification = skipsVerification || blob->shouldSkipVerification().value_or(false);
    }
    if (mhl && skipsVerification) {
        const KPManagedObjectID id = jobID();
        KPMainThread::perform([id] { endWaitForPostprocessing(id, KXWorkDispatcher::sharedDispatcher()); });
    } else if (mhl) {
        doMHLPostProcessingForJob(job);
    }
}

