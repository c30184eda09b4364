// The MHL post-processing of copy jobs: KXCopyJobOperation's MHL folders, input lines and mhl runs.
#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringUnique.h"
#include "jobs/engine/KVNFileToolsError.h"
#include "jobs/engine/KXJobsLog.h"
#include "jobs/engine/KXJobsModelAccess.h"
#include "jobs/engine/KXMHLFileCreateTaskController.h"
#include "jobs/engine/KXWorkDispatcher.h"
#include "logging/KULogger.h"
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
#include <sys/stat.h>
#include <thread>

namespace {
const QString kKXMHLFolderStructureToken = QStringLiteral("$sourceFolderStructure$");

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
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool kxMHLIsSymbolicLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// One mhl run, waited for on the calling thread; true when it wrote the history.
bool kxMHLRunTool(const QString& folder, const QStringList& lines)
{
    auto task = std::make_shared<KXTask>(QString(), KXMHLFileCreateTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(), QVariantMap());
    const auto controller = KXMHLFileCreateTaskController::create(task);
    controller->setHashesInNestedSytax(lines);
    controller->setMhlFilePath(folder);
    controller->launchTask();
    while (!task->statusInfo().contains(KXTaskStatusInfoTerminationDateKey)) {
        const KXTaskWrapperRef wrapper = controller->taskWrapper();
        if (wrapper && !wrapper->isTerminated())
            wrapper->runFor(100);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QVariantMap status = task->statusInfo();
    const int exitCode = status.value(KXTaskStatusInfoExitCodeKey).toInt();
    if (exitCode == 0 && !status.contains(KXTaskStatusInfoErrorKey))
        return true;
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                    kpFormat(QStringLiteral("MHL file creation in %@ failed with exit code %@"), folder,
                             QString::number(exitCode)));
    return false;
}
} // namespace

void KXCopyJobOperation::recordCopiedDestination(const QString& uid, const QString& finalPath, bool isSequence,
                                                 const QStringList& md5Hashes)
{
    CopiedDestination destination{finalPath, {finalPath}, md5Hashes};
    if (isSequence) {
        const std::shared_ptr<KUFileSequence> sequence = KUFileSequence::sequenceWithIdentifier(finalPath);
        destination.filePaths = sequence ? sequence->allFilePaths() : QStringList();
    }
    std::lock_guard lock(mInfosLock);
    mCopiedDestinations[uid].append(destination);
}

QList<KXCopyJobOperation::CopiedDestination> KXCopyJobOperation::copiedDestinationsOfTask(const QString& uid) const
{
    std::lock_guard lock(mInfosLock);
    return mCopiedDestinations.value(uid);
}

QString KXCopyJobOperation::mhlFilePathForDestinationPath(const KXDestinationPathRef& destinationPath) const
{
    if (!destinationPath)
        return QString();
    KDManagedObjectContext* context = destinationPath->managedObjectContext();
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
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            if (origin == destinationPath)
                paths.append(path);
            else if (restore->volumeInfo() == volume)
                sameTemplate.append(path);
        }
        if (paths.isEmpty())
            paths = sameTemplate;
    }
    std::optional<QString> common = KUStringUnique::commonAncestorDirectoryFromPaths(paths);
    // No folder in common: the volume's mount path.
    if (!common || common->isEmpty() || (!mount.isEmpty() && !kxMHLPathLiesIn(*common, mount) && *common != mount))
        return mount;
    while (common->size() > 1 && common->endsWith(QLatin1Char('/')))
        common->chop(1);
    return *common;
}

QHash<QString, QStringList> KXCopyJobOperation::createHashesInNestedSyntaxForJob(const KXActivityJobRef& job) const
{
    QHash<QString, QStringList> hashes;
    if (!job)
        return hashes;
    QStringList folders;
    for (const KXDestinationPathRef& destination : kxMHLJobDestinationPaths(job)) {
        const QString folder = mhlFilePathForDestinationPath(destination);
        if (folder.isEmpty() || folders.contains(folder))
            continue;
        folders.append(folder);
        hashes.insert(folder, {});
    }
    for (const KXActivityTaskRef& task : job->children()) {
        for (const CopiedDestination& copied : copiedDestinationsOfTask(task->uid())) {
            for (qsizetype i = 0; i < copied.filePaths.size(); ++i) {
                const QString& path = copied.filePaths[i];
                const QString md5 = copied.md5Hashes.value(i);
                // The deepest MHL folder holding the file lists it.
                QString owner;
                for (const QString& folder : std::as_const(folders))
                    if (kxMHLPathLiesIn(path, folder) && folder.size() > owner.size())
                        owner = folder;
                if (owner.isEmpty() || md5.isEmpty())
                    continue;
                if (kxMHLIsSymbolicLink(path)) {
                    KU_LOG_FUNCTION(1, "info", KXJobsModuleName,
                                    kpFormat(QStringLiteral("A symbolic link is not listed in the MHL file: %@"), path));
                    continue;
                }
                hashes[owner].append(kpFormat(QStringLiteral("MD5(%@)= %@"), path, md5));
            }
        }
    }
    return hashes;
}

void KXCopyJobOperation::doMHLPostProcessingForJob(const KXActivityJobRef& job)
{
    const QHash<QString, QStringList> hashes = createHashesInNestedSyntaxForJob(job);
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
        endMHLPostProcessing(false);
        return;
    }
    auto remaining = std::make_shared<std::atomic<int>>(int(runs.size()));
    auto anyFailed = std::make_shared<std::atomic<bool>>(false);
    for (const auto& [folder, lines] : runs) {
        std::thread([self, folder, lines, remaining, anyFailed] {
            if (!kxMHLRunTool(folder, lines))
                anyFailed->store(true);
            // The last run to end, and only it, ends the post-processing.
            if (remaining->fetch_sub(1) == 1)
                self->endMHLPostProcessing(anyFailed->load());
        }).detach();
    }
}

qsizetype KXCopyJobOperation::resendStatusesAsMHLFailure()
{
    const KVNCopyError error = *KVNCopyError::errorWithDomain(KVNCopyErrorDomain, 222);
    const QString text = kpFormat(QStringLiteral("%@ (%@)"), error.localizedDescription(), QString::number(222));
    const QList<QVariantMap> statuses = finishedOperationsTaskInfos();
    for (QVariantMap status : statuses) {
        status.insert(KXTaskStatusInfoExitCodeKey, 222);
        status.insert(KXActivityTaskStatusIsFailed, true);
        status.insert(KXActivityTaskStatusError, text);
        status.insert(KXActivityTaskStatusShortError, error.shortDescription());
        dispatcher().processNewStatus(status);
    }
    return statuses.size();
}

void KXCopyJobOperation::endMHLPostProcessing(bool anyRunFailed)
{
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    KPMainThread::perform([self, anyRunFailed] {
        KXWorkDispatcher& dispatcher = self->dispatcher();
        if (anyRunFailed)
            self->resendStatusesAsMHLFailure();
        // The failures are applied before the flag falls: the job never shows a success.
        dispatcher.updateTaskTimerFired();
        endWaitForPostprocessing(self->jobID(), dispatcher);
    });
}
