/*
 * Completes a library's objects after its store has been migrated. Each KDPostMigration subclass
 * enters at migrateWithContext, fetches objects with the kxMigration helpers and writes missing or
 * derived values back to them. The job step builds on what the migration policies left behind:
 * tasks with work states and dates, and offload jobs with a placeholder path. The other steps add
 * production infos, identities and a smart folder, or copy values out of stored header infos. None
 * of the steps saves the context itself.
 */
#include "model/migrations/KXPostMigrations.h"

#include "datastore/KDManagedObject.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUClasses.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "model/KXActivityJob.h"
#include "model/KXFolder.h"
#include "model/KXMetadata.h"
#include "model/migrations/KXMigrationFetches.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QSet>

KP_REGISTER_CLASS(KDJobAndTaskRefactoringPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDProductionInfoPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDAddMantadoryPropertiesPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDAddRegisteredTodaySmartFolderPostMigration, KDPostMigration);
KP_REGISTER_CLASS(KDExplicitHeaderInfoPropertiesPostMigration, KDPostMigration);

namespace {
constexpr qint64 kKXPostMigrationSmartFolderSortBase = 2000000;

bool kxPostMigrationHasValue(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

// A null QDateTime stands for an unset date, so the searches over a job's tasks can pass over it
// with isNull().
QDateTime kxPostMigrationDate(const KPManagedObjectRef& object, const QString& key)
{
    const QVariant value = object->valueForKey(key);
    return kxPostMigrationHasValue(value) ? value.toDateTime() : QDateTime();
}

// Null comes back for an object not served by KXMetadata as well as for metadata without a header
// info; callers treat both as nothing to copy.
std::shared_ptr<XBHeaderInfo> kxPostMigrationHeaderInfo(const KPManagedObjectRef& metadata)
{
    const auto stored = std::dynamic_pointer_cast<KXMetadata>(metadata);
    return stored ? stored->headerInfo() : nullptr;
}
} // namespace

// ---- 69: jobs and tasks ------------------------------------------------------------------------

void KDJobAndTaskRefactoringPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    for (const KPManagedObjectRef& job : kxMigrationFetch(context, QStringLiteral("OffloadJob")))
        migrateJob(job);
    for (const KPManagedObjectRef& job : kxMigrationFetch(context, QStringLiteral("OffloadJob")))
        migrateOffloadJob(job);
}

void KDJobAndTaskRefactoringPostMigration::migrateJob(const KPManagedObjectRef& job)
{
    const auto activity = std::dynamic_pointer_cast<KXActivityJob>(job);
    bool allFinished = true;
    bool anyFailed = false;
    if (activity) {
        allFinished = activity->allSubtasksAreFinished();
        anyFailed = activity->anySubtaskIsFailed();
    } else {
        // An entity served by another class: the same questions over the stored identifiers.
        for (const KPManagedObjectRef& task : job->objectsForKey(QStringLiteral("children"))) {
            // With no tasks the loop leaves allFinished true and anyFailed false, which makes the
            // job successful. A single task that is unfinished or finished unsuccessfully makes it
            // unsuccessful.
            const KXWorkStateKind kind = kxWorkStateKind(task->valueForKey(QStringLiteral("stateIdentifier")).toString());
            allFinished = allFinished && kxWorkStateIsFinished(kind);
            anyFailed = anyFailed || kind == KXWorkStateKind::FinishedUnsuccessfully;
        }
    }
    const KXWorkStateRef state = allFinished && !anyFailed ? KXWorkState::finishedSuccessfullyWorkState()
                                                           : KXWorkState::finishedUnsuccessfullyWorkState();
    if (activity)
        activity->setState(state);
    else
        job->setValueForKey(state->identifier(), QStringLiteral("stateIdentifier"));
    // Tasks running from 09:00 to 09:30 and from 09:10 to 10:05 give the job 09:00 and 10:05. A
    // missing start takes the finish date, so the finish has to be settled first.
    QDateTime finish = latestFinishDateOfJob(job);
    QDateTime start = earliestStartDateOfJob(job);
    // A finished job needs both dates to validate: without any from its tasks it takes the
    // migration's time.
    if (finish.isNull())
        finish = QDateTime::currentDateTimeUtc();
    if (start.isNull())
        start = finish;
    job->setValueForKey(finish, QStringLiteral("finishDate"));
    job->setValueForKey(start, QStringLiteral("startDate"));
    // Progress is full for an unsuccessful job too, since both states chosen above are finished
    // ones.
    job->setValueForKey(1.0, QStringLiteral("progress"));
}

