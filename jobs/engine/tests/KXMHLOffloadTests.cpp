/*
 * Runs offload jobs with MHL hashing and compares the histories written at the destinations with
 * the copies found there. A scene supplies source files and two destinations; a job built from it
 * is submitted, and the main loop is turned until the job is finished and the shared operation
 * queue is empty. The manifests and chain files are then read back and checked against schemas and
 * independently computed digests. One test runs no job and asks the copy operation directly which
 * folder it would choose, and another puts scripts in place of the mhl tool to delay it or make it
 * fail.
 */
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tests/KXCopyJobTestSupport.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Passed to makeOffloadJob, which hands it the options of the job being built.
void mhlOffloadUseMHL(KXGeneralCopyOptions& options)
{
    options.hashMode()->setSelectedElement(XBEnumHashModeMHL());
}

// Every folder below the root holding an MHL history.
QStringList mhlOffloadHistoryFolders(const QString& root)
{
    // Histories are found at any depth, and the folder returned is the parent of the ascmhl
    // folder. The order is that of the directory walk, so callers rely on the count or on
    // membership.
    QStringList folders;
    QDirIterator it(root, {QStringLiteral("ascmhl")}, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(QFileInfo(it.next()).path());
    return folders;
}

class KXMHLOffloadTest : public ::testing::Test
{
protected:
    void SetUp() override { kxCopyJobUsePlainEngine(); }
    // Submits the job and turns the main loop until it reached a final state; whether it ever
    // showed finished successfully on the way is recorded.
    bool runWatching(const KXActivityJobRef& job, bool* showedSuccess, const std::function<void()>& meanwhile = {})
    {
        // main() is called directly, so submitting happens on this thread before the loop starts
        // to turn.
        auto submit = std::make_shared<KXSubmitJobOperation>(job->objectID());
        submit->main();
        const bool done = scene.library.spinUntil(
            [&] {
                // Called on each turn before the job's state is looked at, so a callback can
                // observe or change things while the job is running.
                if (meanwhile)
                    meanwhile();
                // The flag is only ever raised, so the caller has to start it at false.
                if (showedSuccess && job->state() == KXWorkState::finishedSuccessfullyWorkState())
                    *showedSuccess = true;
                // A finished state alone is not enough: operations may still be queued, and the
                // next step would overlap with them.
                return job->isFinished() && KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0;
            },
            90000);
        // The condition never holds, so this turns the loop for the full 300 milliseconds and lets
        // late events arrive before the caller looks at the job.
        scene.library.spinUntil([] { return false; }, 300);
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        return done;
    }
    // Twenty sequence frames and one named clip. Each destination's manifest comes to 2 + 1 + 20 =
    // 23 files.
    KXCopyJobScene scene{20, {QStringLiteral("take (2).mov")}};
};
} // namespace

TEST_F(KXMHLOffloadTest, EachDestinationGetsOneValidHistoryOfItsCopiesInTheRestoreFolder)
{
    auto job = scene.makeOffloadJob(QStringLiteral("Day1/$sourceFolderStructure$/"), mhlOffloadUseMHL);
    ASSERT_TRUE(job);
    // Four tasks cover those 23 files, because the 20 frames travel as one sequence.
    ASSERT_EQ(job->children().size(), 4);
    bool showedSuccess = false;
    ASSERT_TRUE(runWatching(job, &showedSuccess));
    ASSERT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    // A missing value counts as true here, so the job must have cleared the flag explicitly.
    EXPECT_FALSE(job->waitForPostprocessing().value_or(true));

    QStringList restoreFolders;
    // Cleaning the paths removes differences such as a trailing slash, since they are compared as
    // plain strings below.
    for (const KXDestinationPathRef& restore : job->folderRestorePaths())
        restoreFolders.append(QDir::cleanPath(restore->absolutePath()));
    for (int d : {1, 2}) {
        SCOPED_TRACE(d);
        const QStringList histories = mhlOffloadHistoryFolders(scene.destination(d));
        ASSERT_EQ(histories.size(), 1);
        const QString folder = histories.first();
        EXPECT_TRUE(restoreFolders.contains(folder)) << folder.toStdString();
        const QStringList manifests = KXMHLTestSupport::manifests(folder);
        ASSERT_EQ(manifests.size(), 1);
        EXPECT_EQ(KXMHLTestSupport::schemaErrors(KXMHLTestSupport::manifestSchema(), manifests[0]), QString());
        EXPECT_EQ(KXMHLTestSupport::schemaErrors(KXMHLTestSupport::chainSchema(), folder + "/ascmhl/ascmhl_chain.xml"),
                  QString());
        // A first run leaves one entry, numbered 1, with the manifest's file name and its C4
        // digest. Python computes the expected digest from the manifest on disk, so a manifest
        // changed after the chain was written would be noticed.
        EXPECT_EQ(KXMHLTestSupport::chainEntries(folder),
                  QStringList{QStringLiteral("1 %1 %2").arg(QFileInfo(manifests[0]).fileName(),
                                                           KXMHLTestSupport::pythonC4(manifests[0]))});
        const QList<KXMHLManifestEntry> entries = KXMHLTestSupport::manifestEntries(manifests[0]);
        ASSERT_EQ(entries.size(), 2 + 1 + 20);
        QStringList paths;
        for (const KXMHLManifestEntry& entry : entries) {
            // Manifest paths are relative to the folder that holds the history, not to the
            // destination's root.
            const QString copy = folder + QLatin1Char('/') + entry.path;
            ASSERT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();
            EXPECT_EQ(entry.md5, kxCopyJobOpenSSLDigest(QStringLiteral("md5"), copy)) << copy.toStdString();
            EXPECT_EQ(entry.size, QFileInfo(copy).size());
            paths.append(entry.path);
        }
        EXPECT_TRUE(paths.contains(QStringLiteral("CLIPS/take (2).mov"))) << paths.join(", ").toStdString();
        // Frames in frame order.
        const qsizetype first = paths.indexOf(QStringLiteral("DPX/F_0000.dpx"));
        ASSERT_GE(first, 0);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(paths.value(first + i), QStringLiteral("DPX/F_%1.dpx").arg(i, 4, 10, QLatin1Char('0')));
    }
}

