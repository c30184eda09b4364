/*
 * Removes objects from the library in two layers. The plain deletions clean up what lives outside
 * the store (poster files, a cached volume image, user-default entries) while the objects can
 * still be read, then mark the objects deleted and leave related ones to the model's delete rules.
 * The confirmed deletions wrap them: check the folder type, look for active jobs where the kind of
 * folder calls for it, ask the operator, check again, then run the plain deletion in a
 * transaction. The text builders at the end only format strings, so they need no context.
 */
#include "shared/library/KXDeletion.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXDestinationPath.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXTapeSet.h"
#include "model/KXVolume.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXLibraryAlerts.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Both keys name dictionaries in the user defaults whose entries are keyed by folder uid;
// deleteUserDefaultsForFolder removes entries from the two together.
const QString kxSelectedVideosKey = QStringLiteral("SelectedVideos");
const QString kxPositionOfScrollbarsKey = QStringLiteral("PositionOfScrollbars");
const QString kxUndoneText = QStringLiteral("This action can not be undone!");

// Every object deletion here ends in this helper. Skipping objects already marked deleted lets
// callers walk lists in which an earlier step or a cascade has removed some members.
void kxDeleteObject(KDManagedObjectContext* context, const KPManagedObjectRef& object)
{
    if (context && object && !object->isDeleted())
        context->deleteObject(object);
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 versions". The words must be Latin-1
// because of the conversion.
QString kxPlural(int count, const char* singular, const char* plural)
{
    return QString::fromLatin1(count == 1 ? singular : plural);
}

// Walks from the entity up through its superentities, so a subentity of "Version" also counts as
// "Version". A null entity ends the loop at once and gives false.
bool kxIsKindOfEntityNamed(const KPEntityDescription* entity, const QString& name)
{
    for (; entity; entity = entity->superentity())
        if (entity->name() == name)
            return true;
    return false;
}

// The owner a related object stands for: a version's or file resource's owner, or an owner.
const KPManagedObject* kxOwnerOfRelated(const KPEntityDescription* destination, const KPManagedObjectRef& object)
{
    if (!object)
        return nullptr;
    if (kxIsKindOfEntityNamed(destination, QStringLiteral("ResourceOwner")))
        return object.get();
    if (kxIsKindOfEntityNamed(destination, QStringLiteral("Version")) ||
        kxIsKindOfEntityNamed(destination, QStringLiteral("FileResource")))
        return object->objectForKey(QStringLiteral("owner")).get();
    return nullptr;
}

// Every relation of the task to versions, file resources and owners counts, whatever its kind.
bool kxTaskTouches(const KPManagedObjectRef& task, const QSet<const KPManagedObject*>& owners)
{
    // A task without an entity has no relationships to inspect, so it counts as touching nothing.
    if (!task || !task->entity())
        return false;
    for (const KPRelationshipDescription* relationship : task->entity()->relationships()) {
        const KPEntityDescription* destination = relationship->destinationEntity();
        // Skipping other destinations before reading the relationship avoids loading objects that
        // could not lead to an owner.
        if (!kxIsKindOfEntityNamed(destination, QStringLiteral("ResourceOwner")) &&
            !kxIsKindOfEntityNamed(destination, QStringLiteral("Version")) &&
            !kxIsKindOfEntityNamed(destination, QStringLiteral("FileResource")))
            continue;
        // A to-one value is wrapped in a one-element list so both kinds share the loop below. An
        // unset to-one gives a list holding null, which kxOwnerOfRelated turns into no owner.
        const QList<KPManagedObjectRef> related = relationship->isToMany()
                                                      ? task->objectsForKey(relationship->name())
                                                      : QList<KPManagedObjectRef>{task->objectForKey(relationship->name())};
        for (const KPManagedObjectRef& object : related)
            if (const KPManagedObject* owner = kxOwnerOfRelated(destination, object); owner && owners.contains(owner))
                return true;
    }
    return false;
}

// Picks the context in which jobs are looked up. The returned pointer is raw, so the caller keeps
// the holder in scope for as long as it uses the context; with no shared manager, or a manager
// without a context, the holder stays empty and the caller's own context is used.
KDManagedObjectContext* kxJobsContext(KDManagedObjectContext* context, KDManagedObjectContextRef& holder)
{
    if (KXModelManager* manager = KXModelManager::existingSharedModelManager())
        holder = manager->managedObjectContext();
    return holder ? holder.get() : context;
}

// Asked after a modal question returns, since the object may have been deleted or dropped from its
// context while the operator was deciding. The caller's reference keeps the pointer valid but not
// the object usable.
bool kxIsLive(const KPManagedObjectRef& object)
{
    return object && !object->isDeleted() && object->managedObjectContext();
}

// Finds jobs filed under the project even when none of their tasks refers to one of its owners,
// which the owner check alone would miss.
bool kxHasJobsOfProject(KDManagedObjectContext* context, const KXProjectInfoRef& project)
{
    if (!project)
        return false;
    KDManagedObjectContextRef holder;
    KDManagedObjectContext* jobs = kxJobsContext(context, holder);
    for (const KXActivityJobRef& job :
         XMManagedObjectContext::queuedOrRunningActivityJobs(jobs).value_or(QList<KXActivityJobRef>())) {
        // The job may come from the shared manager's context while the project belongs to the
        // caller's, so the two are compared by object ID and not by pointer.
        const KXProjectInfoRef jobProject = job->project();
        if (jobProject && jobProject->objectID() == project->objectID())
            return true;
    }
    return false;
}

void kxRefuse(const KXDeletion::Texts& texts)
{
    KXLibraryAlerts::showInformationalAlert(texts.title, texts.message);
}

// Runs the deletion inside one unnamed transaction that ends on every path.
template <typename Deletion> void kxDeleteInTransaction(KDManagedObjectContext* context, Deletion&& deletion)
{
    KDTransactionGuard transaction(context);
    deletion();
    // Pending changes are processed before the transaction ends, so whatever that processing
    // records still belongs to this transaction.
    context->processPendingChanges();
    transaction.end();
}

// The distinct owners of every version in the bins of the folder and below it, fetched in one
// query rather than faulted one version at a time.
QList<KXResourceOwnerRef> kxOwnersOfBinsBelow(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    QVariantList stored;
    QList<KXVersionRef> versions;
    // An explicit stack replaces recursion: each folder taken from the end pushes its children, so
    // nesting depth does not grow the call stack. The starting folder is visited too, in case it
    // has a bin itself.
    QList<KXFolderRef> pending{folder};
    while (!pending.isEmpty()) {
        const KXFolderRef next = pending.takeLast();
        if (const KXMediaBinInfoRef bin = next->mediaBinInfo()) {
            // A bin not yet saved has no rows to query.
            if (bin->objectID().isTemporaryID())
                versions.append(bin->versions());
            else
                stored.append(QVariant::fromValue(bin->objectID()));
        }
        pending.append(next->children());
    }
    // With two saved bins and one unsaved, the single query carries two IDs, and the unsaved bin's
    // versions are already in the list. With no saved bin the query is skipped.
    if (!stored.isEmpty()) {
        KPFetchRequest request(QStringLiteral("Version"));
        request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("mediaBin IN %@"), {QVariant(stored)}));
        for (const KPManagedObjectRef& object : context->executeFetchRequest(request))
            versions.append(std::static_pointer_cast<KXVersion>(object));
    }
    QList<KXResourceOwnerRef> owners;
    // Several versions can share one owner, so the set of seen pointers lets each owner through
    // once: a clip with three versions in these bins yields one entry. Versions already deleted do
    // not bring in their owner.
    QSet<const KPManagedObject*> seen;
    for (const KXVersionRef& version : versions) {
        const KXResourceOwnerRef owner = version->owner();
        if (owner && !version->isDeleted() && !seen.contains(owner.get())) {
            seen.insert(owner.get());
            owners.append(owner);
        }
    }
    return owners;
}