QDateTime KDJobAndTaskRefactoringPostMigration::earliestStartDateOfJob(const KPManagedObjectRef& job) const
{
    QDateTime result;
    for (const KPManagedObjectRef& task : job->objectsForKey(QStringLiteral("children"))) {
        const QDateTime date = kxPostMigrationDate(task, QStringLiteral("startDate"));
        // Tasks without a start date are passed over: an invalid QDateTime orders before every
        // valid one and would otherwise win the search for the earliest.
        if (!date.isNull() && (result.isNull() || date < result))
            result = date;
    }
    return result;
}

QDateTime KDJobAndTaskRefactoringPostMigration::latestFinishDateOfJob(const KPManagedObjectRef& job) const
{
    QDateTime result;
    for (const KPManagedObjectRef& task : job->objectsForKey(QStringLiteral("children"))) {
        const QDateTime date = kxPostMigrationDate(task, QStringLiteral("finishDate"));
        if (!date.isNull() && (result.isNull() || date > result))
            result = date;
    }
    return result;
}

void KDJobAndTaskRefactoringPostMigration::migrateOffloadJob(const KPManagedObjectRef& job)
{
    KPManagedObjectContext* context = job->managedObjectContext();
    // The placeholder is read before the relationships are cleared, because the deletion still
    // needs it. Both links are cut before it is deleted, so the job doesn't refer to a deleted
    // object.
    const KPManagedObjectRef placeholder = job->objectForKey(QStringLiteral("sourcePath"));
    job->setObjectsForKey({}, QStringLiteral("destinationPaths"));
    job->setObjectForKey(nullptr, QStringLiteral("sourcePath"));
    if (placeholder)
        context->deleteObject(placeholder);

    const QList<KPManagedObjectRef> tasks = job->objectsForKey(QStringLiteral("children"));
    // value(0) gives a null pointer for an empty list, where front() would be invalid. This first
    // task supplies the paths, source volume and name for the whole job.
    const KPManagedObjectRef task = tasks.value(0);
    if (task) {
        const QList<KPManagedObjectRef> configured = task->objectsForKey(QStringLiteral("destinationPaths"));
        const QList<KPManagedObjectRef> resolved = task->objectsForKey(QStringLiteral("resolvedDestinationPaths"));
        QList<KPManagedObjectRef> copies;
        // With two configured and two resolved paths the configured ones are copied; with two
        // configured and three resolved, the resolved ones.
        for (const KPManagedObjectRef& path : configured.size() == resolved.size() ? configured : resolved) {
            // The job gets copies, so the task keeps its own path objects. The volume info is a
            // relationship and is set separately; the copy and the original then refer to the same
            // one.
            const KPManagedObjectRef copy = KUManagedObjectCopying::copyAttributes(path);
            copy->setObjectForKey(path->objectForKey(QStringLiteral("volumeInfo")), QStringLiteral("volumeInfo"));
            copies.append(copy);
        }
        job->setObjectsForKey(copies, QStringLiteral("destinationPaths"));
    }
    const KPManagedObjectRef sourcePath = context->insertNewObjectForEntityForName(QStringLiteral("DestinationPath"));
    // Each lookup allows for a missing link before it, so a job without tasks ends with neither
    // resource nor volume and takes the unknown names below.
    const KPManagedObjectRef resource = task ? task->objectForKey(QStringLiteral("sourceResource")) : nullptr;
    const KPManagedObjectRef volume = resource ? resource->objectForKey(QStringLiteral("volume")) : nullptr;
    if (resource) {
        // A resource without a volume gives the job an empty name; "Unknown" is kept for jobs
        // without any resource.
        job->setValueForKey(volume ? volume->valueForKey(QStringLiteral("label")) : QVariant(), QStringLiteral("name"));
        sourcePath->setValueForKey(QString(QLatin1String("")), QStringLiteral("relativePath"));
    } else {
        sourcePath->setValueForKey(QStringLiteral("unknownPath"), QStringLiteral("relativePath"));
        job->setValueForKey(QStringLiteral("Unknown"), QStringLiteral("name"));
    }
    sourcePath->setObjectForKey(volume, QStringLiteral("volumeInfo"));
    job->setObjectForKey(sourcePath, QStringLiteral("sourcePath"));
}

