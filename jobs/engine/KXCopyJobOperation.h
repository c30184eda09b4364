#pragma once

#include "jobs/common/KXCopyItem.h"
#include "jobs/engine/KXCopyBundle.h"
#include "jobs/engine/KXJobOperation.h"
#include "model/KXModelForward.h"
#include "platform/core/KPOperation.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class KDManagedObjectContext;
class KPError;
class KPOperationQueue;
class KXGeneralCopyOptions;

// One piece of work on an operation queue (the copy jobs' status handling, labels and folders).
class KXCopyJobBlockOperation : public KPOperation
{
public:
    explicit KXCopyJobBlockOperation(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

// The job operation of a copy job: one kvncopy run per copy task, whose destinations lie in copy
// bundles. Before any task starts it refuses tasks whose destination files exist (unless they
// may be overwritten) and resolves the unique folder names of the job once for all its tasks;
// each tool status becomes a task status for the work dispatcher; a run that ended well has its
// bundles detached and its labels set, and its destinations are recorded with their hashes by a
// worker context of their own (every destination queued while the last ones were saved goes in
// one transaction, so one save serves them; the main thread only merges it), whose save ends
// before the task's status is handed to the dispatcher, so that no task's final status reaches
// the library before the destinations it reports. Once every task has ended and every status
// has been handed on, handleSuccessfulJob runs on the main thread, and the dispatcher applies
// the job's last statuses at once instead of at its next tick.
//
// Unique folder names: a marker "$token%u%$" in a component is resolved once per job for every
// folder of the job where the same name is asked for (every destination of every task), to the
// first name that is free in all of them, so that one card's copies carry one name on all
// drives. The cache of chosen names is keyed by the folder (mount path and base path) and the
// whole component (prefix, token text, suffix).
//
// The lifecycle is in KXCopyJobOperation.cpp, the preparation and unique names in
// KXCopyJobUniqueNames.cpp, the library records in KXCopyJobRecords.cpp and the MHL
// post-processing in KXCopyJobMHL.cpp.
class KXCopyJobOperation : public KXJobOperation
{
    KP_OBJECT(KXCopyJobOperation)

public:
    // Marks an MHL job as waiting for post-processing (one task decides for the job).
    explicit KXCopyJobOperation(const KXActivityJob& job);
    ~KXCopyJobOperation() override;

    // The class-wide lock held while a unique name is chosen and its folder made.
    static std::recursive_mutex& taskPreparationLock();
    // The class-wide serial queue of Finder labels, folder icons and the offload's folders.
    static KPOperationQueue& labelQueue();

    // Logs the message and answers a failed, finished status ("Destination failed" for a null
    // short message).
    QVariantMap taskStatusWithErrorMessage(const QString& message, const QString& shortMessage,
                                           const QString& taskUID) const;

    // Preparation: the existing-file check, then the unique names (transaction
    // "pathUniquification"), then the job's folder restore paths.
    std::optional<QList<QVariantMap>> prepareForActivityTasks(const QList<KXActivityTaskRef>& tasks) override;
    std::optional<QVariantMap> checkExistingPathsForCopyTask(const KXCopyTaskRef& task) const;
    QStringList existingPathsForCopyTask(const KXCopyTaskRef& task) const;
    bool uniquifyResolvedDestinationPathsForCopyTask(const KXCopyTaskRef& task, KPError* error);
    bool uniquifyResolvedDestinationPath(const KXDestinationPathRef& path, const KXCopyTaskRef& task, KPError* error);
    // The component with its marker resolved, unchanged without one, null on failure.
    QString resolvedUnificationMarkerInString(const QString& component, const QString& basePath,
                                              const KXCopyTaskRef& task, const KXDestinationPathRef& destinationPath,
                                              KPError* error);
    // A last component free in the path's folder ("Card 1" beside "Card").
    static QString uniqueLastPathComponentForPath(const QString& path);
    // The item against which tokens are resolved; none in this class.
    virtual KXCopyItemRef createCopyItemForCopyTask(const KXCopyTaskRef& task) const;

    // Empties and re-creates the task's bundles and queues its tool run on the small-task queue
    // (files of at most 4,999,999 bytes while the task queue is wider than 1 and parallel copy
    // is allowed) or on the task queue.
    //
    // Hand-off of small tasks: a small task goes to the small-task queue whenever that queue has
    // a free place; while it is full, the task waits in the job, and once start() has offered
    // every task, a waiting small task also takes a free place of the task queue (one that no
    // task of the task queue's own waits for), so that the job runs as many copies at a time as
    // both queues allow whenever that many are ready. A cancel queues no waiting task.
    //
    // Tasks of the task queue beyond its free places wait in the job too, until start() has
    // offered every task, and are then queued largest first: a long sequence that comes last
    // would otherwise run alone once every other copy has ended, with the other places idle.
    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) override;
    // The small-task rule above.
    virtual bool takesSmallTaskQueue(const KXCopyTaskRef& task) const;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;
    // Queues handleSuccessfulJob on the main thread first when every task has ended and one
    // of them reached its tool (not after a cancel).
    void finish() override;
    // One tool status on the progress-processing queue.
    void handleStatusInfo(const QVariantMap& statusInfo, const QString& uid, const QVariant& taskID);

    virtual QVariantMap handleSuccessfullCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                  const QVariant& taskID);
    std::optional<QVariantMap> handleSuccessfullFileCopyTask(const KXCopyTaskRef& task, const QVariantMap& statusInfo);
    QVariantMap handleSuccessfullSequenceCopyTask(const KXCopyTaskRef& task, const QVariantMap& statusInfo);
    std::optional<QVariantMap> handleSuccessfullyCopiedPath(const QString& path, const KXCopyTaskRef& task,
                                                            bool isSequence, const QVariantMap& statusInfo);
    void handleFailedCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo, const QVariant& taskID);

    // Main thread only ("Not on the main thread" elsewhere). An MHL job without skipped
    // verification is handed to doMHLPostProcessingForJob; with skipped verification its wait
    // flag is cleared at once; other jobs end here.
    virtual void handleSuccessfulJob();
    // MHL post-processing (KXCopyJobMHL.cpp). Starts one mhl run per MHL folder of the job's
    // destinations, each listing the copies that succeeded there, side by side on threads of
    // their own, and returns at once. Once the last run has ended, each task without a failure of
    // its own whose copies a failed run listed is re-sent as failed (222, naming the folders and
    // what went wrong there), and only then is the wait flag cleared and the job updated, on the
    // main thread, once.
    virtual void doMHLPostProcessingForJob(const KXActivityJobRef& job);
    // Each MHL folder of the job's destinations with its input lines ("MD5(%@)= %@"): every file
    // the job's runs copied under that folder (their own final paths and MD5 lists, never the
    // owner's hash infos), tasks in job order, frames in frame order.
    QHash<QString, QStringList> createHashesInNestedSyntaxForJob(const KXActivityJobRef& job) const;
    // The same, with the UIDs of the tasks whose copies each folder's lines list.
    QHash<QString, QStringList> createHashesInNestedSyntaxForJob(const KXActivityJobRef& job,
                                                                 QHash<QString, QSet<QString>>* tasksOfFolders) const;
    // The common folder of what the job copied for that destination (or, with
    // "$sourceFolderStructure$", of its folder restore paths) on its volume; the volume's mount
    // path when the paths share no folder.
    QString mhlFilePathForDestinationPath(const KXDestinationPathRef& destinationPath) const;
    // What one task's run left at one destination: the final path (a sequence's identifier), its
    // files in frame order and the run's MD5 list.
    struct CopiedDestination
    {
        QString finalPath;
        QStringList filePaths;
        QStringList md5Hashes;
    };
    QList<CopiedDestination> copiedDestinationsOfTask(const QString& uid) const;
    // Hands the last status of each task that has no failure of its own to the dispatcher again
    // as failed with the MHL error (222): exit code 222, "Error creating the MHL file (222)"
    // followed by the task's failed folders and their causes, "MHL error". Given folders, only
    // the tasks they name; none, every such task. Answers how many.
    qsizetype resendStatusesAsMHLFailure(const QHash<QString, QStringList>& failedFoldersOfTasks = {});
    // Main thread only: clears the job's "waiting for post-processing" flag and has the
    // dispatcher update the job, which may then end.
    static void endWaitForPostprocessing(const KPManagedObjectID& jobID, KXWorkDispatcher& dispatcher);
    // Main thread only: records one destination of a task as a new resource of the source's
    // owner. The owner's hash infos are replaced only when the run reported at least one MD5
    // and SHA-1 pair (pairs up to the shorter list); an empty list leaves them untouched.
    static void addResourceWithID(const QVariant& resourceID, const QString& destinationPath, bool isSequence,
                                  const KPManagedObjectID& taskID, const QStringList& md5Hashes,
                                  const QStringList& sha1Hashes);
    // The same record in a context that the calling thread may use (the destination recorder's
    // background context), in one transaction of it; null when made, else why it was not.
    static QString addResourceInContext(KDManagedObjectContext* context, const QVariant& resourceID,
                                     const QString& destinationPath, bool isSequence, const KPManagedObjectID& taskID,
                                     const QStringList& md5Hashes, const QStringList& sha1Hashes);

    void generateFinderLabelColorsForCopyTask(const KXCopyTaskRef& task, const QString& path) const;
    void generateReelFolderIconsForCopyTask(const KXCopyTaskRef& task, const QString& folderPath) const;

    // The thumbnails' poster of a version (none until that subsystem exists) and the writer of a
    // folder icon from a poster and a caption.
    using PosterHook = std::function<std::optional<QByteArray>(const KXVersionRef& version)>;
    using FolderIconWriter = std::function<void(const QByteArray& poster, const QString& caption, const QString& folder)>;
    static void setPosterHook(PosterHook hook, FolderIconWriter writer);

    static QString copyBundleNameForCopyTask(const KXCopyTaskRef& task);
    static QString copyBundlePathForTask(const KXCopyTaskRef& task, const KXDestinationPathRef& resolvedDestinationPath);
    static QString relativePathForResolvedDestinationPath(const KXDestinationPathRef& resolvedDestinationPath);
    static QString basePathForResolvedDestinationPath(const KXDestinationPathRef& resolvedDestinationPath);
    // The tool's destinations: each bundle path joined with the file name.
    static QStringList pathsForTask(const KXCopyTaskRef& task);
    static QList<KXCopyBundleRef> copyBundlesForCopyTask(const KXCopyTaskRef& task);
    static bool createCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error);
    static bool removeCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error);
    KXTaskRef executableTaskForCopyTask(const KXCopyTaskRef& task) const;
    static std::shared_ptr<KXGeneralCopyOptions> copyOptionsOfTask(const KXCopyTaskRef& task);

    // The last status sent from a tool status for each task, in the order the tasks first
    // reported.
    QList<QVariantMap> finishedOperationsTaskInfos() const;
    QHash<QString, QString> resolvedUnificationStrings() const;