// A clip whose name is no UTF-8 (the library keeps its bytes in its path, KPFileNames) is copied
// by the real copy tool under its own bytes to both destinations; the manifest, whose XML cannot
// name it, is refused and the job ends failed rather than leaving the file out unsaid.
TEST_F(KXMHLOffloadTest, AClipNamedInBytesThatAreNoUTF8IsCopiedUnderItsBytesAndItsManifestRefused)
{
    const QString name = KPFileNames::decode(QByteArrayView("caf\xe9")) + QStringLiteral(".mov");
    // A scene of its own, because the fixture's scene has no clip of this name.
    KXCopyJobScene bytes{2, {name}};
    const QString source = bytes.cardPath(QStringLiteral("CLIPS/") + name);
    // The scene wrote the file through Qt, under the UTF-8 of the kept characters.
    ASSERT_EQ(::rename(QFile::encodeName(source).constData(), KPFileNames::encode(source).constData()), 0);
    // Opens the file by its encoded bytes, because QFile would encode the kept characters as UTF-8
    // and look for a different name. A file that cannot be opened yields a marker text, so it does
    // not compare equal to an original of 1000 bytes.
    const auto read = [](const QString& path) {
        QByteArray data;
        const int fd = ::open(KPFileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return QByteArray("(missing)");
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        ::close(fd);
        return data;
    };
    auto job = bytes.makeOffloadJob(QStringLiteral("Day1/$sourceFolderStructure$/"), mhlOffloadUseMHL);
    ASSERT_TRUE(job);
    ASSERT_TRUE(bytes.runJob(job, 90000));
    EXPECT_NE(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    const QByteArray original = read(source);
    // Rules out that the source itself could not be read: the marker text has 9 bytes, and the
    // comparisons below would otherwise match it against equally missing copies.
    EXPECT_EQ(original.size(), 1000);
    for (int d : {1, 2})
        EXPECT_TRUE(read(bytes.destination(d) + QStringLiteral("/Day1/CLIPS/") + name) == original) << d;
    // The library records both copies under the name's bytes; the failure names the file.
    const KXCopyTaskRef task = bytes.taskOf(job, bytes.clip(QFileInfo(name).completeBaseName()));
    ASSERT_TRUE(task);
    ASSERT_EQ(task->destinationVideoResources().size(), 2);
    // Goes through the recorded paths this time, which shows that the library's own records lead
    // to the files on disk.
    for (const KXVideoResourceRef& copy : task->destinationVideoResources())
        EXPECT_TRUE(read(copy->absolutePath()) == original) << KPFileNames::displayName(copy->absolutePath()).toStdString();
    EXPECT_TRUE(task->error().contains(QStringLiteral("File name cannot be written in an MHL file")))
        << task->error().toStdString();
    EXPECT_TRUE(task->error().contains(name)) << task->error().toStdString();
}

TEST_F(KXMHLOffloadTest, TwoDestinationsOnOneVolumeEachListOnlyTheirOwnFiles)
{
    // Set before the job is built, so that both of its destinations lie on the first volume.
    scene.secondOnFirstVolume = true;
    auto job = scene.makeOffloadJob(QStringLiteral("A/"), mhlOffloadUseMHL);
    ASSERT_TRUE(job);
    ASSERT_TRUE(runWatching(job, nullptr));
    ASSERT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    // Both histories are found below the first destination, since the second one is nested there.
    const QStringList histories = mhlOffloadHistoryFolders(scene.destination(1));
    ASSERT_EQ(histories.size(), 2) << histories.join(", ").toStdString();
    for (const QString& folder : histories) {
        SCOPED_TRACE(folder.toStdString());
        // Without a manifest the path is empty and no entries come back, so the count below fails
        // cleanly.
        const QList<KXMHLManifestEntry> entries = KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(folder).value(0));
        // 23 files each. A manifest that also took in the other destination's copies would list
        // more, with paths beginning with second/.
        EXPECT_EQ(entries.size(), 23);
        for (const KXMHLManifestEntry& entry : entries) {
            EXPECT_FALSE(entry.path.startsWith(QStringLiteral("second/"))) << entry.path.toStdString();
            EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + entry.path).isFile()) << entry.path.toStdString();
        }
    }
}

