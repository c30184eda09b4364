// The step from 68 to 69: the policies of the mapping file turn the old jobs and tasks into the
// new kinds, then the post-migrations of 69 complete them, and the whole store saves.
#include "datastore/KDUserInterfaceDelegate.h"
#include "model/KXWorkState.h"
#include "model/migrations/KXPostMigrations.h"
#include "model/migrations/tests/KXMigrationTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// A missing object yields "(none)" and a null value yields an empty text, so a comparison with an
// empty text also proves that the object exists. The tests can pass a null reference and get a
// readable failure instead of a crash.
QString kxJobMigrationText(const KPManagedObjectRef& object, const char* key)
{
    return object ? object->valueForKey(QLatin1String(key)).toString() : QStringLiteral("(none)");
}

QStringList kxJobMigrationPaths(const QList<KPManagedObjectRef>& paths)
{
    QStringList out;
    for (const KPManagedObjectRef& path : paths)
        out.append(kxJobMigrationText(path, "relativePath"));
    // The paths come from a to-many relationship, so they are sorted for a comparison that does
    // not hang on its order. Duplicates stay in the list and would show up.
    out.sort();
    return out;
}

// The first match wins and a null reference stands for none, so the name looked for should be
// unique among the objects passed.
KPManagedObjectRef kxJobMigrationNamed(const QList<KPManagedObjectRef>& objects, const QString& name)
{
    for (const KPManagedObjectRef& object : objects)
        if (object->valueForKey(QStringLiteral("name")).toString() == name)
            return object;
    return nullptr;
}

