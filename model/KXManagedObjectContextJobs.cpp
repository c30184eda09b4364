/*
 * Inserts the job, task, destination path, tape, archive and render objects of a managed object
 * context and fills in their first values. Each insert goes through kxJobsInsert, which turns a
 * failure into a log entry and a null result, so callers test the returned pointer. Paths given as
 * text are first matched to a volume and then stored as that volume plus a relative path. Render
 * tasks and render configurations work on deep copies of the presets and configurations handed to
 * them, cut loose from the project. Names mostly come from the source: its last path component,
 * volume label or folder name.
 */
#include "model/KXManagedObjectContextJobs.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "logging/KULogger.h"
#include "model/KXActivityTask.h"
#include "model/KXArchive.h"
#include "model/KXArchiveSlice.h"
#include "model/KXArchiveTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXModelLog.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkJob.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"

#include <QSet>
#include <exception>

namespace {
// A new object of the entity as its class; null (logged) when the entity cannot be inserted.
template <typename T> std::shared_ptr<T> kxJobsInsert(KDManagedObjectContext* context, const QString& entity)
{
    // With a null context the insert is skipped and object stays null, so the call ends in the
    // same logged null result as a failed cast below.
    KPManagedObjectRef object;
    try {
        if (context)
            object = context->insertNewObjectForEntityForName(entity);
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception stop here, which is why the insert functions
        // check for null and have no try blocks of their own.
        KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                        kpFormat("Could not insert object of entity %@: %@", entity, QString::fromUtf8(e.what())));
        return nullptr;
    }
    // The entity name and T are chosen separately at each call, so the cast checks at run time
    // that they agree. A mismatch gives null and a log entry instead of a wrongly typed pointer.
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, kpFormat("Could not insert object of entity %@", entity));
    return typed;
}

// The last component of the path's relative path, else (the volume's root) its volume's label.
QString kxJobNameFromSourcePath(const KXDestinationPathRef& path)
{
    // A null string means that no name is known. The offload and checksum inserts test for it and
    // then leave the job's name untouched.
    if (!path)
        return QString();
    // A relative path "Day1/A001" gives "A001". An empty one has no last component to offer, so
    // the volume's label stands in, or a null string if the path has no volume either.
    const QString relative = path->relativePath();
    if (!relative.isEmpty())
        return kpLastPathComponent(relative);
    const KXVolumeRef volume = path->volumeInfo();
    return volume ? volume->label() : QString();
}

// Keeps a null path apart from an empty one: null stays null. The task inserts hand the result
// straight to setName without a null check.
QString kxLastComponentOrNull(const QString& path)
{
    return path.isNull() ? QString() : kpLastPathComponent(path);
}

// The volume of a path that may not exist yet (a destination to be made).
KXVolumeRef kxVolumeForDestination(KDManagedObjectContext* context, const QString& path)
{
    // Covers null as well as empty paths, so neither reaches the file system or the volume lookup.
    if (path.isEmpty())
        return nullptr;
    // A destination may name folders that are still to be made, so the volume is looked up from
    // the part that exists. If "/Volumes/A/New/Clips" is asked for and "/Volumes/A" is all that
    // exists, the lookup uses "/Volumes/A". When no existing part is found, the path goes in as
    // given.
    const QString existing = KUFileManagerBasics::existingPathPrefixOfPath(path);
    return XMManagedObjectContext::volumeForPath(context, existing.isEmpty() ? path : existing, true);
}

// Drops nulls and repeats while keeping the order of first appearance: [a, null, b, a] becomes [a,
// b]. Objects are compared by address, so two separate objects with equal contents both stay. The
// raw pointers in the set remain valid because the list passed in holds the objects throughout.
template <typename T> QList<std::shared_ptr<T>> kxDistinctInOrder(const QList<std::shared_ptr<T>>& objects)
{
    QList<std::shared_ptr<T>> result;
    QSet<const T*> seen;
    for (const auto& object : objects)
        if (object && !seen.contains(object.get())) {
            seen.insert(object.get());
            result.append(object);
        }
    return result;
}
} // namespace