// ---- 69: production infos, identities, smart folders -------------------------------------------

void KDProductionInfoPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    // A production info that is already present is kept, so running the step again leaves such
    // project infos alone.
    for (const KPManagedObjectRef& info : kxMigrationFetch(context, QStringLiteral("ProjectInfo")))
        if (!info->objectForKey(QStringLiteral("productionInfo")))
            info->setObjectForKey(context.insertNewObjectForEntityForName(QStringLiteral("ProductionInfo")),
                                  QStringLiteral("productionInfo"));
}

void KDAddMantadoryPropertiesPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    const QStringList names = KUClasses::allClassNamesWithPrefixSubclassOfClass(QStringLiteral("KX"), KDManagedObject::staticClassName());
    const QSet<QString> classes(names.cbegin(), names.cend());
    const KPManagedObjectModelRef model = context.persistentStoreCoordinator()->managedObjectModel();
    const KPPredicateRef noUid = KPPredicate::withFormat("uid == nil");
    const KPPredicateRef noCreationDate = KPPredicate::withFormat("creationDate == nil");
    for (const KPEntityDescription* entity : model->entities()) {
        // An abstract entity has no objects of its own, and its concrete sub-entities come up in
        // this loop by themselves. Entities served by a class outside the KX subclasses of
        // KDManagedObject are left alone.
        if (entity->isAbstract() || !classes.contains(entity->managedObjectClassName()))
            continue;
        // A sub-entity's fetch also tests the entity column, whose index SQLite may take in
        // place of the attribute's and then read every row of the entity: the whole table is
        // asked first, from the attribute's index alone.
        if (entity->attributeNamed(QStringLiteral("uid")) &&
            kxMigrationTableMayMatch(context, entity, QStringLiteral("uid"), noUid))
            for (const KPManagedObjectRef& object : kxMigrationFetch(context, entity->name(), noUid))
                object->setValueForKey(KUStringSequenceCompare::UUID(), QStringLiteral("uid"));
        // The count covers the root entity's whole table, so it can say yes because of a sibling
        // entity's row; the fetch then finds nothing for this entity and the loop does no work.
        if (entity->attributeNamed(QStringLiteral("creationDate")) &&
            kxMigrationTableMayMatch(context, entity, QStringLiteral("creationDate"), noCreationDate)) {
            // One time is taken for each entity, so the objects filled here share a creation date
            // and can't be ordered among themselves by it. The uid above is made anew for each
            // object, since it has to tell them apart.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const KPManagedObjectRef& object : kxMigrationFetch(context, entity->name(), noCreationDate))
                object->setValueForKey(now, QStringLiteral("creationDate"));
        }
    }
}

void KDAddRegisteredTodaySmartFolderPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    for (const KPManagedObjectRef& project : kxMigrationProjects(context))
        insertNewSmartFolderWithTitle(QStringLiteral("Registered today"),
                                      QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\""),
                                      project);
}

KPManagedObjectRef KDAddRegisteredTodaySmartFolderPostMigration::insertNewSmartFolderWithTitle(const QString& title,
                                                                                               const QString& predicateString,
                                                                                               const KPManagedObjectRef& project)
{
    KPManagedObjectContext* context = project->managedObjectContext();
    // Taken before the new folder is inserted, so that only smart folders already there are
    // counted: with two of them the new index is 2000002.
    const QVariant sortIndex = sortIndexForSmartFolder(project);
    const KPManagedObjectRef folder = context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    folder->setValueForKey(sortIndex, QStringLiteral("sortIndex"));
    folder->setValueForKey(title, QStringLiteral("name"));
    folder->setValueForKey(qint64(KXFolderTypeSmartFolder), QStringLiteral("folderType"));
    folder->setObjectForKey(project, QStringLiteral("parent"));
    const KPManagedObjectRef info = context->insertNewObjectForEntityForName(QStringLiteral("SmartFolderInfo"));
    info->setValueForKey(predicateString, QStringLiteral("predicateString"));
    folder->setObjectForKey(info, QStringLiteral("smartFolderInfo"));
    return folder;
}

