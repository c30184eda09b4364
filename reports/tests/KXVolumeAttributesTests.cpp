/*
 * Tests the values a report gives for a volume: the tree of paths with sizes, the copy tasks on
 * file rows, the space left once queued jobs are counted, and the summary of a full run. The
 * fixture tests insert a few objects by hand and call KXVolumeAttributes directly. The others run
 * the shared report session on a worker thread against a saved library, copy the values out and,
 * in the larger test, compare them with sums from sqlite3 and du. Tree rows are nested variant
 * maps, which the helpers at the top and kxTreeBytes walk.
 */
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXVolumeAttributes.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportFixture.h"
#include "reports/tests/KXReportTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Gives the first row of that name. A missing name gives an empty map, whose lookups yield zero or
// an empty list, so an expectation fails instead of the test crashing.
QVariantMap kxVolRow(const QVariantList& rows, const QString& name)
{
    for (const QVariant& row : rows)
        if (row.toMap().value(QStringLiteral("name")) == name)
            return row.toMap();
    return {};
}

// Keeps row order and duplicates, so one comparison checks the sorting and the number of rows
// together.
QStringList kxVolNames(const QVariantList& rows)
{
    QStringList names;
    for (const QVariant& row : rows)
        names << row.toMap().value(QStringLiteral("name")).toString();
    return names;
}

class KXVolumeAttributesTest : public ::testing::Test
{
protected:
    // The tests put a finished or scheduled state straight on a new task, without the states
    // before it. The switch is static and would carry over to other tests, so TearDown turns it on
    // again.
    void SetUp() override { KXActivityTask::setStateValidationEnabled(false); }
    void TearDown() override { KXActivityTask::setStateValidationEnabled(true); }
    // The uuid is also the label and the last part of the mount path, so expected paths can be
    // read off it: "RAID" is mounted at /nonexistent/RAID. The default free space leaves 4000000 -
    // 1000000 = 3000000 bytes used.
    KXVolumeRef volume(const QString& uuid, qint64 free = 1000000)
    {
        const auto made = library.insert<KXVolume>(QStringLiteral("Volume"));
        made->setLabel(uuid);
        made->setDiskUuid(uuid);
        made->setMountPath(QStringLiteral("/nonexistent/") + uuid);
        made->setTotalCapacity(4000000);
        made->setFreeCapacity(free);
        return made;
    }
    // Without a volume the file still has a path and a size, which is what the tree's folders and
    // sums are tested with.
    KXVideoResourceRef file(const QString& path, qint64 bytes, const KXVolumeRef& on = nullptr)
    {
        const auto made = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        made->setRelativePath(path);
        made->setFileSize(bytes);
        made->setVolume(on);
        return made;
    }
    // A restarted task has the same finished state as a live one; only the successor in its
    // restartedBy relation tells them apart.
    KXCopyTaskRef copyTask(const KXVideoResourceRef& source, bool restarted)
    {
        const auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
        task->setSourceResource(source);
        task->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
        if (restarted)
            task->setRestartedBy({library.insert<KXCopyTask>(QStringLiteral("CopyTask"))});
        return task;
    }
    KXDestinationPathRef destination(const KXVolumeRef& on, const QString& path)
    {
        const auto made = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        made->setVolumeInfo(on);
        made->setRelativePath(path);
        return made;
    }
    KXLibraryFixture library;
};

