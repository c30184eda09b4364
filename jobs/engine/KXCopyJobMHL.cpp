// The MHL post-processing of copy jobs: KXCopyJobOperation's MHL folders, input lines and mhl runs.
#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringUnique.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "jobs/engine/tools/KXMHLFileCreateTaskController.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "logging/KULogger.h"
#include "platform/core/KPFileNames.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUFileSequence.h"

#include <QFile>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {
// A destination whose relative path holds this token is a template without one fixed folder; its
// MHL folder is worked out from the job's restore paths instead of its tasks' paths.
const QString kKXMHLFolderStructureToken = QStringLiteral("$sourceFolderStructure$");

// Other kinds of job give an empty list, which leads to no MHL folders and so to no tool runs.
QList<KXDestinationPathRef> kxMHLJobDestinationPaths(const KXActivityJobRef& job)
{
    if (auto copy = std::dynamic_pointer_cast<KXCopyJob>(job))
        return copy->destinationPaths();
    if (auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job))
        return offload->destinationPaths();
    return {};
}

QList<KXDestinationPathRef> kxMHLJobFolderRestorePaths(const KXActivityJobRef& job)
{
    if (auto copy = std::dynamic_pointer_cast<KXCopyJob>(job))
        return copy->folderRestorePaths();
    if (auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job))
        return offload->folderRestorePaths();
    return {};
}