QVariant KDAddRegisteredTodaySmartFolderPostMigration::sortIndexForSmartFolder(const KPManagedObjectRef& project) const
{
    // Only direct children of the project are counted, so a smart folder nested deeper doesn't
    // change the index.
    qint64 smartFolders = 0;
    for (const KPManagedObjectRef& child : project->objectsForKey(QStringLiteral("children")))
        if (child->valueForKey(QStringLiteral("folderType")).toInt() == qint64(KXFolderTypeSmartFolder))
            ++smartFolders;
    return QVariant(qlonglong(kKXPostMigrationSmartFolderSortBase + smartFolders));
}

// ---- 88: properties out of the header infos ----------------------------------------------------

void KDExplicitHeaderInfoPropertiesPostMigration::migrateWithContext(KDManagedObjectContext& context)
{
    // The three passes don't depend on each other: each fetches its own entity and writes only to
    // the objects it fetched.
    setSidecarPropertiesFromHeaderInfo(context);
    setRawClipPropertyFromHeaderInfo(context);
    setHeaderTypeFromHeaderInfoToMetadata(context);
}

void KDExplicitHeaderInfoPropertiesPostMigration::setSidecarPropertiesFromHeaderInfo(KDManagedObjectContext& context)
{
    for (const KPManagedObjectRef& sidecar : kxMigrationFetch(context, QStringLiteral("Sidecar"), {}, true)) {
        const KPManagedObjectRef metadata = sidecar->objectForKey(QStringLiteral("metadata"));
        const std::shared_ptr<XBHeaderInfo> info = metadata ? kxPostMigrationHeaderInfo(metadata) : nullptr;
        // A dynamic_cast of a null pointer gives null, so the one test below covers missing
        // metadata, a missing header info and a header info of another kind.
        const auto* sidecarInfo = dynamic_cast<const XBSidecarHeaderInfo*>(info.get());
        if (!sidecarInfo)
            continue;
        // Both flags are written whenever there is a sidecar header, false included.
        sidecar->setValueForKey(sidecarInfo->isClipCompanionSidecar(), QStringLiteral("companionSidecar"));
        sidecar->setValueForKey(sidecarInfo->canReferenceMultipleClips(), QStringLiteral("referenceMultipleClips"));
    }
}

void KDExplicitHeaderInfoPropertiesPostMigration::setRawClipPropertyFromHeaderInfo(KDManagedObjectContext& context)
{
    // Only what a header info holds is written: the step also runs again on libraries already of
    // version 88 (whose clips may have no header info), and must leave their values as they are.
    for (const KPManagedObjectRef& clip : kxMigrationFetch(context, QStringLiteral("VideoClip"), {}, true)) {
        const KPManagedObjectRef metadata = clip->objectForKey(QStringLiteral("metadata"));
        const std::shared_ptr<XBHeaderInfo> info = metadata ? kxPostMigrationHeaderInfo(metadata) : nullptr;
        if (!info)
            continue;
        // Validity is tested for each value, not for the clip as a whole: a header with a pixel
        // width and height but nothing else writes two keys and leaves the other three as they
        // are. A valid zero is written like any other number.
        const std::pair<QVariant, const char*> values[] = {{info->rawPixelWidth(), "rawPixelWidth"},
                                                           {info->rawPixelHeight(), "rawPixelHeight"},
                                                           {info->rawCropOriginX(), "rawCropOriginX"},
                                                           {info->rawCropOriginY(), "rawCropOriginY"},
                                                           {info->keyFrameInterval(), "keyFrameInterval"}};
        for (const auto& [value, key] : values)
            if (value.isValid())
                clip->setValueForKey(value, QLatin1String(key));
    }
}

void KDExplicitHeaderInfoPropertiesPostMigration::setHeaderTypeFromHeaderInfoToMetadata(KDManagedObjectContext& context)
{
    // The type passes through quint32 before it is widened to 64 bits, so a value with the top bit
    // set is stored as a positive number: 0x80000000 becomes 2147483648, not -2147483648. Metadata
    // without a header info keeps its stored type.
    for (const KPManagedObjectRef& metadata : kxMigrationFetch(context, QStringLiteral("Metadata"), {}, true))
        if (const std::shared_ptr<XBHeaderInfo> info = kxPostMigrationHeaderInfo(metadata))
            metadata->setValueForKey(QVariant(qlonglong(quint32(info->headerType()))), QStringLiteral("headerType"));
}
