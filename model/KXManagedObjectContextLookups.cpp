/*
 * Reads the stored library: each function fetches from the context and casts the generic objects
 * to model types. The list functions pass through kxLookupsTyped, which keeps a failed fetch apart
 * from one that found nothing. The single-object lookups pass through kxLookupsAny, where no match
 * and an object of the wrong class both end as null. The fixed folders take the same lookup, by
 * folder type, and add a log entry on a miss. No result is kept between calls and nothing is
 * inserted or changed, so each call asks the context again.
 */
#include "model/KXManagedObjectContextLookups.h"

#include "datastore/KDFetchUtility.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveTask.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXModelLog.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"

namespace {
// An unset list stays unset instead of becoming an empty one, so a caller can still tell "the
// fetch failed" from "the library has none".
template <typename T>
std::optional<QList<std::shared_ptr<T>>> kxLookupsTyped(const std::optional<QList<KPManagedObjectRef>>& objects)
{
    if (!objects)
        return std::nullopt;
    return kxCastObjects<T>(*objects);
}

// Entity name and T are independent, so they have to be changed together: a pair that does not
// match still compiles, and the dynamic cast then turns a found object into null at run time. No
// order is asked for, so when two objects share the value a caller cannot count on which one it
// gets.
template <typename T>
std::shared_ptr<T> kxLookupsAny(KPManagedObjectContext* context, const QString& entity, const QString& key, const QVariant& value)
{
    return std::dynamic_pointer_cast<T>(KUObjectGraphAccessors::anyObjectForEntityNamed(context, entity, key, value));
}

// The folder of the type, or null with the debug entry.
KXFolderRef kxLookupsSpecialFolder(KPManagedObjectContext* context, qint64 folderType, const char* name)
{
    KXFolderRef folder = kxLookupsAny<KXFolder>(context, QStringLiteral("Folder"), QStringLiteral("folderType"), folderType);
    // A miss is logged and still answered as null, so callers have to test the result. The name
    // serves the log text alone; the search goes by folderType.
    if (!folder)
        KU_LOG_FUNCTION(3, "debug", KXModelLogModule, QStringLiteral("can't find %1").arg(QLatin1String(name)));
    return folder;
}
} // namespace

namespace XMManagedObjectContext {

std::optional<QList<KXProjectInfoRef>> projectInfos(KDManagedObjectContext* context)
{
    // The false is passed for this entity alone; the other lists here leave that argument out, so
    // this call is not a pattern to copy to them unchecked.
    return kxLookupsTyped<KXProjectInfo>(KDFetchUtility::allObjectsForEntity(QStringLiteral("ProjectInfo"), context, false));
}

std::optional<QList<KXTapeSetRef>> tapeSets(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXTapeSet>(KDFetchUtility::allObjectsForEntity(QStringLiteral("TapeSet"), context));
}

std::optional<QList<KXTapeRef>> tapes(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXTape>(KDFetchUtility::allObjectsForEntity(QStringLiteral("Tape"), context));
}

std::optional<QList<KXVolumeRef>> volumeInfos(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXVolume>(KDFetchUtility::allObjectsForEntity(QStringLiteral("Volume"), context));
}

std::optional<QList<KXArchiveRef>> archives(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXArchive>(KDFetchUtility::allObjectsForEntity(QStringLiteral("Archive"), context));
}

std::optional<QList<KXArchiveResourceRef>> archiveResources(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXArchiveResource>(KDFetchUtility::allObjectsForEntity(QStringLiteral("ArchiveResource"), context));
}

std::optional<QList<KXVideoVersionRef>> videoVersions(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXVideoVersion>(KDFetchUtility::allObjectsForEntity(QStringLiteral("VideoVersion"), context));
}

std::optional<QList<KXVideoResourceRef>> videoResources(KDManagedObjectContext* context)
{
    return kxLookupsTyped<KXVideoResource>(KDFetchUtility::allObjectsForEntity(QStringLiteral("VideoResource"), context));
}

std::optional<QList<KXActivityJobRef>> queuedOrRunningActivityJobs(KDManagedObjectContext* context)
{
    // The three identifiers fill the %@ places from left to right. Another state would need both a
    // further OR term and a further list entry, or the places and values no longer match up.
    const KPPredicateRef predicate = KPPredicate::predicateWithFormat(
        QStringLiteral("( stateIdentifier == %@ ) OR ( stateIdentifier == %@ ) OR ( stateIdentifier == %@ )"),
        {KXWorkState::startedWorkState()->identifier(), KXWorkState::scheduledWorkState()->identifier(),
         KXWorkState::unscheduledWorkState()->identifier()});
    return kxLookupsTyped<KXActivityJob>(KDFetchUtility::allObjectsForEntity(QStringLiteral("ActivityJob"), predicate, context));
}

std::optional<QList<KXActivityJobRef>> unreadActivityJobs(KDManagedObjectContext* context)
{
    // %K inserts readFlag as an attribute name. With %@ it would become a string constant, and the
    // predicate would compare that text with false instead of reading each job.
    const KPPredicateRef predicate =
        KPPredicate::predicateWithFormat(QStringLiteral("( %K == %@ )"), {QStringLiteral("readFlag"), false});
    return kxLookupsTyped<KXActivityJob>(KDFetchUtility::allObjectsForEntity(QStringLiteral("ActivityJob"), predicate, context));
}

std::optional<QList<KXCopyTaskRef>> copyTasksWithUIDPrefix(KDManagedObjectContext* context, const QString& prefix)
{
    // The prefix is bound as a value, not pasted into the format, so quotes or % signs in it
    // cannot alter the predicate. With the prefix "ab", the uid "AB12" matches and "xab1" does
    // not.
    const KPPredicateRef predicate = KPPredicate::predicateWithFormat(QStringLiteral("uid BEGINSWITH[cd] %@"), {prefix});
    return kxLookupsTyped<KXCopyTask>(KDFetchUtility::allObjectsForEntity(QStringLiteral("CopyTask"), predicate, context));
}

// Tapes are looked up by their identifier attribute, while the lookups below go by uid.
KXTapeRef tapeWithIdentifier(KPManagedObjectContext* context, const QString& identifier)
{
    return kxLookupsAny<KXTape>(context, QStringLiteral("Tape"), QStringLiteral("identifier"), identifier);
}

// The result has the general task type. A caller that needs one kind of task uses the narrower
// functions below, which answer null for a task of another class.
KXActivityTaskRef activityTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXActivityTask>(context, QStringLiteral("ActivityTask"), QStringLiteral("uid"), uid);
}

