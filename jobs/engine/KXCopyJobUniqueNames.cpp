// The preparation of copy jobs: KXCopyJobOperation's existing-file check and the job-wide
// reservation of unique folder names.
#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/files/KUFileOperations.h"
#include "extensions/strings/KUStringUnique.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUFileSequence.h"
#include "wildcards/KXTokenParser.h"

#include <QMap>
#include <QSet>
#include <utility>

namespace {
// Both the search for a marker and the start of the suffix use this text, so its closing dollar
// sign is part of what gets stripped.
const QString kKXCopyUniqueMarker = QStringLiteral("%u%$");
constexpr qint64 kKXCopyFileWriteNoPermissionError = 513;

// The parts of a component with a unique marker: "prefix$token%u%$suffix".
struct KXCopyUniqueMarker
{
    QString prefix;
    // Holds neither the opening dollar sign nor the marker text, because it is handed as it stands
    // to the token parser.
    QString tokenText;
    QString suffix;
};

// Gives nullopt for a component without a complete marker; callers then keep the component
// literally. Only the first marker is split off. For "A$date%u%$B" the marker is at 6 and the
// dollar sign at 1, which gives prefix "A", token text "date" and suffix "B".
std::optional<KXCopyUniqueMarker> kxCopyUniqueMarkerInComponent(const QString& component)
{
    const qsizetype marker = component.indexOf(kKXCopyUniqueMarker);
    // A token needs a dollar sign and at least one more character ahead of the marker; this also
    // covers the -1 of a failed search.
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
    // The errno values count only within the POSIX domain, since the same numbers can mean
    // something else in another domain.
    return error.domain() == KPPOSIXErrorDomain && (error.code() == EACCES || error.code() == EPERM || error.code() == EROFS);
}

// Gives a null string for a null path or a path without a volume, so callers need no check of
// their own.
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
    // The resolved path may already have its tokens replaced; the origin still shows where the
    // user's fixed part ends. With mount "/Volumes/A" and an origin "Projects/$date$/Clips" the
    // result is "/Volumes/A/Projects".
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
    // The folder and destination travel in the user information because the status text is built
    // later, in prepareForActivityTasks, where the path itself is no longer at hand.
    return KPError(made.domain(), made.code(),
                   {{KPLocalizedDescriptionKey, made.localizedDescription()},
                    {KPFilePathErrorKey, folder},
                    {kKXCopyDestinationErrorKey, kxCopyDestinationName(path)}});
}

// A null job, or one that is neither of the two classes, gives an empty list, so the preparation
// simply has no restore paths to handle.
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
    // The blank belongs to the prefix test, so "Reel10" does not count as a numbered "Reel". For
    // "Reel 3" and the name "Reel" the rest "3" gives 3, while a rest that is not a number gives
    // 0.
    if (unique == name || !unique.startsWith(name + QLatin1Char(' ')))
        return 0;
    bool ok = false;
    const qint64 number = unique.mid(name.size() + 1).toLongLong(&ok);
    return ok ? number : 0;
}

// The inverse of kxCopyUniqueNumber: 0 stands for the plain name, so "Reel" with 0 stays "Reel"
// and with 4 becomes "Reel 4".
QString kxCopyNumberedName(const QString& name, qint64 number)
{
    return number == 0 ? name : kpFormat(QStringLiteral("%@ %@"), name, QString::number(number));
}
} // namespace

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
        // A sequence is looked up by its identifier, and one existing part is enough to report it.
        // For a single file a symbolic link at the path counts as existing too.
        const bool exists = sequence ? KUFileManagerFileSequence::fileSequencePartExistsWithIdentifier(absolute)
                                     : KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(absolute);
        if (exists)
            existing.append(absolute);
    }
    return existing;
}

// A value means that the task must not go on; nullopt means that nothing is in the way or that the
// task's options allow overwriting. The options are consulted only once a file was found, and the
// message lists every path found, not just the first.
std::optional<QVariantMap> KXCopyJobOperation::checkExistingPathsForCopyTask(const KXCopyTaskRef& task) const
{
    const QStringList existing = existingPathsForCopyTask(task);
    if (existing.isEmpty() || copyOptionsOfTask(task)->forceOverwrite())
        return std::nullopt;
    const QString message = QStringLiteral("Existing file at ") + existing.join(QStringLiteral(", "));
    return taskStatusWithErrorMessage(message, QStringLiteral("File exists"), task->uid());
}