TEST_F(KXVolumeAttributesTest, PathTreeSumsFoldersAndSortsEveryLevelByName)
{
    QVariantMap tree;
    for (const auto& [path, bytes] : QList<std::pair<QString, qint64>>{{QStringLiteral("/Day/A001/b.mov"), 20},
                                                                       {QStringLiteral("/Day/A001/a.mov"), 10},
                                                                       {QStringLiteral("/Day/A001/a.mov"), 5},
                                                                       {QStringLiteral("/Day/B/Z.mov"), 1},
                                                                       {QStringLiteral("/Audio/x.wav"), 7}})
        tree = KXVolumeAttributes::generatePathStats(tree, *file(path, bytes));
    tree = KXVolumeAttributes::sortPathStats(tree);
    const QVariantList top = tree.value(QStringLiteral("stat")).toList();
    EXPECT_EQ(kxVolNames(top), QStringList({"Audio", "Day"}));
    const QVariantMap day = kxVolRow(top, QStringLiteral("Day"));
    // A folder's size covers the files at any depth below it: 20 + 10 + 5 + 1 = 36 for Day, of
    // which the first three, 35, lie in A001.
    EXPECT_EQ(day.value(QStringLiteral("sizeInBytes")).toULongLong(), 36u);
    const QVariantList dayContents = day.value(QStringLiteral("contents")).toList();
    EXPECT_EQ(kxVolNames(dayContents), QStringList({"A001", "B"}));
    const QVariantMap a001 = kxVolRow(dayContents, QStringLiteral("A001"));
    EXPECT_EQ(a001.value(QStringLiteral("sizeInBytes")).toULongLong(), 35u);
    // Two files of one name give two rows; the order is by name, case-sensitive.
    EXPECT_EQ(kxVolNames(a001.value(QStringLiteral("contents")).toList()), QStringList({"a.mov", "a.mov", "b.mov"}));
    // A file row has no contents key at all, not an empty list; kxTreeBytes relies on this to tell
    // files from folders.
    EXPECT_FALSE(
        kxVolRow(a001.value(QStringLiteral("contents")).toList(), QStringLiteral("b.mov")).contains(QStringLiteral("contents")));
    // A path with nothing below the root adds no row.
    EXPECT_TRUE(
        KXVolumeAttributes::generatePathStats({}, *file(QString(), 3)).value(QStringLiteral("stat")).toList().isEmpty());
}

// Three files cover the cases: card is the source of a live and a restarted task, copy is the
// destination of the live one, and onlyRestarted has nothing but a restarted task.
TEST_F(KXVolumeAttributesTest, CopyTasksOfAFileExceptRestartedOnesAreItsTaskInformation)
{
    const KXVolumeRef raid = volume(QStringLiteral("RAID"));
    const auto owner = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // The checksums belong to the owning clip, not to the file. The copy gets no owner, which is
    // why its row is expected to have no MD5.
    owner->addHashInfosObject(XMManagedObjectContext::insertNewHashInfoWithMD5Hash(library.context.get(),
                                                                                   QStringLiteral("m"), QStringLiteral("s")));
    const KXVideoResourceRef card = file(QStringLiteral("/C/a.mov"), 10, volume(QStringLiteral("CARD")));
    card->setOwner(owner);
    const KXCopyTaskRef live = copyTask(card, false);
    live->setResolvedDestinationPaths(
        {destination(raid, QStringLiteral("/one")), destination(raid, QStringLiteral("/two"))});
    // A second task on the same source, which must be left out for the task count below to be 1.
    copyTask(card, true);
    const KXVideoResourceRef copy = file(QStringLiteral("/one/a.mov"), 10, raid);
    copy->setDestinationOfCopyTask(live);
    const KXVideoResourceRef onlyRestarted = file(QStringLiteral("/C/b.mov"), 10);
    copyTask(onlyRestarted, true);

    // Returns the top folder of a tree made from one file. Callers take the first of its contents
    // as the file's row, which works because each path here is exactly one folder deep.
    const auto row = [](const KXVideoResourceRef& resource) {
        return KXVolumeAttributes::generatePathStats({}, *resource).value(QStringLiteral("stat")).toList().first().toMap();
    };
    const QVariantMap source = row(card).value(QStringLiteral("contents")).toList().first().toMap();
    EXPECT_EQ(source.value(kMD5).toString(), QStringLiteral("m"));
    EXPECT_EQ(source.value(kSHA1).toString(), QStringLiteral("s"));
    const QVariantList tasks = source.value(QStringLiteral("destinationTasks")).toMap().value(QStringLiteral("task")).toList();
    // Stops the test on a wrong count, since first() below must not be called on an empty list.
    ASSERT_EQ(tasks.size(), 1);
    // On the source's row, sourcePath holds the task's destinations, each as mount path plus
    // relative path and ended by a newline, the last one included.
    EXPECT_EQ(tasks.first().toMap().value(QStringLiteral("sourcePath")).toString(),
              QStringLiteral("/nonexistent/RAID/one\n/nonexistent/RAID/two\n"));
    EXPECT_EQ(tasks.first().toMap().value(QStringLiteral("statusIconURL")).toString(),
              QStringLiteral("img/activityfinished.png"));
    const QVariantMap copied = row(copy).value(QStringLiteral("contents")).toList().first().toMap();
    // On the copy's row the same key points the other way, to the source file: the card's mount
    // path followed by /C/a.mov.
    EXPECT_EQ(copied.value(QStringLiteral("sourceTask")).toMap().value(QStringLiteral("sourcePath")).toString(),
              QStringLiteral("/nonexistent/CARD/C/a.mov"));
    EXPECT_FALSE(copied.contains(kMD5));
    const QVariantMap restarted = row(onlyRestarted).value(QStringLiteral("contents")).toList().first().toMap();
    EXPECT_FALSE(restarted.contains(QStringLiteral("destinationTasks")));
    EXPECT_FALSE(restarted.contains(QStringLiteral("sourceTask")));
    // The one-run tree gives each file the same rows, checksums and tasks included.
    for (const KXVideoResourceRef& resource : {card, copy, onlyRestarted})
        EXPECT_EQ(KXVolumeAttributes::pathStatsForResources({resource}), KXVolumeAttributes::generatePathStats({}, *resource))
            << resource->relativePath().toStdString();
}