// Reads the to-many relationships the deletion will walk in bulk (those with a delete rule), two
// levels down (the objects and what their cascades reach), in place of one read per object.
void kxPrefetchForDeletion(KDManagedObjectContext* context, QList<KPManagedObjectRef> objects)
{
    for (int level = 0; level < 2 && !objects.isEmpty(); ++level) {
        // Relationship names belong to an entity, so objects are grouped by entity and each group
        // is prefetched with its own names. Owners of two different entities make two prefetch
        // calls at the first level.
        QMap<const KPEntityDescription*, QList<KPManagedObjectRef>> byEntity;
        for (const KPManagedObjectRef& object : objects)
            if (object && object->entity())
                byEntity[object->entity()].append(object);
        QList<KPManagedObjectRef> next;
        for (auto it = byEntity.begin(); it != byEntity.end(); ++it) {
            QStringList toMany;
            QList<const KPRelationshipDescription*> cascades;
            for (const KPRelationshipDescription* relationship : it.key()->relationships()) {
                // The delete rules walk only relationships that have a rule.
                if (relationship->isToMany() && relationship->deleteRule() != KPDeleteRule::NoAction)
                    toMany.append(relationship->name());
                if (relationship->isToMany() && relationship->deleteRule() == KPDeleteRule::Cascade)
                    cascades.append(relationship);
            }
            context->prefetchObjects(it.value(), toMany);
            // This runs after the prefetch, so reading the cascading relationships can use what
            // was just loaded. The objects gathered form the next level; the loop stops after the
            // second level or when nothing cascades.
            for (const KPManagedObjectRef& object : it.value())
                for (const KPRelationshipDescription* relationship : cascades)
                    next.append(object->objectsForKey(relationship->name()));
        }
        objects = next;
    }
}