namespace XMManagedObjectContext {

// A null name leaves the name as the insert made it, while an empty, non-null name is written.
KXActivityJobRef insertNewActivityJobWithName(KDManagedObjectContext* context, const QString& name)
{
    KXActivityJobRef job = kxJobsInsert<KXActivityJob>(context, QStringLiteral("ActivityJob"));
    if (job && !name.isNull())
        job->setName(name);
    return job;
}

KXOffloadJobRef insertNewOffloadJobWithSourcePath(KDManagedObjectContext* context, const KXDestinationPathRef& sourcePath,
                                                  const QList<KXDestinationPathRef>& destinationPaths)
{
    KXOffloadJobRef job = kxJobsInsert<KXOffloadJob>(context, QStringLiteral("OffloadJob"));
    if (!job)
        return nullptr;
    job->setSourcePath(sourcePath);
    job->setDestinationPaths(destinationPaths);
    // The name is derived from the source path. With a null source path the job is still returned,
    // just without a name being set.
    const QString name = kxJobNameFromSourcePath(sourcePath);
    if (!name.isNull())
        job->setName(name);
    return job;
}

// The job takes the folder's name as it is at this moment. Without a folder no name is set, but
// the job is still created with its destinations.
KXCopyJobRef insertNewCopyJobWithSourceFolder(KDManagedObjectContext* context, const KXFolderRef& sourceFolder,
                                              const QList<KXDestinationPathRef>& destinationPaths)
{
    KXCopyJobRef job = kxJobsInsert<KXCopyJob>(context, QStringLiteral("CopyJob"));
    if (!job)
        return nullptr;
    job->setSourceFolder(sourceFolder);
    job->setDestinationPaths(destinationPaths);
    if (sourceFolder)
        job->setName(sourceFolder->name());
    return job;
}

// The name comes from the caller alone; the source folder is attached but does not supply a
// fallback name.
KXVerifyJobRef insertNewVerifyJobWithName(KDManagedObjectContext* context, const QString& name, const KXFolderRef& sourceFolder)
{
    KXVerifyJobRef job = kxJobsInsert<KXVerifyJob>(context, QStringLiteral("VerifyJob"));
    if (!job)
        return nullptr;
    job->setSourceFolder(sourceFolder);
    if (!name.isNull())
        job->setName(name);
    return job;
}

KXChecksumJobRef insertNewChecksumJobWithSourceDestinationPath(KDManagedObjectContext* context,
                                                               const KXDestinationPathRef& sourcePath)
{
    KXChecksumJobRef job = kxJobsInsert<KXChecksumJob>(context, QStringLiteral("ChecksumJob"));
    if (!job)
        return nullptr;
    job->setSourcePath(sourcePath);
    const QString name = kxJobNameFromSourcePath(sourcePath);
    if (!name.isNull())
        job->setName(name);
    return job;
}

KXRelinkJobRef insertNewRelinkJobWithName(KDManagedObjectContext* context, const QString& name, const QString& absoluteSourcePath,
                                          const KXFolderRef& sourceFolder, const KXFolderRef& /*project*/)
{
    // A null path means that no source path is wanted. An empty one goes through the lookup, finds
    // no volume, is logged and also ends as null; the job is created in both cases.
    const KXDestinationPathRef sourcePath = absoluteSourcePath.isNull() ? nullptr : insertNewPathWithFilePath(context, absoluteSourcePath);
    KXRelinkJobRef job = kxJobsInsert<KXRelinkJob>(context, QStringLiteral("RelinkJob"));
    if (!job)
        return nullptr;
    job->setSourcePath(sourcePath);
    job->setSourceFolder(sourceFolder);
    if (!name.isNull())
        job->setName(name);
    return job;
}

// The configurations are attached as given, shared with whoever else uses them. Copies are made
// when a task is inserted, in insertNewRenderTaskWithVideoResources.
KXRenderJobRef insertNewRenderJobWithSourceFolder(KDManagedObjectContext* context, const KXFolderRef& sourceFolder,
                                                  const QList<KXRenderConfigurationRef>& renderConfigurations)
{
    KXRenderJobRef job = kxJobsInsert<KXRenderJob>(context, QStringLiteral("RenderJob"));
    if (!job)
        return nullptr;
    job->setSourceFolder(sourceFolder);
    if (sourceFolder)
        job->setName(sourceFolder->name());
    job->setRenderConfigurations(renderConfigurations);
    return job;
}

KXActivityTaskRef insertNewActivityTaskWithName(KDManagedObjectContext* context, const QString& name)
{
    KXActivityTaskRef task = kxJobsInsert<KXActivityTask>(context, QStringLiteral("ActivityTask"));
    if (task && !name.isNull())
        task->setName(name);
    return task;
}

// The task is named after the last component of the resource's relative path. A null resource
// still yields a task, without a name being set.
KXArchiveTaskRef insertNewArchiveTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource,
                                                       const KXTapeSetRef& tapeSet)
{
    KXArchiveTaskRef task = kxJobsInsert<KXArchiveTask>(context, QStringLiteral("ArchiveTask"));
    if (!task)
        return nullptr;
    task->setSourceResource(resource);
    task->setTapeSet(tapeSet);
    if (resource)
        task->setName(kxLastComponentOrNull(resource->relativePath()));
    return task;
}