TEST_F(KXVolumeAttributesTest, SpaceLeftCountsEachQueuedJobOncePerDestinationOnTheDisk)
{
    const KXVolumeRef raid = volume(QStringLiteral("RAID"), 1000000);
    const KXVolumeRef other = volume(QStringLiteral("OTHER"));
    // The job and its one task share a state. The destinations come from the job, while the bytes
    // come from the task's source file, so both objects are needed for a job to count.
    const auto offload = [&](qint64 bytes, const QList<KXDestinationPathRef>& paths, const KXWorkStateRef& state) {
        const auto job = library.insert<KXOffloadJob>(QStringLiteral("OffloadJob"));
        job->setStateIdentifier(state->identifier());
        job->setDestinationPaths(paths);
        const auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
        task->setSourceResource(file(QStringLiteral("/card/x"), bytes));
        task->setStateIdentifier(state->identifier());
        task->setJob(job);
        return job;
    };
    // Two queued jobs to the same destination folder, one of them to a second folder on the disk too.
    offload(100, {destination(raid, QStringLiteral("/Day")), destination(raid, QStringLiteral("/Backup"))},
            KXWorkState::scheduledWorkState());
    offload(50, {destination(raid, QStringLiteral("/Day")), destination(other, QStringLiteral("/Day"))},
            KXWorkState::unscheduledWorkState());
    offload(1000, {destination(raid, QStringLiteral("/Day"))}, KXWorkState::finishedSuccessfullyWorkState());
    // The 100-byte job writes to two folders on RAID and takes 200, and the 50-byte job has one
    // destination there. The finished job of 1000 bytes takes nothing, which leaves 999750.
    EXPECT_EQ(KXVolumeAttributes::spaceLeftRespectingRunningJobs(*raid), 1000000 - 200 - 50);
    // Only the 50-byte job has a destination on this disk; its copy to RAID does not count here.
    EXPECT_EQ(KXVolumeAttributes::spaceLeftRespectingRunningJobs(*other), 1000000 - 50);
    // The same number has to come through key lookup, the way kxVolumeRun reads its values.
    EXPECT_EQ(raid->valueForKey(QStringLiteral("spaceLeftRespectingRunningJobs")).toLongLong(), 1000000 - 250);
    // More than is free goes below zero.
    offload(2000000, {destination(raid, QStringLiteral("/Day"))}, KXWorkState::scheduledWorkState());
    // 1000000 - 250 - 2000000 = -1000250, so the result has to be signed.
    EXPECT_LT(KXVolumeAttributes::spaceLeftRespectingRunningJobs(*raid), 0);

    const KXVolumeRef offline = volume(QStringLiteral("OFF"));
    offline->setIsOffline(true);
    const QVariantMap entry = KXVolumeAttributes::generateAllAdditionalAttributes(*offline);
    // The offline volume has the same capacities as the others, yet its used space is given as N/A
    // and 0 instead of 3000000.
    EXPECT_EQ(entry.value(kUsedCapacityHumanReadable).toString(), QStringLiteral("N/A"));
    EXPECT_EQ(entry.value(kUsedCapacity).toULongLong(), 0u);
    // Total minus free capacity, 4000000 - 1000000; the jobs queued above do not change it.
    EXPECT_EQ(KXVolumeAttributes::generateAllAdditionalAttributes(*raid).value(kUsedCapacity).toULongLong(), 3000000u);
}