// Leaves out versions that are not video versions and those already marked deleted. Callers
// compare the size with 1 to learn whether the version in hand is the last one, so the count must
// reflect deletions made earlier in the same run.
QList<KXVideoVersionRef> kxLiveVideoVersions(const KXResourceOwnerRef& owner)
{
    QList<KXVideoVersionRef> out;
    for (const KXVersionRef& version : owner->versions())
        if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version); video && !video->isDeleted())
            out.append(video);
    return out;
}

} // namespace

void KXDeletion::deleteProject(KDManagedObjectContext* context, const KXProjectInfoRef& project)
{
    if (!project)
        return;
    // Jobs only nullify their project: without this they would stay and be filed under
    // another project at the next start.
    for (const KXActivityJobRef& job : project->jobs())
        deleteActivityJob(context, job);
    const KXFolderRef folder = project->folder();
    // Without a folder there are no bins to search and no defaults to clear, so the project object
    // is deleted directly.
    if (!folder) {
        kxDeleteObject(context, project);
        return;
    }
    // Must come before the folder is deleted, because it reads the uids of the folder and its
    // children.
    deleteUserDefaultsForFolder(folder);
    const QList<KXResourceOwnerRef> owners = kxOwnersOfBinsBelow(context, folder);
    kxPrefetchForDeletion(context, QList<KPManagedObjectRef>(owners.begin(), owners.end()));
    // The posters there are, listed once: the project's thousands of owners test no file each.
    const QDir thumbnails(KUPathUtility::thumbnailsFolder());
    // Hidden and system entries are requested explicitly, since QDir otherwise leaves them out and
    // a poster listed as such would be missed.
    const QStringList files = thumbnails.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QSet<QString> posters(files.begin(), files.end());
    for (const KXResourceOwnerRef& owner : owners) {
        const QList<KXVersionRef> versions = owner->versions();
        // An owner without versions gives a null name, which no directory entry matches, so no
        // file is touched. The name comes from the owner's first version and therefore has to be
        // read before the owner is deleted.
        if (const QString name = versions.isEmpty() ? QString() : KXVersionThumbnail::posterFileName(*versions.first());
            posters.contains(name))
            deleteFileAtPath(thumbnails.filePath(name));
        kxDeleteObject(context, owner);
    }
    kxDeleteObject(context, folder);
}