// Named like an archive task, but from the archive's relative path rather than a resource's.
KXRestoreTaskRef insertNewRestoreTaskWithArchive(KDManagedObjectContext* context, const KXArchiveRef& archive,
                                                 const KXDestinationPathRef& destinationPath)
{
    KXRestoreTaskRef task = kxJobsInsert<KXRestoreTask>(context, QStringLiteral("RestoreTask"));
    if (!task)
        return nullptr;
    task->setSourceArchive(archive);
    task->setDestinationPath(destinationPath);
    if (archive)
        task->setName(kxLastComponentOrNull(archive->relativePath()));
    return task;
}

KXVerifyTaskRef insertNewVerifyTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource)
{
    KXVerifyTaskRef task = kxJobsInsert<KXVerifyTask>(context, QStringLiteral("VerifyTask"));
    if (!task)
        return nullptr;
    if (resource)
        task->setName(kxLastComponentOrNull(resource->relativePath()));
    task->setVerifyResource(resource);
    return task;
}

KXRelinkTaskRef insertNewRelinkTaskWithVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource,
                                                     const QString& absoluteVerifyingPath, const KXFolderRef& /*project*/,
                                                     bool replaceMissing)
{
    KXDestinationPathRef verifyPath;
    // The existing part of the path serves to find the volume, but the relative path is taken from
    // the full path, so components that do not exist yet are kept. Without a volume the task is
    // still created, with a null verify path, so users of the task must allow for that.
    if (const KXVolumeRef volume = kxVolumeForDestination(context, absoluteVerifyingPath))
        verifyPath = insertNewResolvedDestinationPathWithVolume(context, volume, volume->relativePathForPath(absoluteVerifyingPath));
    else
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, kpFormat("No volume for verifying path %@", absoluteVerifyingPath));
    KXRelinkTaskRef task = kxJobsInsert<KXRelinkTask>(context, QStringLiteral("RelinkTask"));
    if (!task)
        return nullptr;
    if (resource) {
        task->setName(kxLastComponentOrNull(resource->relativePath()));
        // The owner is read from the resource itself, so the two agree when the task is created.
        task->setResourceOwner(resource->owner());
    }
    task->setVerifyResource(resource);
    task->setVerifyPath(verifyPath);
    task->setReplaceMissing(replaceMissing);
    return task;
}