// Builds the job, its destinations and its resolved paths by hand and copies nothing. The folder
// is worked out from these records alone.
TEST_F(KXMHLOffloadTest, TheMHLFolderIsTheCommonFolderOfTheDestinationsCopies)
{
    KDManagedObjectContext* context = scene.library.context.get();
    auto job = scene.library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    const QString mount = scene.dest1->mountPath();
    auto destination = [&](const QString& relative) {
        auto path = scene.library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(scene.dest1);
        path->setRelativePath(relative);
        job->addDestinationPathsObject(path);
        return path;
    };
    // Adds one task with one resolved path. The origin path ties the copy to its destination,
    // which is how copies of several destinations in the same job are told apart.
    auto copied = [&](const KXDestinationPathRef& origin, const QString& relative) {
        auto task = scene.library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
        auto resolved = scene.library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        resolved->setVolumeInfo(scene.dest1);
        resolved->setRelativePath(relative);
        resolved->setOriginPath(origin);
        task->addResolvedDestinationPathsObject(resolved);
        job->addChildrenObject(task);
    };
    auto single = destination(QStringLiteral("/One/"));
    // With a single copy the common folder is the one that contains it.
    copied(single, QStringLiteral("/One/Day 1/A001C001.mov"));
    auto spread = destination(QStringLiteral("/Two/"));
    // CLIPS and DPX meet one level up, in /Two/Day 1. The frame pattern counts as a file name
    // within DPX.
    copied(spread, QStringLiteral("/Two/Day 1/CLIPS/A001C001.mov"));
    copied(spread, QStringLiteral("/Two/Day 1/DPX/F_0-19####.dpx"));
    auto apart = destination(QStringLiteral("/Three/"));
    // ThreeA and ThreeB share their first letters but no folder, so only the volume's mount point
    // remains. A comparison by characters would wrongly arrive at /Three.
    copied(apart, QStringLiteral("/ThreeA/a.mov"));
    copied(apart, QStringLiteral("/ThreeB/b.mov"));
    auto structured = destination(QStringLiteral("/Four/$sourceFolderStructure$/"));
    copied(structured, QStringLiteral("/Four/Card/CLIPS/A001C001.mov"));
    // The recorded restore folder takes precedence: the only copy lies in /Four/Card/CLIPS, yet
    // /Four/Card is expected.
    auto restore = scene.library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    restore->setVolumeInfo(scene.dest1);
    restore->setRelativePath(QStringLiteral("/Four/Card"));
    restore->setOriginPath(structured);
    job->addFolderRestorePathsObject(restore);
    context->save();

    KXCopyJobOperation operation(*job);
    EXPECT_EQ(operation.mhlFilePathForDestinationPath(single), mount + QStringLiteral("/One/Day 1"));
    EXPECT_EQ(operation.mhlFilePathForDestinationPath(spread), mount + QStringLiteral("/Two/Day 1"));
    EXPECT_EQ(operation.mhlFilePathForDestinationPath(apart), mount);
    EXPECT_EQ(operation.mhlFilePathForDestinationPath(structured), mount + QStringLiteral("/Four/Card"));
}