// Only proposes a name and creates nothing. The name stays free only if the caller holds the
// preparation lock until it has made the folder, as both callers here do.
QString KXCopyJobOperation::uniqueLastPathComponentForPath(const QString& path)
{
    const QString last = kpLastPathComponent(path);
    const QString folder = kpStringByDeletingLastPathComponent(path);
    // With nothing at the path, or no folder to list rivals from, the wanted name can be used as
    // it is.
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
        // Only a null value means that the token has none; an empty but non-null value is kept and
        // adds nothing to the name.
        if (value.isNull())
            value = parser.nullPlaceholderForToken(token);
    } else {
        // Text that the parser does not know as a token still gives a usable folder name instead
        // of failing the task.
        value = QStringLiteral("_NONE_");
    }
    return marker.prefix + value + marker.suffix;
}
} // namespace

// Resolves one component and creates its folder. A component without a marker comes back
// unchanged; a null string means failure, with the error set. basePath must already be resolved,
// because it decides which folder is searched for rivals.
QString KXCopyJobOperation::resolvedUnificationMarkerInString(const QString& component, const QString& basePath,
                                                              const KXCopyTaskRef& task,
                                                              const KXDestinationPathRef& destinationPath, KPError* error)
{
    const std::optional<KXCopyUniqueMarker> marker = kxCopyUniqueMarkerInComponent(component);
    if (!marker)
        return component;
    const QString mount = kxCopyMountPath(destinationPath);
    const QString folder = kpStringByAppendingPathComponent(mount, basePath);
    // The key holds the raw component, not the token's value, so all paths with the same marker in
    // the same folder share one unique folder. Without this a second file of the job would find
    // the folder made for the first and move on to the next number.
    const QString key = kpStringByAppendingPathComponent(folder, component);
    if (const auto cached = mResolvedUnificationStrings.constFind(key); cached != mResolvedUnificationStrings.constEnd())
        return cached.value();
    // Held from the choice of the name until the folder exists, so that another preparation using
    // this lock cannot pick the same name in between.
    std::lock_guard lock(taskPreparationLock());
    const QString name = kxCopyNameForMarker(*marker, createCopyItemForCopyTask(task));
    const QString unique = uniqueLastPathComponentForPath(kpStringByAppendingPathComponent(folder, name));
    const QString target = kpStringByAppendingPathComponent(folder, unique);
    KPError made;
    // A failed creation is accepted when the directory is there nonetheless; only a missing
    // directory is an error.
    if (!KUFileOperations::createDirectory(target, true, &made) && !KUFileManagerBasics::directoryExistsAtPath(target)) {
        kpSetError(error, kxCopyFolderError(made, target, destinationPath));
        return QString();
    }
    // Stored only after success, so after a failure the next path with this key tries again.
    mResolvedUnificationStrings.insert(key, unique);
    return unique;
}

// Walks the path from the top, and each resolved component becomes part of the base for the next
// one. The path is written only after the last component succeeded, so a failure leaves it
// unchanged, although folders made on the way remain.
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

// Stops at the first path that fails; paths handled before it keep their new relative paths.
bool KXCopyJobOperation::uniquifyResolvedDestinationPathsForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        if (!uniquifyResolvedDestinationPath(path, task, error))
            return false;
    return true;
}