protected:
    void activityTasksStarted() override;
    void taskOperationsWillStop() override;
    // Returns once every status held back for its destination records has been handed on.
    void waitUntilTaskStatusesHandedOn() override;

private:
    // Queues waiting small tasks where a place is free (see startActivityTask); mHandOffLock held.
    void handOffWaitingSmallTasksLocked();
    // A task operation reported its tool's end: its place is free for a waiting small task.
    void noteTaskOperationEnded(const KXLocalTaskOperation* operation);

    // The job-wide choice of unique names before the per-path resolution (see the class note).
    void reserveUniqueNames(const QList<KXCopyTaskRef>& tasks, const QList<KXDestinationPathRef>& restorePaths,
                            const KXCopyTaskRef& restoreTask);

    void recordCopiedDestination(const QString& uid, const QString& finalPath, bool isSequence,
                                 const QStringList& md5Hashes);
    // The job ends once every child has ended and no status waits for its records.
    void finishWhenEveryStatusIsHandedOn();
    // A task's status failed because its copies' records are not in the library ("Library
    // error"), kept as the task's last status.
    QVariantMap statusWithRecordFailure(const QVariantMap& status, const QString& failure);
    void endMHLPostProcessing(const QHash<QString, QStringList>& failedFoldersOfTasks);

    mutable std::mutex mInfosLock;
    QList<QVariantMap> mFinishedOperationsTaskInfos; // guarded by mInfosLock
    QHash<QString, qsizetype> mFinishedOperationsTaskInfoIndexes; // uid -> index, guarded by mInfosLock
    QHash<QString, QList<CopiedDestination>> mCopiedDestinations; // guarded by mInfosLock
    QHash<QString, QString> mResolvedUnificationStrings; // the preparing thread only
    std::mutex mHandOffLock;
    QList<KXLocalTaskOperationRef> mWaitingSmallTasks; // guarded by mHandOffLock
    QList<std::pair<qint64, KXLocalTaskOperationRef>> mWaitingTasks; // bytes and run; guarded by mHandOffLock
    // Queued task operations whose tools have not ended: true for the small-task queue.
    QHash<const KXLocalTaskOperation*, bool> mQueuedTaskOperations; // guarded by mHandOffLock
    qint64 mSmallTaskQueueRuns = 0; // guarded by mHandOffLock
    qint64 mTaskQueueRuns = 0; // guarded by mHandOffLock
    bool mLendsTaskQueue = false; // every task offered; guarded by mHandOffLock
    bool mHandOffStopped = false; // cancelled; guarded by mHandOffLock
    std::mutex mRecordingStatusesLock;
    std::condition_variable mRecordingStatusesDone;
    qint64 mRecordingStatuses = 0; // statuses waiting for their records; guarded by mRecordingStatusesLock
    qint64 mStatusesInHand = 0; // statuses being handled or waiting; guarded by mRecordingStatusesLock
    std::atomic<bool> mToolRunEnded{false};
    std::atomic<bool> mJobEndQueued{false};
};

using KXCopyJobOperationRef = std::shared_ptr<KXCopyJobOperation>;