bool kxMHLPathLiesIn(const QString& path, const QString& folder)
{
    // The closing slash keeps the test on whole components: "/V/A" holds "/V/A/x.mov" but not
    // "/V/AB/x.mov". The size test below also keeps a folder from lying in itself.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool kxMHLIsSymbolicLink(const QString& path)
{
    // lstat looks at the link itself, where stat would follow it to its target. A path that cannot
    // be examined counts as no link.
    struct stat info {};
    return ::lstat(KPFileNames::encode(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// One mhl run, waited for on the calling thread; null when it wrote the history, else what went
// wrong (the tool's own error lines where it printed any).
QString kxMHLRunTool(const QString& folder, const QStringList& lines)
{
    // The task has an empty identifier and belongs to no job; it serves here to carry the tool's
    // status back to this function.
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    const auto controller = KXMHLFileCreateTaskController::create(task);
    controller->setHashesInNestedSytax(lines);
    controller->setMhlFilePath(folder);
    controller->launchTask();
    // The termination date in the status ends the wait, not the end of the process. While the
    // process lives its wrapper is run in short turns; before it exists, or after it ended but
    // before the date is set, the thread just sleeps briefly.
    while (!task->statusInfo().contains(KXTaskStatusInfoTerminationDateKey)) {
        const KXTaskWrapperRef wrapper = controller->taskWrapper();
        if (wrapper && !wrapper->isTerminated())
            wrapper->runFor(100);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QVariantMap status = task->statusInfo();
    const int exitCode = status.value(KXTaskStatusInfoExitCodeKey).toInt();
    // Both tests are needed: a status without an exit code reads as 0, and the error entry then
    // still marks the run as failed.
    if (exitCode == 0 && !status.contains(KXTaskStatusInfoErrorKey))
        return QString();
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                    kpFormat(QStringLiteral("MHL file creation in %@ failed with exit code %@"), folder,
                             QString::number(exitCode)));
    const QString toolError = status.value(KXTaskStatusInfoLastToolError).toString();
    if (!toolError.isEmpty())
        return toolError;
    return kpFormat(QStringLiteral("mhl exited with code %@"), QString::number(exitCode));
}

// The failed MHL runs of a job: for each task, the folders whose history lists its copies and
// could not be written, with what went wrong there.
struct KXMHLRunFailures
{
    std::mutex mutex;
    QHash<QString, QStringList> foldersOfTasks; // guarded by mutex
};
} // namespace

void KXCopyJobOperation::recordCopiedDestination(const QString& uid, const QString& finalPath, bool isSequence,
                                                 const QStringList& md5Hashes)
{
    // A single file is its own list of one path, with its hash at index 0.
    CopiedDestination destination{finalPath, {finalPath}, md5Hashes};
    if (isSequence) {
        const std::shared_ptr<KUFileSequence> sequence = KUFileSequence::sequenceWithIdentifier(finalPath);
        // For a sequence the list becomes its files, paired by index with the hashes. When no
        // sequence is found the list is empty and the MHL file gets no line for it.
        destination.filePaths = sequence ? sequence->allFilePaths() : QStringList();
    }
    // Taken after the sequence has been looked up, so other threads do not wait for that work.
    std::lock_guard lock(mInfosLock);
    mCopiedDestinations[uid].append(destination);
}

QList<KXCopyJobOperation::CopiedDestination> KXCopyJobOperation::copiedDestinationsOfTask(const QString& uid) const
{
    // Returns a copy made under the lock, so the caller can walk it while other copies are still
    // being recorded.
    std::lock_guard lock(mInfosLock);
    return mCopiedDestinations.value(uid);
}

// Gathers the paths that belong to the destination and takes their deepest common folder. The
// result must lie on the destination's volume; otherwise the mount path stands in for it, which is
// empty when the volume is unknown.
QString KXCopyJobOperation::mhlFilePathForDestinationPath(const KXDestinationPathRef& destinationPath) const
{
    if (!destinationPath)
        return QString();
    KDManagedObjectContext* context = destinationPath->managedObjectContext();
    // The job is fetched from the destination's own context, so that the comparisons with
    // originPath below deal with objects of one context.
    auto job = context ? std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(jobID()))
                       : nullptr;
    const KXVolumeRef volume = destinationPath->volumeInfo();
    const QString mount = volume ? volume->mountPath() : QString();
    QStringList paths;
    if (job && !destinationPath->relativePath().contains(kKXMHLFolderStructureToken)) {
        // The files of this destination only: another destination's files, even on the same
        // volume, are no part of its history.
        QStringList all;
        for (const KXActivityTaskRef& child : job->children())
            if (auto task = std::dynamic_pointer_cast<KXCopyTask>(child))
                for (const KXDestinationPathRef& resolved : task->resolvedDestinationPaths()) {
                    all.append(resolved->absolutePath());
                    if (resolved->originPath() == destinationPath)
                        paths.append(resolved->absolutePath());
                }
        // With no path traced back to this destination, the paths of all the job's copy tasks
        // decide, and the volume check at the end limits the outcome.
        if (paths.isEmpty())
            paths = all;
    } else if (job) {
        // The restore paths made from this destination; a template shared by destinations on
        // other volumes must not pull their folders in.
        QStringList sameTemplate;
        for (const KXDestinationPathRef& restore : kxMHLJobFolderRestorePaths(job)) {
            const KXDestinationPathRef origin = restore->originPath();
            if (!origin || origin->relativePath() != destinationPath->relativePath())
                continue;
            QString path = restore->absolutePath();
            // The closing slash marks the restore path itself as a folder; the loop at the end
            // takes it off the result again.
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            if (origin == destinationPath)
                paths.append(path);
            else if (restore->volumeInfo() == volume)
                sameTemplate.append(path);
        }
        // Restore paths of equal templates on the same volume count only when none came from this
        // destination itself.
        if (paths.isEmpty())
            paths = sameTemplate;
    }
    std::optional<QString> common = KUStringUnique::commonAncestorDirectoryFromPaths(paths);
    // No folder in common: the volume's mount path.
    if (!common || common->isEmpty() || (!mount.isEmpty() && !kxMHLPathLiesIn(*common, mount) && *common != mount))
        return mount;
    // The size test keeps the root folder "/" from becoming an empty string.
    while (common->size() > 1 && common->endsWith(QLatin1Char('/')))
        common->chop(1);
    return *common;
}

QHash<QString, QStringList> KXCopyJobOperation::createHashesInNestedSyntaxForJob(const KXActivityJobRef& job) const
{
    return createHashesInNestedSyntaxForJob(job, nullptr);
}

QHash<QString, QStringList> KXCopyJobOperation::createHashesInNestedSyntaxForJob(
    const KXActivityJobRef& job, QHash<QString, QSet<QString>>* tasksOfFolders) const
{
    QHash<QString, QStringList> hashes;
    if (!job)
        return hashes;
    QStringList folders;
    for (const KXDestinationPathRef& destination : kxMHLJobDestinationPaths(job)) {
        const QString folder = mhlFilePathForDestinationPath(destination);
        // Destinations that lead to the same folder share one entry, and so one run of the tool.
        if (folder.isEmpty() || folders.contains(folder))
            continue;
        folders.append(folder);
        // The empty entry stays when no file falls to the folder, which lets the caller log that
        // nothing was copied there.
        hashes.insert(folder, {});
    }
    for (const KXActivityTaskRef& task : job->children()) {
        for (const CopiedDestination& copied : copiedDestinationsOfTask(task->uid())) {
            for (qsizetype i = 0; i < copied.filePaths.size(); ++i) {
                const QString& path = copied.filePaths[i];
                const QString md5 = copied.md5Hashes.value(i);
                // The deepest MHL folder holding the file lists it.
                QString owner;
                // With the folders "/V/A" and "/V/A/B", the file "/V/A/B/x.mov" matches both and
                // goes to the longer one, so no file is listed twice.
                for (const QString& folder : std::as_const(folders))
                    if (kxMHLPathLiesIn(path, folder) && folder.size() > owner.size())
                        owner = folder;
                // value() gives an empty string when there are fewer hashes than files; such a
                // file is left out instead of being listed without a hash.
                if (owner.isEmpty() || md5.isEmpty())
                    continue;
                if (kxMHLIsSymbolicLink(path)) {
                    KU_LOG_FUNCTION(1, "info", KXJobsModuleName,
                                    kpFormat(QStringLiteral("A symbolic link is not listed in the MHL file: %@"), path));
                    continue;
                }
                // A line reads, for example, "MD5(/V/A/x.mov)= " followed by the hash.
                hashes[owner].append(kpFormat(QStringLiteral("MD5(%@)= %@"), path, md5));
                // Remembers which tasks have files in the folder, so that a failed run there can
                // be charged to just those tasks.
                if (tasksOfFolders)
                    (*tasksOfFolders)[owner].insert(task->uid());
            }
        }
    }
    return hashes;
}

// Starts one tool run per folder, each on a thread of its own, and returns at once. The outcome
// arrives through endMHLPostProcessing, which must be reached on every path because it clears the
// job's waiting flag.
void KXCopyJobOperation::doMHLPostProcessingForJob(const KXActivityJobRef& job)
{
    QHash<QString, QSet<QString>> tasksOfFolders;
    const QHash<QString, QStringList> hashes = createHashesInNestedSyntaxForJob(job, &tasksOfFolders);
    QList<std::pair<QString, QStringList>> runs;
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) {
        if (it.value().isEmpty()) {
            KU_LOG_FUNCTION(1, "info", KXJobsModuleName,
                            kpFormat(QStringLiteral("No MHL file for %@: the job copied nothing there"), it.key()));
            continue;
        }
        runs.append({it.key(), it.value()});
    }
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    if (runs.isEmpty()) {
        endMHLPostProcessing({});
        return;
    }
    // Holds the full number before the first thread starts, so a run that ends early cannot bring
    // the count to zero while others are still to be started.
    auto remaining = std::make_shared<std::atomic<int>>(int(runs.size()));
    auto failures = std::make_shared<KXMHLRunFailures>();
    for (const auto& [folder, lines] : runs) {
        const QSet<QString> listed = tasksOfFolders.value(folder);
        // The threads are detached and nobody joins them; the captured references keep the
        // operation, the counter and the failures alive until the last one is done.
        std::thread([self, folder, lines, listed, remaining, failures] {
            const QString failure = kxMHLRunTool(folder, lines);
            if (!failure.isNull()) {
                const QString text = kpFormat(QStringLiteral("in %@: %@"), folder, failure);
                std::lock_guard lock(failures->mutex);
                // One failed folder is noted for each task with files in it, so a task copied to
                // two failing folders gets two texts.
                for (const QString& uid : listed)
                    failures->foldersOfTasks[uid].append(text);
            }
            // The last run to end, and only it, ends the post-processing.
            if (remaining->fetch_sub(1) == 1) {
                QHash<QString, QStringList> foldersOfTasks;
                {
                    std::lock_guard lock(failures->mutex);
                    foldersOfTasks = failures->foldersOfTasks;
                }
                self->endMHLPostProcessing(foldersOfTasks);
            }
        }).detach();
    }
}

// Sends the last status of each affected task again, now as failed, and returns how many were
// sent. An empty hash means that every task is affected, not none.
qsizetype KXCopyJobOperation::resendStatusesAsMHLFailure(const QHash<QString, QStringList>& foldersOfTasks)
{
    const KVNCopyError error = *KVNCopyError::errorWithDomain(KVNCopyErrorDomain, 222);
    const QString text = kpFormat(QStringLiteral("%@ (%@)"), error.localizedDescription(), QString::number(222));
    const QList<QVariantMap> statuses = finishedOperationsTaskInfos();
    qsizetype resent = 0;
    // Works on a copy, so the kept status stays as it was.
    for (QVariantMap status : statuses) {
        // A task's own failure is its cause: it stays as it was sent.
        if (status.value(KXActivityTaskStatusIsFailed).toBool())
            continue;
        const QString uid = status.value(KXActivityTaskStatusUUID).toString();
        if (!foldersOfTasks.isEmpty() && !foldersOfTasks.contains(uid))
            continue;
        QStringList folders = foldersOfTasks.value(uid);
        folders.sort(); // the runs end in any order
        status.insert(KXTaskStatusInfoExitCodeKey, 222);
        status.insert(KXActivityTaskStatusIsFailed, true);
        status.insert(KXActivityTaskStatusError,
                      folders.isEmpty() ? text : text + QLatin1Char(' ') + folders.join(QStringLiteral("; ")));
        status.insert(KXActivityTaskStatusShortError, error.shortDescription());
        dispatcher().processNewStatus(status);
        ++resent;
    }
    return resent;
}

void KXCopyJobOperation::endMHLPostProcessing(const QHash<QString, QStringList>& failedFoldersOfTasks)
{
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    KPMainThread::perform([self, failedFoldersOfTasks] {
        KXWorkDispatcher& dispatcher = self->dispatcher();
        if (!failedFoldersOfTasks.isEmpty())
            self->resendStatusesAsMHLFailure(failedFoldersOfTasks);
        // The failures are applied before the flag falls: the job never shows a success.
        dispatcher.updateTaskTimerFired();
        endWaitForPostprocessing(self->jobID(), dispatcher);
    });
}