void KXDeletion::deleteFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder)
        return;
    // A smart folder's versions are left alone; only its defaults and the folder object itself go.
    if (!folder->isSmartFolder()) {
        for (const KXVideoVersionRef& version : folder->videoVersions()) {
            // An earlier pass may have deleted a clip together with its versions, so later entries
            // of this list can already be gone.
            if (version->isDeleted())
                continue;
            const KXVideoClipRef clip = version->videoClip();
            // The last version of a clip goes with its clip, whose delete rules take it along.
            if (clip && kxLiveVideoVersions(clip).size() <= 1)
                deleteResourceOwner(context, clip);
            else
                deleteVideoVersion(context, version);
        }
    }
    deleteUserDefaultsForFolder(folder);
    kxDeleteObject(context, folder);
}

void KXDeletion::deleteCameraRoll(KDManagedObjectContext* context, const KXFolderRef& roll)
{
    if (!roll)
        return;
    // The type is checked before anything is removed, so a wrong folder raises with the library
    // and the defaults unchanged.
    if (!roll->isCameraRollFolder())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("passed object is not a camera roll"));
    deleteUserDefaultsForFolder(roll);
    // Owners go one by one through deleteResourceOwner so that their poster files are removed too;
    // the roll itself follows last.
    for (const KXResourceOwnerRef& owner : roll->owners())
        deleteResourceOwner(context, owner);
    kxDeleteObject(context, roll);
}

void KXDeletion::deleteVolume(KDManagedObjectContext* context, const KXVolumeRef& volume)
{
    if (!volume)
        return;
    // The uid becomes part of a file path, so a file is removed only when kxIsCacheFileName
    // accepts it. The volume object is deleted in either case.
    if (const QString uid = volume->uid(); kxIsCacheFileName(uid))
        deleteFileAtPath(KUPathUtility::cacheImagePathWithVolumeUUID(uid));
    kxDeleteObject(context, volume);
}

void KXDeletion::deleteResourceOwner(KDManagedObjectContext* context, const KXResourceOwnerRef& owner)
{
    if (!owner)
        return;
    // The poster path is derived from the first version, so the versions are read while the owner
    // still exists. An owner without versions has no poster to look for.
    const QList<KXVersionRef> versions = owner->versions();
    if (!versions.isEmpty())
        deleteFileAtPath(KXVersionThumbnail::posterPath(*versions.first()));
    kxDeleteObject(context, owner);
}

void KXDeletion::deleteVideoVersion(KDManagedObjectContext* context, const KXVideoVersionRef& version)
{
    if (!version)
        return;
    const KXVideoClipRef clip = version->videoClip();
    // The count includes the version passed in, so 1 means nothing would remain on the clip.
    // Callers that may hold the last version test this first and delete the clip instead, as
    // deleteFolder does.
    if (clip && kxLiveVideoVersions(clip).size() <= 1)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("The last version of a video clip should not be deleted directly, delete the "
                                          "clip insted it cascades its versions"));
    kxDeleteObject(context, version);
}

void KXDeletion::deleteVideoResource(KDManagedObjectContext* context, const KXVideoResourceRef& resource)
{
    kxDeleteObject(context, resource);
}

void KXDeletion::deleteDestinationPath(KDManagedObjectContext* context, const KXDestinationPathRef& path)
{
    kxDeleteObject(context, path);
}

void KXDeletion::deleteRenderConfiguration(KDManagedObjectContext* context, const KXRenderConfigurationRef& configuration)
{
    kxDeleteObject(context, configuration);
}

void KXDeletion::deleteGrade(KDManagedObjectContext* context, const KXGradeRef& grade)
{
    kxDeleteObject(context, grade);
}

void KXDeletion::deleteTapeSet(KDManagedObjectContext* context, const KXTapeSetRef& tapeSet)
{
    kxDeleteObject(context, tapeSet);
}

void KXDeletion::deleteActivityJob(KDManagedObjectContext* context, const KXActivityJobRef& job)
{
    kxDeleteObject(context, job);
}