// The run's values of the report's volume, on the report's worker.
QVariantMap kxVolumeRun(const KPManagedObjectID& volumeID, const KPManagedObjectID& folderID, bool showResiduals)
{
    // The session is shared, so its settings are made before the worker starts it and the type,
    // export type and residuals are put back at the end.
    KXReportSession& session = KXReportSession::sharedSession();
    session.setSessionInfo(volumeID, folderID, KXReportExportTypeXML);
    session.setReportType(KXReportTypeVolume);
    session.setShowResiduals(showResiduals);
    QVariantMap values;
    // The lambda fills values by reference. That needs no lock, because kxReportOnWorker joins the
    // thread before it returns.
    kxReportOnWorker([&] {
        session.reset();
        session.start();
        // If the report object is not a volume, values stays empty and the callers' expectations
        // fail.
        if (const auto volume = std::dynamic_pointer_cast<KXVolume>(session.reportObject())) {
            for (const QString& key : {kProjectTitle, kResourcesSummary, kPathStats, kUsedCapacity})
                values.insert(key, volume->valueForKey(key));
            // The same files added one by one.
            QVariantMap scanned;
            for (const KXVideoResourceRef& resource : KXVolumeAttributes::listedResources(*volume))
                scanned = KXVolumeAttributes::generatePathStats(std::move(scanned), *resource);
            // Stored beside the report's own keys, so a test can compare this tree with the one
            // under kPathStats.
            values.insert(QStringLiteral("scanned"), KXVolumeAttributes::sortPathStats(scanned));
        }
        // Comes after the values have been copied out, as it clears the data of the run.
        session.clearReportData();
    });
    // Without this the next user of the shared session would start with this run's settings.
    session.setShowResiduals(false);
    session.setReportType(KXReportKind::None);
    session.setReportExportType(KXReportExportType::None);
    return values;
}

// Adds up the file rows only. A folder's own size already includes its files, so adding it too
// would count them twice. The counter is only ever increased, through the recursion as well, so
// the caller has to start it at 0.
quint64 kxTreeBytes(const QVariantList& rows, int* files)
{
    quint64 bytes = 0;
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        if (row.contains(QStringLiteral("contents"))) {
            bytes += kxTreeBytes(row.value(QStringLiteral("contents")).toList(), files);
        } else {
            bytes += row.value(QStringLiteral("sizeInBytes")).toULongLong();
            ++*files;
        }
    }
    return bytes;
}