// A v68 store: three offload-like jobs of copy tasks, a verify-only job, an archive job, a job
// without tasks; clips with and without infos; two projects.
void kxJobMigrationFill(KDManagedObjectContext& context)
{
    // The label is what the migrated job and its paths are recognised by later: the expected job
    // name "A001" can only come from here, as the old job is called "Offload".
    const auto volume = kxMigrationInsert(context, QStringLiteral("Volume"),
                                          {{QStringLiteral("label"), QStringLiteral("A001")},
                                           {QStringLiteral("diskUuid"), QStringLiteral("label=A001_created=x_size=1_fsType=msdos")}});
    const auto resource = kxMigrationInsert(context, QStringLiteral("VideoResource"), {{QStringLiteral("relativePath"), QStringLiteral("/A001C001.mov")}});
    resource->setObjectForKey(volume, QStringLiteral("volume"));
    QList<KPManagedObjectRef> configured;
    QList<KPManagedObjectRef> resolved;
    // The configured paths get no volume, unlike the resolved ones below. A migrated destination
    // that has a volume therefore shows which list it was copied from.
    for (const char* path : {"/Shuttle", "/RAID"})
        configured.append(kxMigrationInsert(context, QStringLiteral("DestinationPath"), {{QStringLiteral("relativePath"), QLatin1String(path)}}));
    // There are three resolved paths against two configured ones, because the unequal counts are
    // the case in which the resolved list is expected to win.
    for (const char* path : {"/Shuttle/A001", "/RAID/A001", "/RAID/A001-2"}) {
        resolved.append(kxMigrationInsert(context, QStringLiteral("DestinationPath"), {{QStringLiteral("relativePath"), QLatin1String(path)}}));
        resolved.last()->setObjectForKey(volume, QStringLiteral("volumeInfo"));
    }
    const auto copyTask = [&](const QString& job, bool finished, const QDateTime& start, const QDateTime& finish) {
        QVariantMap values{{QStringLiteral("isFinished"), finished},
                           {QStringLiteral("isFailed"), false},
                           {QStringLiteral("objectName"), job + QStringLiteral(" copy")}};
        // An invalid date is left out of the values, so the task is stored without that field and
        // the migration has to supply it.
        if (start.isValid())
            values.insert(QStringLiteral("startDate"), start);
        if (finish.isValid())
            values.insert(QStringLiteral("finishDate"), finish);
        return kxMigrationInsert(context, QStringLiteral("CopyTask"), values);
    };
    const auto offload = kxMigrationInsert(context, QStringLiteral("ActivityJob"), {{QStringLiteral("name"), QStringLiteral("Offload")}});
    // The spans overlap, so the job's dates must come from different tasks: the start from the
    // first, (10, 0), and the finish from the second, (11, 30).
    for (const auto& [start, finish] : {std::pair{kxMigrationTime(10, 0), kxMigrationTime(11, 0)},
                                        std::pair{kxMigrationTime(10, 5), kxMigrationTime(11, 30)}}) {
        const auto task = copyTask(QStringLiteral("Offload"), true, start, finish);
        task->setObjectForKey(offload, QStringLiteral("job"));
        // Both tasks share one source resource, and through it the volume that gives the new job
        // its name and source path.
        task->setObjectForKey(resource, QStringLiteral("sourceResource"));
        task->setObjectsForKey(configured, QStringLiteral("destinationPaths"));
        task->setObjectsForKey(resolved, QStringLiteral("resolvedDestinationPaths"));
    }
    // A copy that never finished and has no source and no dates.
    const auto aborted = kxMigrationInsert(context, QStringLiteral("ActivityJob"), {{QStringLiteral("name"), QStringLiteral("Aborted")}});
    // Neither flag is set on this task, neither finished nor failed, and it has no dates. The
    // migration has to decide on a state by itself.
    const auto abortedTask = copyTask(QStringLiteral("Aborted"), false, {}, {});
    abortedTask->setObjectForKey(aborted, QStringLiteral("job"));
    // One configured path, "/Shuttle", stands against one resolved path, "/RAID". The counts are
    // equal and the texts differ, so the result tells which list was used.
    abortedTask->setObjectsForKey(configured.mid(0, 1), QStringLiteral("destinationPaths"));
    abortedTask->setObjectsForKey(configured.mid(1, 1), QStringLiteral("resolvedDestinationPaths"));

    const auto verify = kxMigrationInsert(context, QStringLiteral("ActivityJob"), {{QStringLiteral("name"), QStringLiteral("Verify")}});
    // This task gets no values at all, so it covers a task that never ran and is of a kind that
    // must not turn its job into an offload job.
    kxMigrationInsert(context, QStringLiteral("VerifyTask"))->setObjectForKey(verify, QStringLiteral("job"));
    const auto archive = kxMigrationInsert(context, QStringLiteral("ActivityJob"), {{QStringLiteral("name"), QStringLiteral("Archive")}});
    // Both flags are true, so the failure has to win over the finish. Only the finish date is
    // given, which forces the start to be derived from it.
    kxMigrationInsert(context, QStringLiteral("ArchiveTask"),
                      {{QStringLiteral("isFinished"), true}, {QStringLiteral("isFailed"), true},
                       {QStringLiteral("finishDate"), kxMigrationTime(12, 0)}})
        ->setObjectForKey(archive, QStringLiteral("job"));
    kxMigrationInsert(context, QStringLiteral("ActivityJob"), {{QStringLiteral("name"), QStringLiteral("Empty")}});

    // This clip lacks the camera and production infos and must receive them, while the next clip
    // has both and must keep its own.
    const auto bare = kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("name"), QStringLiteral("bare")}});
    bare->setObjectForKey(kxMigrationInsert(context, QStringLiteral("UserInfo")), QStringLiteral("userInfo"));
    const auto described = kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("name"), QStringLiteral("described")}});
    described->setObjectForKey(kxMigrationInsert(context, QStringLiteral("CameraInfo"), {{QStringLiteral("manufacturer"), QStringLiteral("ARRI")}}),
                               QStringLiteral("cameraInfo"));
    described->setObjectForKey(kxMigrationInsert(context, QStringLiteral("ProductionInfo"), {{QStringLiteral("production"), QStringLiteral("Feature")}}),
                               QStringLiteral("productionInfo"));

    // With two smart folders the sort indexes 2000000 and 2000001 are taken; with none the
    // numbering has to start by itself. The project names "Day 2" and "Day 0" tell the cases apart
    // in the checks.
    for (int smartFolders : {2, 0}) {
        const auto project = kxMigrationInsert(context, QStringLiteral("Folder"),
                                               {{QStringLiteral("name"), QStringLiteral("Day %1").arg(smartFolders)},
                                                {QStringLiteral("folderType"), 20003}});
        project->setObjectForKey(kxMigrationInsert(context, QStringLiteral("ProjectInfo")), QStringLiteral("projectInfo"));
        for (int i = 0; i < smartFolders; ++i)
            kxMigrationInsert(context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Smart %1").arg(i)},
                                                                  {QStringLiteral("folderType"), 20014},
                                                                  {QStringLiteral("sortIndex"), 2000000 + i}})
                ->setObjectForKey(project, QStringLiteral("parent"));
        // A child of another folder type and without a sort index must not count when the next
        // index for smart folders is worked out.
        kxMigrationInsert(context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Bin")}, {QStringLiteral("folderType"), 20004}})
            ->setObjectForKey(project, QStringLiteral("parent"));
    }
}
} // namespace