KXRenderTaskRef insertNewRenderTaskWithVideoResources(KDManagedObjectContext* context, const QList<KXVideoResourceRef>& resources,
                                                      const QList<KXVideoVersionRef>& versions,
                                                      const QList<KXRenderConfigurationRef>& renderConfigurations)
{
    KXRenderTaskRef task = kxJobsInsert<KXRenderTask>(context, QStringLiteral("RenderTask"));
    if (!task)
        return nullptr;
    // Filtering comes first because the task is named after the first entry: [null, r1, r1, r2]
    // becomes [r1, r2], and the name comes from r1. Reading the unfiltered list's first entry
    // could dereference null.
    const QList<KXVideoResourceRef> distinctResources = kxDistinctInOrder(resources);
    task->setSourceResources(distinctResources);
    task->setSourceVersions(kxDistinctInOrder(versions));
    if (!distinctResources.isEmpty())
        task->setName(kxLastComponentOrNull(distinctResources.first()->relativePath()));
    QList<KXRenderConfigurationRef> copies;
    // Repeats are removed before copying, since each pass makes a new object and a later check by
    // address could no longer tell that two copies had the same original.
    for (const KXRenderConfigurationRef& configuration : kxDistinctInOrder(renderConfigurations)) {
        // Read before the copy is made, because the code below needs the preset the original had
        // in order to hand it back.
        const KXRenderPresetRef originalPreset = configuration->renderPreset();
        auto copy = std::dynamic_pointer_cast<KXRenderConfiguration>(KUManagedObjectCopying::copyDeep(configuration, false));
        if (!copy) {
            KU_LOG_FUNCTION(0, "error", KXModelLogModule, kpFormat("Could not copy render configuration %@", configuration->description()));
            // A configuration that cannot be copied is skipped and the rest go on, so the task may
            // end up with fewer configurations than were passed in, even none.
            continue;
        }
        // Cuts the link to the project, so the task's private copy does not stand among the
        // project's own configurations.
        copy->setProject(nullptr);
        // The copy belongs to this task alone, not to the jobs and tasks of the original.
        copy->setUsedInRenderJobs({});
        copy->setUsedInRenderTasks({});
        // Say configurations A and B share preset P, and copying A gives A2 with preset P2. If P2
        // also lists A or B as users, they are set back to P and A2 alone keeps P2. Without this,
        // later changes to the task's preset would reach configurations outside the task.
        if (const KXRenderPresetRef preset = copy->renderPreset()) {
            preset->setProject(nullptr);
            // Configurations that shared the original preset keep it.
            if (originalPreset && preset != originalPreset)
                for (const KXRenderConfigurationRef& user : preset->usedInRenderConfiguration())
                    if (user != copy)
                        user->setRenderPreset(originalPreset);
        }
        // Clears both links that the ingest and offload path inserts can set, so the copied
        // destination is not counted among the project's default paths.
        if (const KXDestinationPathRef destination = copy->destinationPath()) {
            destination->setOffloadProjectInfo(nullptr);
            destination->setIngestProjectInfo(nullptr);
        }
        copies.append(copy);
    }
    task->setRenderConfigurations(copies);
    return task;
}

KXDestinationPathRef insertNewResolvedDestinationPathWithVolume(KDManagedObjectContext* context, const KXVolumeRef& volume,
                                                                const QString& relativePath)
{
    KXDestinationPathRef path = kxJobsInsert<KXDestinationPath>(context, QStringLiteral("DestinationPath"));
    if (!path)
        return nullptr;
    path->setVolumeInfo(volume);
    // A new path starts disabled, whichever insert made it; a caller that wants it active has to
    // enable it.
    path->setEnabled(false);
    if (!relativePath.isNull())
        path->setRelativePath(relativePath);
    return path;
}

KXDestinationPathRef insertNewPathWithFilePath(KDManagedObjectContext* context, const QString& filePath)
{
    const KXVolumeRef volume = kxVolumeForDestination(context, filePath);
    // An empty path also ends here. No path object is inserted without a volume, because the
    // relative path has meaning only together with one.
    if (!volume) {
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, kpFormat("Could not find or create a volume for path %@", filePath));
        return nullptr;
    }
    return insertNewResolvedDestinationPathWithVolume(context, volume, volume->relativePathForPath(filePath));
}