void KXDeletion::deleteFileAtPath(const QString& path)
{
    if (path.isEmpty())
        return;
    // QFileInfo follows symbolic links: a link to a directory counts as a directory and stays, and
    // a dangling link counts as not existing.
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        QFile::remove(path);
}

void KXDeletion::deleteUserDefaultsForFolder(const KXFolderRef& folder)
{
    // Unlike the object deletions, this one does not accept null, so callers check the folder
    // beforehand.
    if (!folder)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("folder must not be nil"));
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariantMap selected = defaults.dictionaryForKey(kxSelectedVideosKey);
    QVariantMap positions = defaults.dictionaryForKey(kxPositionOfScrollbarsKey);
    QStringList uids;
    for (const KXFolderRef& child : folder->children())
        uids.append(child->uid());
    uids.append(folder->uid());
    bool changed = false;
    for (const QString& uid : uids) {
        // The removal stands to the left of the "or" on purpose. With the flag first,
        // short-circuiting would skip every removal after the first hit and leave the remaining
        // entries behind.
        changed = selected.remove(uid) > 0 || changed;
        changed = positions.remove(uid) > 0 || changed;
    }
    // Nothing is written back when neither dictionary held one of the uids; after any hit both are
    // stored.
    if (!changed)
        return;
    defaults.setObject(selected, kxSelectedVideosKey);
    defaults.setObject(positions, kxPositionOfScrollbarsKey);
}

bool KXDeletion::checkForRunningJobAffectingResourceOwners(KDManagedObjectContext* context,
                                                           const QList<KXResourceOwnerRef>& owners)
{
    if (owners.isEmpty())
        return false;
    // Owners are matched by pointer, which works only between objects of the same context.
    QSet<const KPManagedObject*> set;
    for (const KXResourceOwnerRef& owner : owners)
        set.insert(owner.get());
    KDManagedObjectContextRef holder;
    KDManagedObjectContext* jobs = kxJobsContext(context, holder);
    // Owners of another context are matched by their identifiers there.
    if (jobs != context) {
        // The set is rebuilt with the jobs context's own instances of the owners. An owner that
        // context does not have is left out: of three owners with two found there, the tasks are
        // tested against two.
        set.clear();
        for (const KXResourceOwnerRef& owner : owners)
            if (const KPManagedObjectRef there = jobs->existingObjectWithPermanentID(owner->objectID()))
                set.insert(there.get());
    }
    for (const KXActivityJobRef& job :
         XMManagedObjectContext::queuedOrRunningActivityJobs(jobs).value_or(QList<KXActivityJobRef>()))
        for (const KXActivityTaskRef& task : job->children())
            if (kxTaskTouches(task, set))
                return true;
    return false;
}

bool KXDeletion::confirmedDeleteSmartFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder || !folder->isSmartFolder())
        return false;
    const Texts texts = smartFolderConfirmation(folder->name());
    // The order of this condition matters: kxIsLive runs only after the operator has agreed, so it
    // sees the folder as it is once the question closes. No job check is made here, since deleting
    // a smart folder removes no versions.
    if (!KXLibraryAlerts::confirmUnregisterWithTitle(texts.title, texts.message) || !kxIsLive(folder))
        return false;
    kxDeleteInTransaction(context, [&] { deleteFolder(context, folder); });
    return true;
}

bool KXDeletion::confirmedDeleteMediaBinFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder || !folder->isMediaBinFolder())
        return false;
    // The number shown is the size of the same list that deleteFolder walks, taken before the
    // question is asked.
    const Texts texts = mediaBinConfirmation(folder->name(), int(folder->videoVersions().size()));
    if (!KXLibraryAlerts::confirmUnregisterWithTitle(texts.title, texts.message) || !kxIsLive(folder))
        return false;
    kxDeleteInTransaction(context, [&] { deleteFolder(context, folder); });
    return true;
}