TEST(KXJobMigration, OldJobsBecomeOffloadAndPlainJobsWhoseStoreValidates)
{
    KXMigrationLibrary library({68, 69});
    const auto store = library.migrated(kxJobMigrationFill);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;

    // Fetching ActivityJob also returns the offload jobs, so one list holds both kinds. The entity
    // name is put before each job name to make the kind part of the comparison.
    const QList<KPManagedObjectRef> jobs = kxMigrationObjects(context, QStringLiteral("ActivityJob"));
    QStringList kinds;
    for (const KPManagedObjectRef& job : jobs)
        kinds.append(job->entity()->name() + QLatin1Char(' ') + kxJobMigrationText(job, "name"));
    kinds.sort();
    // The job without tasks is gone; copy jobs are offload jobs named after their source volume.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("ActivityJob Archive"), QStringLiteral("ActivityJob Verify"),
                                  QStringLiteral("OffloadJob A001"), QStringLiteral("OffloadJob Unknown")}));

    const KPManagedObjectRef offload = kxJobMigrationNamed(jobs, QStringLiteral("A001"));
    ASSERT_TRUE(offload);
    // Both tasks are finished and neither has failed, so the job as a whole counts as successful.
    EXPECT_EQ(kxJobMigrationText(offload, "stateIdentifier"), KXWorkState::finishedSuccessfullyWorkState()->identifier());
    EXPECT_EQ(offload->valueForKey(QStringLiteral("startDate")).toDateTime(), kxMigrationTime(10, 0));
    EXPECT_EQ(offload->valueForKey(QStringLiteral("finishDate")).toDateTime(), kxMigrationTime(11, 30));
    EXPECT_EQ(offload->valueForKey(QStringLiteral("progress")).toDouble(), 1.0);
    // Three resolved paths against two configured: the resolved ones, copied with their volume.
    const QList<KPManagedObjectRef> destinations = offload->objectsForKey(QStringLiteral("destinationPaths"));
    EXPECT_EQ(kxJobMigrationPaths(destinations),
              (QStringList{QStringLiteral("/RAID/A001"), QStringLiteral("/RAID/A001-2"), QStringLiteral("/Shuttle/A001")}));
    // value(0) gives a null reference for an empty list, which the assertion then catches. It does
    // not matter which of the two tasks comes first, as the fields checked are the same for both.
    const KPManagedObjectRef task = offload->objectsForKey(QStringLiteral("children")).value(0);
    ASSERT_TRUE(task);
    const QList<KPManagedObjectRef> resolved = task->objectsForKey(QStringLiteral("resolvedDestinationPaths"));
    EXPECT_EQ(resolved.size(), 3);
    for (const KPManagedObjectRef& path : destinations) {
        // The job must own copies. If it had taken over the task's own path objects, they would be
        // found in the task's list here.
        EXPECT_FALSE(resolved.contains(path));
        // The volume has to be carried along with the text, as a copy of relativePath alone would
        // show "(none)".
        EXPECT_EQ(kxJobMigrationText(path->objectForKey(QStringLiteral("volumeInfo")), "label"), QStringLiteral("A001"));
    }
    const KPManagedObjectRef source = offload->objectForKey(QStringLiteral("sourcePath"));
    // The source is the root of the volume, so its path is empty. A missing source would read
    // "(none)" and fail, so this line checks its existence too.
    EXPECT_EQ(kxJobMigrationText(source, "relativePath"), QString());
    EXPECT_EQ(kxJobMigrationText(source ? source->objectForKey(QStringLiteral("volumeInfo")) : nullptr, "label"), QStringLiteral("A001"));
    // The tasks' state, name and dates come from the old flags and fields.
    EXPECT_EQ(kxJobMigrationText(task, "stateIdentifier"), KXWorkState::finishedSuccessfullyWorkState()->identifier());
    // The text was stored under objectName in the old model and is expected under name in the new
    // one.
    EXPECT_EQ(kxJobMigrationText(task, "name"), QStringLiteral("Offload copy"));

    // Without a source resource: "Unknown" from "unknownPath" without a volume. Its task never
    // finished: failed, with the texts of an aborted task and dates, so that the store validates.
    const KPManagedObjectRef unknown = kxJobMigrationNamed(jobs, QStringLiteral("Unknown"));
    ASSERT_TRUE(unknown);
    const KPManagedObjectRef unknownSource = unknown->objectForKey(QStringLiteral("sourcePath"));
    // A source path is made even when there is nothing to derive it from, and its fixed text
    // stands in for the real location.
    EXPECT_EQ(kxJobMigrationText(unknownSource, "relativePath"), QStringLiteral("unknownPath"));
    // A null source passes this line, but the comparison before it has already failed in that
    // case.
    EXPECT_FALSE(unknownSource && unknownSource->objectForKey(QStringLiteral("volumeInfo")));
    // One configured, one resolved: the configured one.
    EXPECT_EQ(kxJobMigrationPaths(unknown->objectsForKey(QStringLiteral("destinationPaths"))), QStringList{QStringLiteral("/Shuttle")});
    // One unsuccessful task is enough to make its job unsuccessful.
    EXPECT_EQ(kxJobMigrationText(unknown, "stateIdentifier"), KXWorkState::finishedUnsuccessfullyWorkState()->identifier());
    const KPManagedObjectRef abortedTask = unknown->objectsForKey(QStringLiteral("children")).value(0);
    ASSERT_TRUE(abortedTask);
    EXPECT_EQ(kxJobMigrationText(abortedTask, "stateIdentifier"), KXWorkState::finishedUnsuccessfullyWorkState()->identifier());
    // The expected text is built with kdApplicationName(), so the check holds whatever name the
    // test program runs under.
    EXPECT_EQ(kxJobMigrationText(abortedTask, "error"), QStringLiteral("%1 quit unexpectedly").arg(kdApplicationName()));
    EXPECT_EQ(kxJobMigrationText(abortedTask, "shortError"), QStringLiteral("Aborted"));
    // The exact time is that of the migration and cannot be known here, so only its presence is
    // checked, and then that the other dates agree with it.
    EXPECT_FALSE(abortedTask->valueForKey(QStringLiteral("finishDate")).isNull());
    EXPECT_EQ(abortedTask->valueForKey(QStringLiteral("startDate")), abortedTask->valueForKey(QStringLiteral("finishDate")));
    // The job has a single task, so the latest finish date among its tasks is the date of this
    // one.
    EXPECT_EQ(unknown->valueForKey(QStringLiteral("finishDate")), abortedTask->valueForKey(QStringLiteral("finishDate")));

    // A failed archive task keeps its finish date, which is its start too; the verify task is carried as it is.
    const KPManagedObjectRef archiveTask = kxJobMigrationNamed(jobs, QStringLiteral("Archive"))->objectsForKey(QStringLiteral("children")).value(0);
    ASSERT_TRUE(archiveTask);
    EXPECT_EQ(archiveTask->entity()->name(), QStringLiteral("ArchiveTask"));
    // The old task had no start date, so (12, 0) here can only have been copied from the finish
    // date.
    EXPECT_EQ(archiveTask->valueForKey(QStringLiteral("startDate")).toDateTime(), kxMigrationTime(12, 0));
    EXPECT_EQ(archiveTask->valueForKey(QStringLiteral("finishDate")).toDateTime(), kxMigrationTime(12, 0));
    EXPECT_EQ(kxJobMigrationText(archiveTask, "shortError"), QStringLiteral("Aborted"));
    EXPECT_EQ(kxJobMigrationNamed(jobs, QStringLiteral("Verify"))->objectsForKey(QStringLiteral("children")).value(0)->entity()->name(),
              QStringLiteral("VerifyTask"));

    // Every destination path left is one of the task's, a copy or a job's source: the placeholders are gone.
    EXPECT_EQ(kxMigrationObjects(context, QStringLiteral("DestinationPath")).size(), 5 + 3 + 1 + 1 + 1);
}