// Picks one number for a name across all folders that ask for it, so that copies on several
// destinations get equal folder names. It changes no path: it makes the folders and fills
// mResolvedUnificationStrings, from which uniquifyResolvedDestinationPath later takes the names.
// Restore paths resolve their tokens through restoreTask.
void KXCopyJobOperation::reserveUniqueNames(const QList<KXCopyTaskRef>& tasks,
                                            const QList<KXDestinationPathRef>& restorePaths, const KXCopyTaskRef& restoreTask)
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
    // One copy item per task, built on first need and reused for its other paths and later rounds.
    // The raw pointers stay valid because the list of paths holds the tasks.
    QHash<const KXCopyTask*, KXCopyItemRef> items;
    // Each key is tried once. A key whose folder could not be made stays out of the cache and
    // would otherwise be collected again in every round.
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
                // Settled in an earlier round or call: the walk goes on below the real folder and
                // can reach the next marker.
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
                // Whatever lies below depends on the name this marker gets, so the walk of this
                // path ends here for the round.
                break;
            }
        }
        // Nothing was collected, so every marker is either settled or lies at or below one that
        // was already tried.
        if (byName.isEmpty())
            return;
        std::lock_guard lock(taskPreparationLock());
        for (auto group = byName.cbegin(); group != byName.cend(); ++group) {
            const QString& name = group.key();
            QStringList folders;
            for (const Occurrence& occurrence : group.value()) {
                attempted.insert(occurrence.key);
                // Many tasks usually share a folder; it is listed once so that it is checked and
                // created only once per name.
                if (!folders.contains(occurrence.folder))
                    folders.append(occurrence.folder);
            }
            // The highest number any folder asks for, then up to the first name free in all.
            qint64 number = 0;
            // If one folder proposes "Reel 3" and another the plain "Reel", the start is max(3, 0)
            // = 3. Should the second folder already hold "Reel 3", the loop below moves on and
            // both get "Reel 4".
            for (const QString& folder : folders)
                number = std::max(
                    number,
                    kxCopyUniqueNumber(uniqueLastPathComponentForPath(kpStringByAppendingPathComponent(folder, name)), name));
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
            // All occurrences are stored, not just one per folder, since different raw components
            // can lead to the same name in the same folder.
            for (const Occurrence& occurrence : group.value())
                if (made.contains(occurrence.folder))
                    mResolvedUnificationStrings.insert(occurrence.key, unique);
        }
    }
}

// Runs the base preparation, the check for existing files, the reservation of names and the
// resolution of each path, in that order. Problems are returned as statuses per task, and tasks
// that failed in one stage are left out of the next. Activity tasks that are not copy tasks get
// only the base statuses.
std::optional<QList<QVariantMap>> KXCopyJobOperation::prepareForActivityTasks(const QList<KXActivityTaskRef>& activityTasks)
{
    QList<QVariantMap> statuses = KXJobOperation::prepareForActivityTasks(activityTasks).value_or(QList<QVariantMap>());
    QList<KXCopyTaskRef> tasks;
    for (const KXActivityTaskRef& task : activityTasks)
        if (auto copyTask = std::dynamic_pointer_cast<KXCopyTask>(task))
            tasks.append(copyTask);
    // Collects the uids of failed tasks from the statuses. It is a snapshot, so refreshFailed must
    // run after statuses were appended and before the next allFailed.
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
        // An error without a folder path leaves the general message standing alone.
        if (!folder.isEmpty())
            message +=
                kpFormat(QStringLiteral(": could not create folder %@ on destination %@: %@"), folder, destination, reason);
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
    // Leaves before any folder is made when no copy task can go on.
    if (allFailed())
        return statuses;

    KDManagedObjectContext* context = tasks.first()->managedObjectContext();
    if (!context)
        return statuses;
    // Covers the changes to the relative paths of tasks and restore paths; no return lies between
    // here and the matching end call.
    KXJobsModelAccess::Transaction transaction(context, QStringLiteral("pathUniquification"));
    KPError fetchError;
    const QList<KXDestinationPathRef> restorePaths =
        kxCopyJobFolderRestorePaths(context->existingObjectWithPermanentID(jobID(), &fetchError));
    // Tasks that already failed must not reserve names, or they would leave empty folders on the
    // destinations.
    QList<KXCopyTaskRef> pending;
    for (const KXCopyTaskRef& task : tasks)
        if (!failed.contains(task->uid()))
            pending.append(task);
    // Has to come before the resolution of single paths: that one numbers each folder by itself,
    // so destinations with different contents could end up with different names.
    reserveUniqueNames(pending, restorePaths, tasks.first());
    for (const KXCopyTaskRef& task : pending) {
        KPError error;
        if (!uniquifyResolvedDestinationPathsForCopyTask(task, &error))
            statuses.append(failedStatusForError(error, task->uid()));
    }
    refreshFailed();
    // Restore paths belong to the job rather than to a task, so they are resolved only while at
    // least one copy task is still going on.
    if (!allFailed()) {
        for (const KXDestinationPathRef& restorePath : restorePaths) {
            KPError error;
            if (uniquifyResolvedDestinationPath(restorePath, tasks.first(), &error))
                continue;
            KU_LOG(0, "error", KXJobsModuleName,
                   kpFormat(QStringLiteral("Failed to uniquify restore destination path: %@ error: %@"),
                            restorePath->relativePath(), error.description()));
            // No single task owns the restore path, so its failure is reported for each copy task
            // of the job.
            for (const KXCopyTaskRef& task : tasks)
                statuses.append(failedStatusForError(error, task->uid()));
        }
    }
    transaction.end();
    return statuses;
}