bool KXDeletion::confirmedDeleteSimpleFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder || !folder->isSimpleFolder())
        return false;
    // The deletion cascades through the whole subtree, so every owner below counts.
    const QList<KXResourceOwnerRef> owners = folder->owners();
    if (checkForRunningJobAffectingResourceOwners(context, owners)) {
        kxRefuse(simpleFolderRefusal());
        return false;
    }
    const Texts texts = simpleFolderConfirmation(folder->name(), int(owners.size()), int(folder->children().size()));
    if (!KXLibraryAlerts::confirmUnregisterWithTitle(texts.title, texts.message) || !kxIsLive(folder))
        return false;
    // The owners are read again and not taken from the list above, because clips may have been
    // added or jobs queued while the question was open.
    if (checkForRunningJobAffectingResourceOwners(context, folder->owners())) {
        kxRefuse(simpleFolderRefusal());
        return false;
    }
    kxDeleteInTransaction(context, [&] { deleteFolder(context, folder); });
    return true;
}

bool KXDeletion::confirmedDeleteProjectFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder || !folder->isProjectFolder()) {
        KXLibraryAlerts::beep();
        return false;
    }
    // Shared by the checks before and after the question. It captures by reference and reads the
    // owners and the project on each call, so the second call judges the current state. Either a
    // task touching an owner or a job filed under the project is enough to refuse.
    const auto refused = [&] {
        return checkForRunningJobAffectingResourceOwners(context, folder->owners()) ||
               kxHasJobsOfProject(context, folder->projectInfo());
    };
    if (refused()) {
        kxRefuse(projectRefusal());
        return false;
    }
    const QList<KXResourceOwnerRef> owners = folder->owners();
    // Sums the versions of each owner: three owners with 1, 2 and 1 versions are announced as 3
    // files and 4 versions.
    int versions = 0;
    for (const KXResourceOwnerRef& owner : owners)
        versions += int(owner->versions().size());
    const Texts texts = projectConfirmation(folder->name(), int(owners.size()), versions);
    if (!KXLibraryAlerts::confirmUnregisterWithTitle(texts.title, texts.message) || !kxIsLive(folder))
        return false;
    if (refused()) {
        kxRefuse(projectRefusal());
        return false;
    }
    // A project folder without project info falls back to deleteFolder, because deleteProject does
    // nothing for a null project and the folder would stay.
    const KXProjectInfoRef project = folder->projectInfo();
    kxDeleteInTransaction(context, [&] {
        if (project)
            deleteProject(context, project);
        else
            deleteFolder(context, folder);
    });
    return true;
}

bool KXDeletion::confirmedDeleteCameraRollFolder(KDManagedObjectContext* context, const KXFolderRef& folder)
{
    if (!folder || !folder->isCameraRollFolder())
        return false;
    if (checkForRunningJobAffectingResourceOwners(context, folder->owners())) {
        kxRefuse(cameraRollRefusal());
        return false;
    }
    const QList<KXResourceOwnerRef> owners = folder->owners();
    // A set of pointers counts each version once, even if it were reached through more than one
    // owner.
    QSet<const KPManagedObject*> versions;
    for (const KXResourceOwnerRef& owner : owners)
        for (const KXVersionRef& version : owner->versions())
            versions.insert(version.get());
    const Texts texts = cameraRollConfirmation(folder->name(), int(owners.size()), int(versions.size()));
    if (!KXLibraryAlerts::confirmUnregisterWithTitle(texts.title, texts.message) || !kxIsLive(folder))
        return false;
    if (checkForRunningJobAffectingResourceOwners(context, folder->owners())) {
        kxRefuse(cameraRollRefusal());
        return false;
    }
    kxDeleteInTransaction(context, [&] { deleteCameraRoll(context, folder); });
    return true;
}

bool KXDeletion::confirmedDeleteGrade(KDManagedObjectContext* context, const KXGradeRef& grade)
{
    if (!grade)
        return false;
    const Texts texts = gradeConfirmation(grade->name());
    // Grades are asked about through confirmDeletionWithTitle, where the folder deletions use
    // confirmUnregisterWithTitle. The grade must still be live after the answer, as with folders.
    if (!KXLibraryAlerts::confirmDeletionWithTitle(texts.title, texts.message) || !kxIsLive(grade))
        return false;
    kxDeleteInTransaction(context, [&] { deleteGrade(context, grade); });
    return true;
}