TEST(KXJobMigration, ClipsGetInfosAndProjectsTheirSmartFolderAndIdentitiesGoToLibraryClassesOnly)
{
    KXMigrationLibrary library({68, 69});
    const auto store = library.migrated(kxJobMigrationFill);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;

    const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
    ASSERT_EQ(clips.size(), 2);
    for (const KPManagedObjectRef& clip : clips) {
        // Both clips are checked, so an info has to be there whether it was carried over or newly
        // made.
        EXPECT_TRUE(clip->objectForKey(QStringLiteral("cameraInfo"))) << qPrintable(kxJobMigrationText(clip, "name"));
        EXPECT_TRUE(clip->objectForKey(QStringLiteral("productionInfo"))) << qPrintable(kxJobMigrationText(clip, "name"));
    }
    const KPManagedObjectRef described = kxJobMigrationNamed(clips, QStringLiteral("described"));
    // The stored texts prove that existing infos are carried over, not replaced by new empty ones.
    EXPECT_EQ(kxJobMigrationText(described->objectForKey(QStringLiteral("cameraInfo")), "manufacturer"), QStringLiteral("ARRI"));
    EXPECT_EQ(kxJobMigrationText(described->objectForKey(QStringLiteral("productionInfo")), "production"), QStringLiteral("Feature"));
    // Its user info has no inverse that another mapping would set: the clip's own relationships carry it.
    EXPECT_TRUE(kxJobMigrationNamed(clips, QStringLiteral("bare"))->objectForKey(QStringLiteral("userInfo")));
    // One info was carried over for "described" and one was made for "bare". A third would mean
    // that the first clip got a second one or that an object was left without a clip.
    EXPECT_EQ(kxMigrationObjects(context, QStringLiteral("CameraInfo")).size(), 2);

    // The filter picks the projects alone, as smart folders and bins are objects of the same
    // entity.
    for (const KPManagedObjectRef& project : kxMigrationObjects(context, QStringLiteral("Folder"), QStringLiteral("folderType == %@"), 20003)) {
        QList<KPManagedObjectRef> registered;
        for (const KPManagedObjectRef& child : project->objectsForKey(QStringLiteral("children")))
            if (kxJobMigrationText(child, "name") == QLatin1String("Registered today"))
                registered.append(child);
        // Exactly one is required: none would mean that the project was missed, two that the
        // insertion ran twice. The assertion also guards the front() call that follows.
        ASSERT_EQ(registered.size(), 1) << qPrintable(kxJobMigrationText(project, "name"));
        const KPManagedObjectRef folder = registered.front();
        EXPECT_EQ(folder->valueForKey(QStringLiteral("folderType")).toInt(), 20014);
        // "Day 2" already uses 2000000 and 2000001, so the new folder gets the next index,
        // 2000002. "Day 0" has no smart folder and starts at 2000000.
        EXPECT_EQ(folder->valueForKey(QStringLiteral("sortIndex")).toLongLong(),
                  kxJobMigrationText(project, "name") == QLatin1String("Day 2") ? 2000002 : 2000000);
        EXPECT_EQ(kxJobMigrationText(folder->objectForKey(QStringLiteral("smartFolderInfo")), "predicateString"),
                  QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\""));
        const KPManagedObjectRef info = project->objectForKey(QStringLiteral("projectInfo"));
        // Neither project info had a production info when the store was filled, so this one comes
        // from the migration.
        EXPECT_TRUE(info && info->objectForKey(QStringLiteral("productionInfo")));
    }

    // Entities of library classes that are managed objects of the data store get identities;
    // the camera infos, plain store objects, keep none.
    for (const char* entity : {"Folder", "Volume", "DestinationPath", "ActivityJob", "ActivityTask", "VideoClip", "SmartFolderInfo",
                               "ProductionInfo"})
        for (const KPManagedObjectRef& object : kxMigrationObjects(context, QLatin1String(entity))) {
            // 36 is the length of a UUID in text form without braces: 32 hexadecimal digits and 4
            // hyphens.
            EXPECT_EQ(kxJobMigrationText(object, "uid").size(), 36) << entity;
            EXPECT_TRUE(object->valueForKey(QStringLiteral("creationDate")).toDateTime().isValid()) << entity;
        }
    // The length check alone would pass if one uid were given to all objects. The set would then
    // shrink to one entry and differ from the number of folders.
    QSet<QString> uids;
    for (const KPManagedObjectRef& folder : kxMigrationObjects(context, QStringLiteral("Folder")))
        uids.insert(kxJobMigrationText(folder, "uid"));
    EXPECT_EQ(uids.size(), kxMigrationObjects(context, QStringLiteral("Folder")).size());
    for (const KPManagedObjectRef& object : kxMigrationObjects(context, QStringLiteral("CameraInfo"))) {
        EXPECT_TRUE(object->valueForKey(QStringLiteral("uid")).isNull());
        EXPECT_TRUE(object->valueForKey(QStringLiteral("creationDate")).isNull());
    }
}