// The path is tied to the project through its project info, on the ingest side. A null project
// gives a path without that link, which insertNewRenderConfigurationWithPath relies on.
KXDestinationPathRef insertNewIngestDestinationPathWithFilePath(KDManagedObjectContext* context, const QString& filePath,
                                                                const KXFolderRef& project)
{
    KXDestinationPathRef path = insertNewPathWithFilePath(context, filePath);
    if (path && project)
        path->setIngestProjectInfo(project->projectInfo());
    return path;
}

// Same steps as the ingest variant, but the link set is the offload one; the two stay separate, so
// one insert does not serve both roles.
KXDestinationPathRef insertNewOffloadDestinationPathWithFilePath(KDManagedObjectContext* context, const QString& filePath,
                                                                 const KXFolderRef& project)
{
    KXDestinationPathRef path = insertNewPathWithFilePath(context, filePath);
    if (path && project)
        path->setOffloadProjectInfo(project->projectInfo());
    return path;
}

KXTapeRef insertNewTapeWithIdentifier(KDManagedObjectContext* context, const QString& identifier)
{
    KXTapeRef tape = kxJobsInsert<KXTape>(context, QStringLiteral("Tape"));
    if (tape && !identifier.isNull())
        tape->setIdentifier(identifier);
    return tape;
}

KXTapeSetRef insertNewTapeSet(KDManagedObjectContext* context)
{
    return kxJobsInsert<KXTapeSet>(context, QStringLiteral("TapeSet"));
}

// A null identifier is not written, so the archive keeps what the insert gave it.
KXArchiveRef insertNewArchiveWithIdentifier(KDManagedObjectContext* context, const QString& identifier)
{
    KXArchiveRef archive = kxJobsInsert<KXArchive>(context, QStringLiteral("Archive"));
    if (archive && !identifier.isNull())
        archive->setIdentifier(identifier);
    return archive;
}

KXArchiveSliceRef insertNewArchiveSlice(KDManagedObjectContext* context)
{
    return kxJobsInsert<KXArchiveSlice>(context, QStringLiteral("ArchiveSlice"));
}

KXRenderPresetRef insertNewRenderPresetWithName(KDManagedObjectContext* context, const QString& name,
                                                const QVariantMap& configuration, const KXFolderRef& project)
{
    KXRenderPresetRef preset = kxJobsInsert<KXRenderPreset>(context, QStringLiteral("RenderPreset"));
    if (!preset)
        return nullptr;
    // The preset is linked to the project's info object, not to the folder itself.
    if (project)
        preset->setProject(project->projectInfo());
    if (!name.isNull())
        preset->setName(name);
    preset->setConfiguration(configuration);
    return preset;
}

KXRenderConfigurationRef insertNewRenderConfigurationWithPath(KDManagedObjectContext* context, const QString& filePath,
                                                              const KXRenderPresetRef& preset, const KXFolderRef& project)
{
    KXRenderConfigurationRef configuration = kxJobsInsert<KXRenderConfiguration>(context, QStringLiteral("RenderConfiguration"));
    if (!configuration)
        return nullptr;
    // The null project keeps the destination out of the project's ingest paths; it belongs to this
    // configuration. If no volume is found, the destination is null and the configuration is
    // returned all the same.
    const KXDestinationPathRef destination = insertNewIngestDestinationPathWithFilePath(context, filePath, nullptr);
    if (project)
        configuration->setProject(project->projectInfo());
    configuration->setDestinationPath(destination);
    if (preset) {
        // The configuration gets its own copy of the preset, so editing one does not change the
        // other. Its project link is cleared so that the copy does not appear as a further preset
        // of the project.
        auto copy = std::dynamic_pointer_cast<KXRenderPreset>(KUManagedObjectCopying::copyDeep(preset, false));
        if (copy) {
            copy->setProject(nullptr);
            configuration->setRenderPreset(copy);
        } else {
            // The configuration is still returned after a failed copy, but without the requested
            // preset, so a non-null result does not prove that a preset is attached.
            KU_LOG_FUNCTION(0, "error", KXModelLogModule, kpFormat("Could not copy render preset %@", preset->description()));
        }
    }
    return configuration;
}

} // namespace XMManagedObjectContext