TEST_F(KXMHLOffloadTest, TheJobWaitsForItsLastMHLRunAndAFailedRunFailsEveryTaskKeepingTheCopies)
{
    // The second destination's mhl is held until the test lets it go.
    const QString release = scene.folder + QStringLiteral("/release");
    {
        // The script looks for dest2 in its sixth argument and, if it is there, sleeps in short
        // steps until the release file exists. It then replaces itself with the real tool and the
        // same arguments, so the history written is a genuine one. Both placeholders are filled in
        // one call, so a percent sign in the first path is not expanded again.
        KXCopyJobFakeMHLTools tools(scene.folder, QStringLiteral("case \"$6\" in *dest2*) while [ ! -e '%1' ]; do sleep 0.05; done;; esac\n"
                                                          "exec '%2' \"$@\"\n")
                                               .arg(release, KXMHLTestSupport::toolPath()));
        auto job = scene.makeOffloadJob(QStringLiteral("Held/"), mhlOffloadUseMHL);
        bool showedSuccess = false;
        // Shows that the check in the callback really took place; without it the test would pass
        // if the first history were never seen in time.
        bool sawStartedAfterFirstHistory = false;
        QElapsedTimer sinceFirst;
        ASSERT_TRUE(runWatching(job, &showedSuccess, [&] {
            // Nothing to check before the first history exists, and after the release the job is
            // free to leave the started state.
            if (QFile::exists(release) || mhlOffloadHistoryFolders(scene.destination(1)).isEmpty())
                return;
            // The two seconds count from the first turn on which the history was seen, not from
            // the submission.
            if (!sinceFirst.isValid())
                sinceFirst.start();
            // The first run has ended well; for two seconds the job must stay started.
            if (sinceFirst.elapsed() < 2000) {
                if (job->state() == KXWorkState::startedWorkState())
                    sawStartedAfterFirstHistory = true;
                else
                    ADD_FAILURE() << "the job left the started state while an MHL run was still writing";
                return;
            }
            // Creating the empty file is the signal that ends the script's wait.
            QFile marker(release);
            marker.open(QIODevice::WriteOnly);
        }));
        EXPECT_TRUE(sawStartedAfterFirstHistory);
        EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
        EXPECT_EQ(mhlOffloadHistoryFolders(scene.destination(2)).size(), 1);
    }
    {
        // Each run prints a refusal and exits with 1. The text after "ERROR: " is what has to turn
        // up in the tasks' error.
        KXCopyJobFakeMHLTools tools(scene.folder, QStringLiteral("echo 'ERROR: refused'\nexit 1\n"));
        auto job = scene.makeOffloadJob(QStringLiteral("Failing/"), mhlOffloadUseMHL);
        bool showedSuccess = false;
        ASSERT_TRUE(runWatching(job, &showedSuccess));
        // The copies themselves succeed, so the job must not show success for a moment before the
        // MHL failure is known.
        EXPECT_FALSE(showedSuccess);
        EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
        for (const KXActivityTaskRef& task : job->children()) {
            EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
            // Each task carries the same text naming both destinations, because the manifest
            // covers the job's files together and not one task's copy.
            EXPECT_EQ(task->error(), QStringLiteral("Error creating the MHL file (222) in %1/Failing: refused; in %2/Failing: refused")
                                         .arg(scene.destination(1), scene.destination(2)));
            EXPECT_EQ(task->shortError(), QStringLiteral("MHL error"));
            // The copies and their records stay.
            auto copyTask = std::dynamic_pointer_cast<KXCopyTask>(task);
            ASSERT_TRUE(copyTask);
            EXPECT_EQ(copyTask->destinationVideoResources().size(), 2);
            for (const KXVideoResourceRef& resource : copyTask->destinationVideoResources())
                EXPECT_TRUE(resource->existsInFilesystem()) << resource->absolutePath().toStdString();
        }
    }
    // Skipped verification: no MHL file, and the job finishes.
    auto skipped = scene.makeOffloadJob(QStringLiteral("Skipped/"), [](KXGeneralCopyOptions& options) {
        options.hashMode()->setSelectedElement(XBEnumHashModeMHL());
        options.setShouldSkipVerification(true);
    });
    ASSERT_TRUE(runWatching(skipped, nullptr));
    EXPECT_EQ(skipped->state(), KXWorkState::finishedSuccessfullyWorkState());
    // The search is limited to the Skipped folder because the first run left its histories on the
    // same destinations.
    for (int d : {1, 2})
        EXPECT_TRUE(mhlOffloadHistoryFolders(scene.destination(d) + QStringLiteral("/Skipped")).isEmpty());
}