TEST(KXJobMigration, AFinishedJobWithoutTaskDatesTakesTheMigrationTime)
{
    // The store is opened at version 69 without a step before it, so the migration is not run and
    // migrateJob is the only code that changes the job.
    KXMigrationLibrary library({69});
    const auto store = library.open(69);
    KDManagedObjectContext& context = *store->context;
    const auto job = kxMigrationInsert(context, QStringLiteral("OffloadJob"));
    // The task already carries a final state but no dates, so the job can take over its state and
    // has to find its dates elsewhere.
    const auto task = kxMigrationInsert(context, QStringLiteral("CopyTask"),
                                        {{QStringLiteral("stateIdentifier"), KXWorkState::finishedSuccessfullyWorkState()->identifier()}});
    task->setObjectForKey(job, QStringLiteral("job"));
    // Taken before the call, this time is the lower bound for the date that migrateJob sets; a
    // date left null would not pass the comparison.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    KDJobAndTaskRefactoringPostMigration().migrateJob(job);
    EXPECT_EQ(kxJobMigrationText(job, "stateIdentifier"), KXWorkState::finishedSuccessfullyWorkState()->identifier());
    EXPECT_GE(job->valueForKey(QStringLiteral("finishDate")).toDateTime(), before);
    // With no task date to go by, both ends of the job fall on the same moment, so its start is
    // not after its finish.
    EXPECT_EQ(job->valueForKey(QStringLiteral("startDate")), job->valueForKey(QStringLiteral("finishDate")));
}