KXActivityJobRef activityJobWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXActivityJob>(context, QStringLiteral("ActivityJob"), QStringLiteral("uid"), uid);
}

KXCopyTaskRef copyTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXCopyTask>(context, QStringLiteral("CopyTask"), QStringLiteral("uid"), uid);
}

KXVerifyTaskRef verifyTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXVerifyTask>(context, QStringLiteral("VerifyTask"), QStringLiteral("uid"), uid);
}

KXRelinkTaskRef relinkTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXRelinkTask>(context, QStringLiteral("RelinkTask"), QStringLiteral("uid"), uid);
}

KXRenderTaskRef renderTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXRenderTask>(context, QStringLiteral("RenderTask"), QStringLiteral("uid"), uid);
}

KXArchiveTaskRef archiveTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXArchiveTask>(context, QStringLiteral("ArchiveTask"), QStringLiteral("uid"), uid);
}

KXRestoreTaskRef restoreTaskWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXRestoreTask>(context, QStringLiteral("RestoreTask"), QStringLiteral("uid"), uid);
}

KXVideoVersionRef videoVersionWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXVideoVersion>(context, QStringLiteral("VideoVersion"), QStringLiteral("uid"), uid);
}

KXVersionRef versionWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXVersion>(context, QStringLiteral("Version"), QStringLiteral("uid"), uid);
}

KXGradeRef gradeWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXGrade>(context, QStringLiteral("Grade"), QStringLiteral("uid"), uid);
}

KXFolderRef folderWithUID(KPManagedObjectContext* context, const QString& uid)
{
    return kxLookupsAny<KXFolder>(context, QStringLiteral("Folder"), QStringLiteral("uid"), uid);
}

// Starts from the project infos and not from the Folder entity, so a folder that no project info
// points to gives null here even where folderWithUID would find it.
KXFolderRef projectFolderWithUID(KPManagedObjectContext* context, const QString& uid)
{
    // The uid takes no part in this fetch; the loop below compares it, at a cost that grows with
    // the number of infos.
    const auto infos = KUObjectGraphAccessors::objectsForEntityNamedMatchingAnyValues(context, QStringLiteral("ProjectInfo"),
                                                                                      std::nullopt, QString());
    // A failed fetch gives the same null as no match, so here, unlike in the list functions, the
    // caller cannot tell them apart.
    if (!infos)
        return nullptr;
    for (const KPManagedObjectRef& object : *infos) {
        auto info = std::dynamic_pointer_cast<KXProjectInfo>(object);
        // An info without a folder is passed over and the search goes on, so one incomplete
        // project does not hide the ones after it.
        KXFolderRef folder = info ? info->folder() : nullptr;
        if (folder && folder->uid() == uid)
            return folder;
    }
    return nullptr;
}

} // namespace XMManagedObjectContext

namespace XMSpecialObjects {

KXFolderRef projectsRootFolder(KPManagedObjectContext* context)
{
    // The number has to equal the folderType stored in existing libraries; with another value
    // their folder would no longer be found. The text beside it has to be kept in step by hand, or
    // the log names the wrong folder.
    return kxLookupsSpecialFolder(context, 20001, "projectsRootFolder");
}

KXFolderRef libraryRootFolder(KPManagedObjectContext* context)
{
    return kxLookupsSpecialFolder(context, 20009, "libraryRootFolder");
}

KXFolderRef globalJobsFolder(KPManagedObjectContext* context)
{
    return kxLookupsSpecialFolder(context, 20010, "globalJobsFolder");
}

KXFolderRef volumesRootFolder(KPManagedObjectContext* context)
{
    // The type numbers do not follow the order of these functions (20002 comes here after 20010),
    // so a new one cannot be derived from its neighbours.
    return kxLookupsSpecialFolder(context, 20002, "volumesRootFolder");
}

} // namespace XMSpecialObjects