// Checks the same run three ways: against SQL sums over the database, against the sizes on disk,
// and against a tree built file by file. The loop does it without and with residuals, where the
// SQL condition on the owner's entity name is dropped.
TEST(KXVolumeReportValuesTest, SummaryAndTreeAreTheLibrarysAndTheDisksSums)
{
    if (!kxHasTool(QStringLiteral("sqlite3")) || !kxHasTool(QStringLiteral("du")))
        GTEST_SKIP() << "sqlite3 or du is not installed";
    // Ten clips, i from 0 to 9, last 10, 20 and so on up to 100 seconds, which gives the 550
    // expected below in both passes.
    KXReportFixture library(QStringLiteral("Volume Values"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    // The sqlite3 tool opens this file from another process and sees only what has been saved,
    // hence the check on saved above.
    const QString base = KXReportTestModelManager::shared()->dataBasePath();
    const QString uuid = library.raid->diskUuid();
    for (const bool residuals : {false, true}) {
        SCOPED_TRACE(residuals);
        const QVariantMap values = kxVolumeRun(library.raid->objectID(), library.day->objectID(), residuals);
        // The oracle: the library's files on the volume (clips only without residuals).
        const QString where =
            QStringLiteral("FROM ZFILERESOURCE f JOIN ZVOLUME v ON f.ZVOLUME = v.Z_PK "
                           "JOIN ZRESOURCEOWNER o ON f.ZOWNER = o.Z_PK JOIN Z_PRIMARYKEY e ON e.Z_ENT = o.Z_ENT "
                           "WHERE v.ZDISKUUID = '%1'%2")
                .arg(uuid, residuals ? QString() : QStringLiteral(" AND e.Z_NAME = 'VideoClip'"));
        // sqlite3 prints the single result row as count|sum, so the split must give exactly two
        // parts.
        const QStringList sums =
            QString::fromUtf8(
                kxTool(QStringLiteral("sqlite3"), {base, QStringLiteral("SELECT COUNT(*), SUM(f.ZFILESIZE) ") + where}))
                .trimmed()
                .split(QLatin1Char('|'));
        ASSERT_EQ(sums.size(), 2) << sums.join(QLatin1Char('|')).toStdString();
        const QVariantMap summary =
            values.value(kResourcesSummary).toMap().value(QStringLiteral("stat")).toList().first().toMap();
        EXPECT_EQ(values.value(kResourcesSummary).toMap().value(QStringLiteral("name")).toString(),
                  QStringLiteral("Report Summary"));
        EXPECT_EQ(summary.value(QStringLiteral("count")).toLongLong(), sums.first().toLongLong());
        EXPECT_EQ(summary.value(QStringLiteral("sizeInBytes")).toULongLong(), sums.last().toULongLong());
        // Clip durations only: 250 × (i + 1) frames at 25 fps.
        EXPECT_DOUBLE_EQ(summary.value(QStringLiteral("durationInSec")).toDouble(), 550.0);
        // Starts at 0 in each pass, because kxTreeBytes only adds to it.
        int files = 0;
        const quint64 treeBytes = kxTreeBytes(values.value(kPathStats).toMap().value(QStringLiteral("stat")).toList(), &files);
        EXPECT_EQ(files, sums.first().toInt());
        EXPECT_EQ(treeBytes, sums.last().toULongLong());
        // The disk agrees: du over the listed files.
        QStringList paths;
        // Uses the same condition as the sums, so du measures the very files that were counted.
        // The paths are relative to the volume and get its mount path in front.
        const QString listed =
            QString::fromUtf8(kxTool(QStringLiteral("sqlite3"), {base, QStringLiteral("SELECT f.ZRELATIVEPATH ") + where}));
        for (const QString& relative : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            paths << library.mountPath + relative;
        const QString du =
            QString::fromUtf8(kxTool(QStringLiteral("du"), QStringList{QStringLiteral("-cb")} + paths)).trimmed();
        // With -b du reports sizes in bytes, and with -c it ends with a line for the total; that
        // last line's text before the tab is the number.
        EXPECT_EQ(du.split(QLatin1Char('\n')).last().split(QLatin1Char('\t')).first().toULongLong(), treeBytes);
        EXPECT_EQ(values.value(kProjectTitle).toString(), QStringLiteral("Volume Values"));
        // Compares whole trees, so names, sizes, order and nesting must agree with adding the
        // files one at a time.
        EXPECT_EQ(values.value(kPathStats), values.value(QStringLiteral("scanned")));
    }
}

// Here the run's folder is a root of the volumes type instead of the day folder of the test above,
// so the title comes from the volume's projects.
TEST(KXVolumeReportValuesTest, AVolumesRootReportNamesTheVolumesProjects)
{
    KXReportFixture library(QStringLiteral("Zeta"));
    ASSERT_TRUE(library.saved);
    const KDManagedObjectContextRef context = KXReportTestModelManager::mainContext();
    const auto root =
        std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    ASSERT_TRUE(root);
    root->setName(QStringLiteral("Volumes"));
    root->setFolderType(KXFolderTypeVolumesRoot);
    QList<KXProjectInfoRef> projects;
    // Zeta goes in before Alpha, so the expected "Alpha, Zeta" shows that the title is sorted by
    // name and does not follow the order of insertion.
    for (const char* name : {"Zeta", "Alpha"}) {
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QString::fromLatin1(name));
        projects << project->projectInfo();
    }
    library.raid->setProjects(projects);
    // The run is given object IDs only, so the new folder and the projects are saved before it.
    ASSERT_TRUE(context->save());
    const QVariantMap values = kxVolumeRun(library.raid->objectID(), root->objectID(), false);
    EXPECT_EQ(values.value(kProjectTitle).toString(), QStringLiteral("Alpha, Zeta"));
    // The volumes root lists every file of the volume.
    EXPECT_EQ(values.value(kResourcesSummary)
                  .toMap()
                  .value(QStringLiteral("stat"))
                  .toList()
                  .first()
                  .toMap()
                  .value(QStringLiteral("count"))
                  .toLongLong(),
              10);
}

} // namespace