// The pass asks a clip's whole table first: only objects without identity or date get them, and
// a store whose objects all have both is left without a change.
TEST(KXJobMigration, MandatoryPropertiesGoOnlyToObjectsWithoutThem)
{
    // The post-migration is called by hand below, so its own sourceVersion plays no part and a
    // store of a later version can be used.
    KXMigrationLibrary library({88});
    const QDateTime shot = kxMigrationTime(9, 0);
    library.writeStore(88, [&](KDManagedObjectContext& context) {
        // The three clips start out complete, and two of them then lose one property each. That
        // leaves one complete clip, one without a uid and one without a date.
        for (const char* name : {"dated", "bare", "undated"})
            kxMigrationInsert(context, QStringLiteral("VideoClip"),
                              {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("uid"), QStringLiteral("UID-") + QLatin1String(name)},
                               {QStringLiteral("creationDate"), shot}});
        // This object has a name so that it would appear in the list of changed names below if the
        // pass touched it.
        kxMigrationInsert(context, QStringLiteral("Sidecar"), {{QStringLiteral("name"), QStringLiteral("sidecar")}});
        const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
        kxJobMigrationNamed(clips, QStringLiteral("bare"))->setValueForKey(QVariant(), QStringLiteral("uid"));
        kxJobMigrationNamed(clips, QStringLiteral("undated"))->setValueForKey(QVariant(), QStringLiteral("creationDate"));
    });
    // Opening the written store again gives a context without pending changes, so what
    // updatedObjects() lists later was changed by the pass alone.
    const auto store = library.open(88);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;
    KDAddMantadoryPropertiesPostMigration().migrateWithContext(context);

    const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
    const KPManagedObjectRef dated = kxJobMigrationNamed(clips, QStringLiteral("dated"));
    const KPManagedObjectRef bare = kxJobMigrationNamed(clips, QStringLiteral("bare"));
    const KPManagedObjectRef undated = kxJobMigrationNamed(clips, QStringLiteral("undated"));
    ASSERT_TRUE(dated && bare && undated);
    // A complete clip keeps both values: a new uid would break the equality, as would a date of
    // today.
    EXPECT_EQ(kxJobMigrationText(dated, "uid"), QStringLiteral("UID-dated"));
    EXPECT_EQ(dated->valueForKey(QStringLiteral("creationDate")).toDateTime(), shot);
    // Only the missing half is filled in. This clip gets a new uid and keeps its date, and the
    // next one keeps its uid and gets a date.
    EXPECT_EQ(kxJobMigrationText(bare, "uid").size(), 36);
    EXPECT_EQ(bare->valueForKey(QStringLiteral("creationDate")).toDateTime(), shot);
    EXPECT_EQ(kxJobMigrationText(undated, "uid"), QStringLiteral("UID-undated"));
    EXPECT_TRUE(undated->valueForKey(QStringLiteral("creationDate")).toDateTime().isValid());
    // The values alone would not show an object that was written with the same content, so the
    // context is asked which objects it regards as changed.
    QStringList changed;
    for (const KPManagedObjectRef& object : context.updatedObjects())
        changed.append(kxJobMigrationText(object, "name"));
    changed.sort();
    EXPECT_EQ(changed, (QStringList{QStringLiteral("bare"), QStringLiteral("undated")}));

    // Without this save the first run's changes would still be pending, and hasChanges() would be
    // true whatever the second run does.
    KPError error;
    ASSERT_TRUE(context.save(&error)) << qPrintable(error.description());
    KDAddMantadoryPropertiesPostMigration().migrateWithContext(context);
    // After the first run the objects have both properties, so a repeated run must find nothing to
    // do.
    EXPECT_FALSE(context.hasChanges());
}