KXDeletion::Texts KXDeletion::smartFolderConfirmation(const QString& name)
{
    return {QStringLiteral("Do you really want to delete the smart folder \"%1\"?").arg(name), kxUndoneText};
}

KXDeletion::Texts KXDeletion::mediaBinConfirmation(const QString& name, int versions)
{
    // The arguments go in through one multi-argument call, which fills all places in a single
    // pass. A bin whose name contains "%2" therefore keeps that text, where chained calls would
    // replace it.
    return {QStringLiteral("Do you really want to unregister the media bin \"%1\"?").arg(name),
            QStringLiteral("Unregistering the media bin %1 will:\n \u2022 Unregister %2 %3\n \u2022 Delete no files.\n\n"
                           "This action can not be undone!\n")
                .arg(name, QString::number(versions), kxPlural(versions, "version", "versions"))};
}

KXDeletion::Texts KXDeletion::simpleFolderConfirmation(const QString& name, int owners, int bins)
{
    return {QStringLiteral("Do you really want to unregister the folder \"%1\"?").arg(name),
            QStringLiteral("Unregistering the folder %1 will:\n \u2022 Unregister %2 %3 in %4 %5\n \u2022 Delete no "
                           "files.\n\nThis action can not be undone!\n")
                .arg(name, QString::number(owners), kxPlural(owners, "version", "versions"), QString::number(bins),
                     kxPlural(bins, "bin", "bins"))};
}

KXDeletion::Texts KXDeletion::projectConfirmation(const QString& name, int files, int versions)
{
    // For the name Demo with 1 file and 3 versions the first bullet reads "Unregister 1 file and 3
    // versions". Places %2 to %5 alternate number and noun, so a change to the text must keep that
    // order.
    return {QStringLiteral("Do you really want to unregister the project: \"%1\"?").arg(name),
            QStringLiteral("Unregistering %1 will:\n \u2022 Unregister %2 %3 and %4 %5\n \u2022 Remove all associated "
                           "jobs and tasks from history\n \u2022 Remove all copy destinations\n \u2022 Delete no "
                           "resources on disk\n\nThis action can not be undone!\n")
                .arg(name, QString::number(files), kxPlural(files, "file", "files"), QString::number(versions),
                     kxPlural(versions, "version", "versions"))};
}

KXDeletion::Texts KXDeletion::cameraRollConfirmation(const QString& name, int clips, int versions)
{
    // The name fills %1 in both title and message, but each is a separate string with its own
    // numbering, so either can be reworded alone.
    return {QStringLiteral("Do you really want to unregister the camera roll \"%1\"?").arg(name),
            QStringLiteral("Removing camera roll %1 will:\n \u2022 Unregister %2 %3 and %4 %5\n \u2022 Delete no "
                           "files.\n\nThis action can not be undone!\n")
                .arg(name, QString::number(clips), kxPlural(clips, "clip", "clips"), QString::number(versions),
                     kxPlural(versions, "version", "versions"))};
}

KXDeletion::Texts KXDeletion::gradeConfirmation(const QString& name)
{
    return {QStringLiteral("Do you really want to delete the grade: \"%1\"?").arg(name), kxUndoneText};
}

// The refusal texts take no arguments, so the same wording serves the check before the question
// and the one after it.
KXDeletion::Texts KXDeletion::simpleFolderRefusal()
{
    return {QStringLiteral("Can not unregister folder"),
            QStringLiteral("The folder can't be deleted while jobs affecting the folder are running.")};
}

KXDeletion::Texts KXDeletion::projectRefusal()
{
    return {QStringLiteral("Can not unregister project"),
            QStringLiteral("The project can't be deleted while jobs affecting the project are running.")};
}

KXDeletion::Texts KXDeletion::cameraRollRefusal()
{
    return {QStringLiteral("Can not unregister camera roll"),
            QStringLiteral("The camera roll can't be deleted while jobs affecting the roll are running.")};
}
