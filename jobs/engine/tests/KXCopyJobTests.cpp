/*
 * Checks the offload engine from its bundle class up to whole jobs, by comparing files, library
 * records and task states with what the scene put on the card. Most tests make a job from the
 * scene and run it; some call an operation's methods directly, to look at one step without
 * starting tools. Offload jobs are run by a subclass that notes queue and starting order in one
 * shared record, since the factory creates the operations and the tests hold no pointer to that
 * class. Setup and teardown of the fixture clear that record, the registered class and the task
 * limit, which would otherwise carry over between tests.
 */
#include "jobs/engine/tests/KXCopyJobTestSupport.h"

#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXGeneralCopyOptionsCommand.h"
#include "jobs/engine/KXCopyBundle.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/internal/KXBackupJobOperation.h"
#include "jobs/engine/internal/KXFinderLabelColorizer.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFileLabel.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// An offload operation that notes which queue ran each task (seen from its status messages)
// and can put a file in a task's way just before its bundles are detached.
class KXCopyJobObservedOffload : public KXOffloadJobOperation
{
public:
    using KXOffloadJobOperation::KXOffloadJobOperation;
    // Adds the notes and then passes the message on unchanged. An operation that reports is still
    // listed in its queue, so looking it up there tells where it runs.
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override
    {
        bool small = false;
        for (const KPOperationRef& queued : smallTaskQueue().operations())
            small = small || queued.get() == operation;
        {
            // Released before the base class is called, so the engine's own work does not run
            // under this lock.
            std::lock_guard lock(observed()->mutex);
            observed()->smallQueue.insert(operation->taskUID(), small);
            // A tool reports many times, but the order of first reports is wanted, so later
            // messages add nothing.
            if (!observed()->started.contains(operation->taskUID()))
                observed()->started.append(operation->taskUID());
        }
        KXOffloadJobOperation::taskOperationReceivedStatusInfo(operation, statusInfo);
    }
    // The base class detaches the bundles in this step, so a hook called before it acts in the gap
    // between a finished copy and the move to its final place.
    QVariantMap handleSuccessfullCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                  const QVariant& taskID) override
    {
        std::function<void(const QString&)> hook;
        {
            // The hook is copied under the lock and called after it, so it may take its time or
            // use the shared record itself.
            std::lock_guard lock(observed()->mutex);
            hook = observed()->beforeDetach;
        }
        if (hook)
            hook(uid);
        return KXOffloadJobOperation::handleSuccessfullCopyTaskWithUUID(uid, statusInfo, taskID);
    }
    // The notes outlive single operations and are keyed by task identifier. The mutex must be held
    // for each access, from the engine and from the tests alike.
    struct Observed
    {
        std::mutex mutex;
        QHash<QString, bool> smallQueue;
        QStringList started; // task identifiers in the order their tools reported first
        std::function<void(const QString&)> beforeDetach;
    };
    static Observed* observed()
    {
        static Observed o;
        return &o;
    }
};

class KXCopyJobTest : public ::testing::Test
{
protected:
    // Registers the observing class in place of the plain one and empties the notes. Without that,
    // entries or a hook of an earlier test would still be there.
    void SetUp() override
    {
        KXWorkDispatcher::sharedDispatcher().setClock({});
        KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
        KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXOffloadJob"), [](const KXActivityJob& job) {
            return std::make_shared<KXCopyJobObservedOffload>(job);
        });
        std::lock_guard lock(KXCopyJobObservedOffload::observed()->mutex);
        KXCopyJobObservedOffload::observed()->smallQueue.clear();
        KXCopyJobObservedOffload::observed()->started.clear();
        KXCopyJobObservedOffload::observed()->beforeDetach = {};
    }
    // Puts the plain class back for other fixtures and lifts the task limit some tests set. The
    // hook is dropped here, before the scene's destructor waits for remaining operations.
    void TearDown() override
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXMaxConcurrentTaskCountKey);
        KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXOffloadJob"), [](const KXActivityJob& job) {
            return std::make_shared<KXOffloadJobOperation>(job);
        });
        std::lock_guard lock(KXCopyJobObservedOffload::observed()->mutex);
        KXCopyJobObservedOffload::observed()->beforeDetach = {};
    }
    // An identifier without a note gives false, the same answer as for the task queue. A false
    // result therefore proves something just for a task whose tool has reported.
    bool ranOnSmallQueue(const KXCopyTaskRef& task)
    {
        std::lock_guard lock(KXCopyJobObservedOffload::observed()->mutex);
        return KXCopyJobObservedOffload::observed()->smallQueue.value(task->uid(), false);
    }
    // The folder of each resolved destination of a task.
    static QStringList folders(const KXCopyTaskRef& task)
    {
        // Sorted, like the list in the next helper, so that tests can write the expected values in
        // a fixed order, dest1 before dest2.
        QStringList list;
        for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
            list.append(kpStringByDeletingLastPathComponent(path->absolutePath()));
        list.sort();
        return list;
    }
    static QStringList sortedPaths(const QList<KXVideoResourceRef>& resources)
    {
        QStringList list;
        for (const KXVideoResourceRef& r : resources)
            list.append(r->absolutePath());
        list.sort();
        return list;
    }
    KXCopyJobScene scene;
};

} // namespace

// Follows one bundle through its life: name, path questions, creation, a refused and a forced
// detach. Each step works on the folders left by the one before, so the order must be kept.
TEST(KXCopyBundle, NamesPathsCreationDetachAndDeletionOnTemporaryFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    // Names from the task identifier.
    EXPECT_EQ(KXCopyBundle::bundleNameForIdentifier(QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789")),
              QStringLiteral("0A1B2C3D.kvncopy"));
    // The name uses the first eight characters of the identifier; a shorter one is filled up with
    // X to that length.
    EXPECT_EQ(KXCopyBundle::bundleNameForIdentifier(QStringLiteral("abcd")), QStringLiteral("abcdXXXX.kvncopy"));
    // The enclosing bundle: the outer of two, nil without one.
    struct Enclosing
    {
        QString path;
        QString bundle;
    };
    // Rows are an input path and the bundle expected for it. A bundle's own path counts as inside
    // it, and a path without a bundle gives a null string.
    for (const Enclosing& c : {Enclosing{"/v/a.kvncopy/b.kvncopy/f.mov", "/v/a.kvncopy"},
                               Enclosing{"/v/x/a.kvncopy/CLIP/DPX/f_0001.dpx", "/v/x/a.kvncopy"},
                               Enclosing{"/v/x/a.kvncopy", "/v/x/a.kvncopy"}, Enclosing{"/v/x/f.mov", QString()}})
        EXPECT_EQ(KXCopyBundle::bundlePathForFilePath(c.path), c.bundle) << qPrintable(c.path);
    // An empty path and a path with another suffix are both refused by the constructor.
    EXPECT_THROW(KXCopyBundle{QString()}, KPException);
    EXPECT_THROW(KXCopyBundle{base + "/a.copy"}, KPException);

    KXCopyBundle bundle(base + "/dest/abcdXXXX.kvncopy");
    EXPECT_EQ(bundle.destinationPath(), base + "/dest");
    // The attached form is relative to the bundle and null for a file outside it. The detached
    // form is relative to the folder that holds the bundle, so it still begins with the bundle's
    // name.
    EXPECT_EQ(bundle.attachedRelativePathForFilePath(base + "/dest/abcdXXXX.kvncopy/CLIP/f.dpx"), QStringLiteral("CLIP/f.dpx"));
    EXPECT_TRUE(bundle.attachedRelativePathForFilePath(base + "/dest/f.dpx").isNull());
    EXPECT_EQ(bundle.detachedRelativePathForFilePath(base + "/dest/abcdXXXX.kvncopy/f.dpx"),
              QStringLiteral("abcdXXXX.kvncopy/f.dpx"));
    // Deleting a missing bundle, creating a new one and an existing one (contents kept).
    KPError error;
    // Deleting something that is not there counts as success, so callers need not check first.
    EXPECT_TRUE(bundle.deleteBundle(&error));
    EXPECT_TRUE(bundle.createBundle(&error));
    kxCopyJobWriteRandomFile(bundle.bundlePath() + "/CLIP/DPX/f_0001.dpx", 10, 1);
    kxCopyJobWriteRandomFile(bundle.bundlePath() + "/CLIP/DPX/f_0002.dpx", 10, 2);
    EXPECT_TRUE(bundle.createBundle(&error));
    // Just the top level is listed, so two files below CLIP/DPX give a single entry.
    EXPECT_EQ(bundle.contents(), QStringList{QStringLiteral("CLIP")});
    // A file of the same name in the way: no detach without overwrite, the bundle stays whole.
    kxCopyJobWriteRandomFile(base + "/dest/CLIP/DPX/f_0002.dpx", 5, 3);
    // One of the two files collides. The 5-byte size checked below tells the file in the way from
    // the 10-byte one in the bundle.
    EXPECT_FALSE(bundle.detachBundle(&error, false));
    EXPECT_TRUE(QFile::exists(bundle.bundlePath() + "/CLIP/DPX/f_0002.dpx"));
    EXPECT_EQ(QFileInfo(base + "/dest/CLIP/DPX/f_0002.dpx").size(), 5);
    // With overwrite the tree moves, the file is replaced and no empty folder stays behind.
    EXPECT_TRUE(bundle.detachBundle(&error, true)) << error.description().toStdString();
    EXPECT_FALSE(bundle.bundleExists());
    // The size changed from 5 to 10, so the bundle's file took the place of the old one.
    EXPECT_EQ(QFileInfo(base + "/dest/CLIP/DPX/f_0002.dpx").size(), 10);
    EXPECT_TRUE(QFile::exists(base + "/dest/CLIP/DPX/f_0001.dpx"));
    // A file where the bundle should be: creation fails, deletion has nothing to delete.
    kxCopyJobWriteRandomFile(base + "/dest/file.kvncopy", 1, 4);
    KXCopyBundle blocked(base + "/dest/file.kvncopy");
    EXPECT_FALSE(blocked.createBundle(&error));
    // A plain file with a bundle's name does not count as a bundle. Deletion then reports success
    // and must leave the file alone.
    EXPECT_FALSE(blocked.bundleExists());
    EXPECT_TRUE(blocked.deleteBundle(&error));
    EXPECT_TRUE(QFile::exists(base + "/dest/file.kvncopy"));
}

// Checks the two steps from a library label to a tag name: library label to Finder label, then
// Finder label to name.
TEST(KXFinderLabelColorizer, LibraryLabelsMapToFinderLabelsAndTagNames)
{
    // The index is the library label. Label 4 gives 2, and the second name in the list below is
    // Green, the tag that the first movie's copies get. Both 8 and -1 lie outside the known labels
    // and give 0, no label.
    const int expected[] = {0, 6, 7, 5, 2, 4, 3, 1, 0};
    for (int label = 0; label <= 8; ++label)
        EXPECT_EQ(KXFinderLabelColorizer::finderLabelColorForLabelColor(label), expected[label]) << label;
    EXPECT_EQ(KXFinderLabelColorizer::finderLabelColorForLabelColor(-1), 0);
    const char* names[] = {"Grey", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    for (int finder = 1; finder <= 7; ++finder)
        EXPECT_EQ(KPFileLabel::colorNameForFinderLabel(finder), QLatin1String(names[finder - 1]));
    EXPECT_TRUE(KPFileLabel::colorNameForFinderLabel(0).isNull());
    KXGeneralCopyOptionsCommand command(std::make_shared<KXGeneralCopyOptions>());
    // Without a video version the path is handed back as it came: null for an empty one, /x for
    // /x.
    EXPECT_TRUE(command.destinationFolderPathForVideoVersion(nullptr, QString()).isNull());
    EXPECT_EQ(command.destinationFolderPathForVideoVersion(nullptr, QStringLiteral("/x")), QStringLiteral("/x"));
}

// The full path of a successful job: unique folder, queues, bytes, records, hashes, tags and empty
// folders. A second job with other settings then runs against what the first one left.
TEST_F(KXCopyJobTest, OffloadsACardToTwoDestinationsIntoOneUniqueFolderAndRecordsEveryCopy)
{
    // With Card present on both destinations the unique token has to move on, which gives Card 1.
    for (int d : {1, 2})
        ASSERT_TRUE(QDir().mkpath(scene.destination(d) + "/Card"));
    const QString pattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/");
    auto job = scene.makeOffloadJob(pattern);
    ASSERT_TRUE(job);
    ASSERT_EQ(job->children().size(), 3);
    // Whenever the dispatcher has applied a batch, every task that it finished successfully has
    // both its destinations in the library: no final status comes before its records.
    struct RecordsFirst : KXWorkDispatcherDelegate
    {
        KXActivityJobRef job;
        QStringList early;
        // Called after each update of the dispatcher. Failed tasks are left out, as they may
        // rightly have fewer than two copies; a successful one with another count is noted by its
        // identifier.
        void workDispatcherDidUpdate(KXWorkDispatcher*) override
        {
            for (const KXActivityTaskRef& child : job->children())
                if (auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
                    task && task->isFinished() && !task->isFailed() && task->destinationVideoResources().size() != 2)
                    early.append(task->uid());
        }
    } recordsFirst;
    recordsFirst.job = job;
    // The delegate lives on this test's stack. It is taken out again before the first assertion
    // that can leave the function, or the dispatcher would keep a pointer to a dead object.
    KXWorkDispatcherDelegate* const previousDelegate = KXWorkDispatcher::sharedDispatcher().delegate();
    KXWorkDispatcher::sharedDispatcher().setDelegate(&recordsFirst);
    const bool ran = scene.runJob(job) != nullptr;
    KXWorkDispatcher::sharedDispatcher().setDelegate(previousDelegate);
    ASSERT_TRUE(ran);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_TRUE(recordsFirst.early.isEmpty()) << qPrintable(recordsFirst.early.join(", "));

    const KXVideoClipRef small = scene.clip("A001C001"), large = scene.clip("A001C002"), frames = scene.clip("F_");
    const KXCopyTaskRef smallTask = scene.taskOf(job, small), largeTask = scene.taskOf(job, large),
                        framesTask = scene.taskOf(job, frames);
    // The two movies differ by one byte in size and fall on different sides of the limit for small
    // tasks.
    EXPECT_TRUE(ranOnSmallQueue(smallTask));
    EXPECT_FALSE(ranOnSmallQueue(largeTask));
    const QStringList cardOne{scene.destination(1) + "/Card 1/CLIPS", scene.destination(2) + "/Card 1/CLIPS"};
    EXPECT_EQ(folders(smallTask), cardOne);
    EXPECT_EQ(folders(largeTask), cardOne);
    EXPECT_EQ(folders(framesTask),
              (QStringList{scene.destination(1) + "/Card 1/DPX", scene.destination(2) + "/Card 1/DPX"}));
    EXPECT_TRUE(kxCopyJobBundlesBelow(scene.destination(1)).isEmpty());
    EXPECT_TRUE(kxCopyJobBundlesBelow(scene.destination(2)).isEmpty());

    for (const char* file : {"CLIPS/A001C001.mov", "CLIPS/A001C002.mov", "DPX/F_0000.dpx", "DPX/F_0299.dpx"})
        for (int d : {1, 2})
            EXPECT_TRUE(kxCopyJobSameBytes(scene.cardPath(file), scene.destination(d) + "/Card 1/" + file)) << file << d;
    // Two destination resources per clip, owned by the source's owner; the hashes of the source.
    for (const KXCopyTaskRef& task : {smallTask, largeTask}) {
        const KXVideoResourceRef source = task->sourceResource();
        ASSERT_EQ(task->destinationVideoResources().size(), 2);
        for (const KXVideoResourceRef& copy : task->destinationVideoResources())
            EXPECT_EQ(copy->owner(), source->owner());
        // The hashes belong to the clip and not to the copies, so two destinations still give one
        // entry.
        const QList<KXHashInfoRef> hashes = source->owner()->hashInfos();
        ASSERT_EQ(hashes.size(), 1);
        EXPECT_EQ(hashes.first()->sha1(), kxCopyJobOpenSSLDigest("sha1", source->absolutePath()));
        EXPECT_EQ(hashes.first()->md5(), kxCopyJobOpenSSLDigest("md5", source->absolutePath()));
    }
    ASSERT_EQ(framesTask->destinationVideoResources().size(), 2);
    EXPECT_EQ(sortedPaths(framesTask->destinationVideoResources()),
              (QStringList{scene.destination(1) + "/Card 1/DPX/F_0-299####.dpx",
                           scene.destination(2) + "/Card 1/DPX/F_0-299####.dpx"}));
    const QList<KXHashInfoRef> frameHashes = frames->hashInfos();
    ASSERT_EQ(frameHashes.size(), 300);
    // Keyed by frame number because the order of the hash list is not relied on. An entry without
    // a number lands under -1, and the lookup of its frame then fails.
    QHash<qint64, KXHashInfoRef> byIndex;
    for (const KXHashInfoRef& info : frameHashes)
        byIndex.insert(info->sequenceIndex().value_or(-1), info);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(byIndex.contains(i)) << i;
        QFile frame(scene.frameFiles.at(i));
        ASSERT_TRUE(frame.open(QIODevice::ReadOnly));
        const QByteArray bytes = frame.readAll();
        // Computed in this process, as digests by openssl would take 600 program runs for 300
        // frames.
        EXPECT_EQ(byIndex.value(i)->sha1(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
        EXPECT_EQ(byIndex.value(i)->md5(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    }
    // The green clip's copies carry the tag; the source's empty folders are made, the ignored not.
    const QString tag = KPFileLabel::finderLabelTag(scene.destination(1) + "/Card 1/CLIPS/A001C001.mov");
    // Clearing the label of an untagged copy is a harmless way to ask whether the file system
    // accepts user attributes. errno is read directly after the failed call, before something else
    // can change it.
    if (!KPFileLabel::setFinderLabel(scene.destination(1) + "/Card 1/CLIPS/A001C002.mov", 0) && errno == ENOTSUP) {
        std::cout << "[ SKIPPED  ] the test folder refuses user attributes\n";
    } else {
        EXPECT_EQ(tag, QStringLiteral("Green"));
        QProcess getfattr;
        // Reads the attribute with a separate program, on the other destination, so that the
        // engine's writing is not checked just by its own reading code. The option prints the bare
        // value without a name or line end.
        getfattr.start("getfattr", {"--only-values", "-n", "user.xdg.tags", scene.destination(2) + "/Card 1/CLIPS/A001C001.mov"});
        ASSERT_TRUE(getfattr.waitForFinished(10000)) << "getfattr (package attr) is missing";
        EXPECT_EQ(getfattr.exitCode(), 0);
        EXPECT_EQ(getfattr.readAllStandardOutput(), QByteArray("Green"));
        EXPECT_TRUE(KPFileLabel::finderLabelTag(scene.destination(1) + "/Card 1/CLIPS/A001C002.mov").isNull());
    }
    for (int d : {1, 2}) {
        EXPECT_TRUE(QFileInfo(scene.destination(d) + "/Card 1/EMPTY/INNER").isDir()) << d;
        EXPECT_FALSE(QFileInfo::exists(scene.destination(d) + "/Card 1/IGNORED")) << d;
    }

    // A second job of the same card picks the next free name; with one task at a time every task
    // takes the task queue; without labels nothing is tagged; without the folder structure in
    // the template no folder is made after the job.
    KPUserDefaults::standardUserDefaults().setInteger(1, KXMaxConcurrentTaskCountKey);
    auto second = scene.makeOffloadJob(QStringLiteral("$sourceFolderName%u%$/"),
                                       [](KXGeneralCopyOptions& o) { o.setColorFinderLabels(false); });
    ASSERT_TRUE(second);
    ASSERT_TRUE(scene.runJob(second));
    EXPECT_EQ(second->state(), KXWorkState::finishedSuccessfullyWorkState());
    for (const KXActivityTaskRef& child : second->children()) {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
        EXPECT_FALSE(ranOnSmallQueue(task));
        // Card and Card 1 are taken by now, so the next free name is Card 2. The template has no
        // folder structure, so files lie directly in it.
        for (const QString& folder : folders(task))
            EXPECT_TRUE(folder.endsWith("/Card 2")) << folder.toStdString();
    }
    EXPECT_TRUE(KPFileLabel::finderLabelTag(scene.destination(1) + "/Card 2/A001C001.mov").isNull());
    EXPECT_FALSE(QFileInfo::exists(scene.destination(1) + "/Card 2/EMPTY"));
}

// Puts files in the way of two tasks and leaves the third free. The first job must refuse the two
// without touching anything, and the second, with overwrite on, must replace what is there.
TEST_F(KXCopyJobTest, ExistingDestinationFilesFailBeforeAnyFolderIsMadeUnlessOverwriteIsOn)
{
    const QString pattern = QStringLiteral("Fixed/$sourceFolderStructure$/");
    for (int d : {1, 2})
        kxCopyJobWriteRandomFile(scene.destination(d) + "/Fixed/CLIPS/A001C002.mov", 7, 9);
    // One frame out of 300, on one destination, is enough to refuse the whole sequence.
    kxCopyJobWriteRandomFile(scene.destination(1) + "/Fixed/DPX/F_0150.dpx", 7, 9);
    auto job = scene.makeOffloadJob(pattern);
    ASSERT_TRUE(scene.runJob(job));
    EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    const KXCopyTaskRef large = scene.taskOf(job, scene.clip("A001C002"));
    EXPECT_EQ(large->shortError(), QStringLiteral("File exists"));
    QStringList named;
    for (const KXDestinationPathRef& path : large->resolvedDestinationPaths())
        named.append(path->absolutePath());
    // The message lists both paths, in the order of the task's resolved destinations.
    EXPECT_TRUE(large->error() == "Existing file at " + named.join(", ")) << large->error().toStdString();
    EXPECT_EQ(named.size(), 2);
    const KXCopyTaskRef frames = scene.taskOf(job, scene.clip("F_"));
    EXPECT_EQ(frames->shortError(), QStringLiteral("File exists"));
    // Still 7 bytes, so the refused task did not write over the existing file.
    EXPECT_EQ(QFileInfo(scene.destination(1) + "/Fixed/CLIPS/A001C002.mov").size(), 7);
    EXPECT_TRUE(kxCopyJobBundlesBelow(scene.destination(1)).isEmpty());
    // Tasks are refused one by one: the movie without an obstacle is copied in the same job.
    EXPECT_EQ(scene.taskOf(job, scene.clip("A001C001"))->state(), KXWorkState::finishedSuccessfullyWorkState());

    // The free movie was copied by the first job, so by now all three tasks meet existing files.
    auto overwriting = scene.makeOffloadJob(pattern, [](KXGeneralCopyOptions& o) { o.setForceOverwrite(true); });
    ASSERT_TRUE(scene.runJob(overwriting));
    EXPECT_EQ(overwriting->state(), KXWorkState::finishedSuccessfullyWorkState());
    for (int d : {1, 2})
        EXPECT_TRUE(kxCopyJobSameBytes(scene.cardPath("CLIPS/A001C002.mov"), scene.destination(d) + "/Fixed/CLIPS/A001C002.mov"));
    EXPECT_TRUE(kxCopyJobSameBytes(scene.cardPath("DPX/F_0150.dpx"), scene.destination(1) + "/Fixed/DPX/F_0150.dpx"));
}

// The check for existing files passes here, because the obstacle appears after copying. The detach
// has to notice it, leave the foreign file alone and keep the copied data in the bundle.
TEST_F(KXCopyJobTest, ADetachIntoAFileThatAppearedMeanwhileFailsTheTaskAndKeepsTheBundle)
{
    auto job = scene.makeOffloadJob(QStringLiteral("Plain/$sourceFolderStructure$/"));
    const KXCopyTaskRef large = scene.taskOf(job, scene.clip("A001C002"));
    const QString uid = large->uid();
    const QString inTheWay = scene.destination(1) + "/Plain/CLIPS/A001C002.mov";
    {
        std::lock_guard lock(KXCopyJobObservedOffload::observed()->mutex);
        // The values are captured by copy because the engine calls this later, outside this scope.
        // The identifier limits it to one task, so the other two finish normally.
        KXCopyJobObservedOffload::observed()->beforeDetach = [uid, inTheWay](const QString& finished) {
            if (finished == uid)
                kxCopyJobWriteRandomFile(inTheWay, 3, 5);
        };
    }
    ASSERT_TRUE(scene.runJob(job));
    EXPECT_EQ(large->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_TRUE(large->error().startsWith("Failed to detach bundle: ")) << large->error().toStdString();
    EXPECT_EQ(large->shortError(), QStringLiteral("Internal Error"));
    // The 3 bytes are those of the hook, so the detach did not replace them.
    EXPECT_EQ(QFileInfo(inTheWay).size(), 3);
    const QString bundle = scene.destination(1) + "/Plain/CLIPS/" + KXCopyBundle::bundleNameForIdentifier(uid);
    // The copy is complete but still inside its bundle, from where it is not lost.
    EXPECT_TRUE(QFile::exists(bundle + "/A001C002.mov"));
}

// Resolves templates without copying: the operation is made by hand and asked to prepare the
// tasks, which chooses the names and makes folders. Each row is a new job on the same disks.
TEST_F(KXCopyJobTest, UniqueNamesAreChosenOncePerJobAndStayInsideTheDestination)
{
    // A name taken on one destination only is skipped on all; a value that tries to climb stays
    // inside; two components that differ only around the token under one base path (both
    // destinations on one volume here) get folders of their own.
    ASSERT_TRUE(QDir().mkpath(scene.destination(2) + "/Card 1"));
    ASSERT_TRUE(QDir().mkpath(scene.destination(1) + "/Card"));
    // The slashes in this value must not become folder levels; ../../x is expected as the single
    // name .._.._x.
    scene.clip("A001C001")->setScene(QStringLiteral("../../x"));
    scene.library.context->save();
    struct Row
    {
        QString pattern;
        QString secondPattern;
        bool oneVolume;
        QStringList expected; // folders of the small clip's copies below their mount paths, sorted
    };
    const QList<Row> rows{
        {"$sourceFolderName%u%$/", QString(), false, {"Card 2", "Card 2"}},
        {"$scene%u%$/", QString(), false, {".._.._x", ".._.._x"}},
        {"S/$scene$/", QString(), false, {"S/.._.._x", "S/.._.._x"}},
        {"A_$sourceFolderName%u%$/", "B_$sourceFolderName%u%$/", true, {"A_Card", "B_Card"}},
    };
    const QString secondMount = scene.dest2->mountPath();
    for (const Row& row : rows) {
        // Giving both volumes one mount path makes the two templates of the last row meet under
        // the same base path. The other rows put the original path back.
        scene.dest2->setMountPath(row.oneVolume ? scene.dest1->mountPath() : secondMount);
        auto job = scene.makeOffloadJob(row.pattern, {}, row.secondPattern);
        ASSERT_TRUE(job) << qPrintable(row.pattern);
        KXOffloadJobOperation operation(*job);
        const auto statuses = operation.prepareForActivityTasks(job->children());
        ASSERT_TRUE(statuses);
        // The result lists tasks that could not be prepared, so an empty one means that all of
        // them have their paths.
        EXPECT_TRUE(statuses->isEmpty()) << qPrintable(row.pattern);
        const KXCopyTaskRef task = scene.taskOf(job, scene.clip("A001C001"));
        QStringList below;
        for (const KXDestinationPathRef& path : task->resolvedDestinationPaths()) {
            const QString root = path->volumeInfo()->mountPath();
            const QString folder = kpStringByDeletingLastPathComponent(path->absolutePath());
            EXPECT_TRUE(folder.startsWith(root + "/")) << qPrintable(folder);
            // The folder has to exist already in the rows with the source folder's name; for the
            // others the check is left out.
            EXPECT_TRUE(QFileInfo(folder).isDir() || !row.pattern.contains("sourceFolderName")) << qPrintable(folder);
            // The extra character is the slash after the mount path, so <dest1>/Card 2 becomes
            // Card 2.
            below.append(folder.mid(root.size() + 1));
        }
        below.sort();
        EXPECT_EQ(below, row.expected) << qPrintable(row.pattern);
    }
    scene.dest2->setMountPath(secondMount);
    // A name that was free on this destination but taken on the other must not have been created
    // while searching.
    EXPECT_FALSE(QFileInfo::exists(scene.destination(1) + "/Card 1"));
}

// Cancels a copy in the middle and then runs the same job again. The task keeps its identifier, so
// the second run meets the bundle of the first under the same name and has to start it afresh.
TEST_F(KXCopyJobTest, ACancelledCopyKeepsItsPartialBundleAndARestartEmptiesItAndFinishes)
{
    const QString big = scene.cardPath("CLIPS/A001C002.mov");
    // 67,108,864 bytes with 250 ms of delay on reads leave ample time to cancel while the file is
    // incomplete.
    kxCopyJobWriteRandomFile(big, 64 << 20, 7);
    const QString readStarted = scene.folder + "/read-started";
    qputenv("LD_PRELOAD", KVN_IO_SHIM_PATH);
    qputenv("KVN_SHIM_MATCH", "A001C002");
    qputenv("KVN_SHIM_READ_DELAY_MS", "250");
    qputenv("KVN_SHIM_READ_STARTED", QFile::encodeName(readStarted));
    auto job = scene.makeOffloadJob(QStringLiteral("Cut/$sourceFolderStructure$/"));
    const KXCopyTaskRef large = scene.taskOf(job, scene.clip("A001C002"));
    // The name depends on the identifier alone, so the bundle's path is known before the job
    // starts.
    const QString bundle = scene.destination(1) + "/Cut/CLIPS/" + KXCopyBundle::bundleNameForIdentifier(large->uid());
    const KXJobOperationRef operation = scene.submitJob(job);
    ASSERT_TRUE(operation);
    // Waits for data in the bundle, because a cancel before the first write would leave no partial
    // file to test with.
    const bool partial = scene.library.spinUntil([&] { return QFileInfo(bundle + "/A001C002.mov").size() > 0; }, 30000);
    operation->cancel();
    // Removed before the first assertion that can leave the test, so the delays reach neither
    // later tests nor the restart below.
    for (const char* name : {"LD_PRELOAD", "KVN_SHIM_MATCH", "KVN_SHIM_READ_DELAY_MS", "KVN_SHIM_READ_STARTED"})
        qunsetenv(name);
    ASSERT_TRUE(partial);
    ASSERT_TRUE(scene.library.spinUntil([&] { return operation->isFinished() && job->isFinished(); }));
    EXPECT_EQ(large->shortError(), QStringLiteral("Aborted"));
    EXPECT_TRUE(QFileInfo(bundle).isDir());
    // The partial data stays in the bundle and must not appear under the final name.
    EXPECT_FALSE(QFileInfo::exists(scene.destination(1) + "/Cut/CLIPS/A001C002.mov"));

    const QString uid = large->uid();
    ASSERT_TRUE(scene.runJob(job));
    EXPECT_EQ(large->uid(), uid);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    // Two and not more: the cancelled run left no records behind.
    EXPECT_EQ(large->destinationVideoResources().size(), 2);
    for (int d : {1, 2})
        EXPECT_TRUE(kxCopyJobSameBytes(big, scene.destination(d) + "/Cut/CLIPS/A001C002.mov"));
}

// With a single place the starting order shows how waiting tasks are sorted. The first task starts
// before there is a queue to sort, so it may have any size.
TEST_F(KXCopyJobTest, TasksBeyondTheFreePlacesRunLargestFirst)
{
    // One place: the first task runs at once, the others wait and then run by size, largest
    // first, whatever their creation order (the extra movies come last and grow by a byte each).
    KXCopyJobScene sized(4, {QStringLiteral("B001C001.mov"), QStringLiteral("B001C002.mov"), QStringLiteral("B001C003.mov")});
    KPUserDefaults::standardUserDefaults().setInteger(1, KXMaxConcurrentTaskCountKey);
    auto job = sized.makeOffloadJob(QStringLiteral("Sized/$sourceFolderStructure$/"));
    ASSERT_TRUE(job);
    ASSERT_TRUE(sized.runJob(job));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    QHash<QString, qint64> sizes;
    for (const QString& name : sized.clipNames) {
        const KXCopyTaskRef task = sized.taskOf(job, sized.clip(name));
        sizes.insert(task->uid(), task->sourceResource()->fileSize().value_or(0));
    }
    QStringList started;
    {
        std::lock_guard lock(KXCopyJobObservedOffload::observed()->mutex);
        started = KXCopyJobObservedOffload::observed()->started;
    }
    // One first report per task, so none is missing from the order and none appears twice.
    ASSERT_EQ(started.size(), sizes.size());
    // Starts with the pair of second and third, since the first task did not wait. Equal sizes may
    // come in either order.
    for (qsizetype i = 2; i < started.size(); ++i)
        EXPECT_GE(sizes.value(started[i - 1]), sizes.value(started[i])) << i;
}

// The first job checks that small tasks use both queues when their own is full, the second that a
// cancel also stops those still waiting.
TEST_F(KXCopyJobTest, WaitingSmallTasksTakeFreePlacesOfTheTaskQueueAndACancelQueuesNoneOfThem)
{
    // Eight small tasks (six slow ones) and one large: the small-task queue is full while the
    // task queue has a free place. This library is the one the job engine uses while it lives.
    QStringList slow;
    for (int i = 1; i <= 6; ++i)
        slow.append(QStringLiteral("B001C00%1.mov").arg(i));
    KXCopyJobScene many(4, slow);
    qputenv("LD_PRELOAD", KVN_IO_SHIM_PATH);
    // The fragment is common to the six extra movies and absent from the scene's own files, so
    // just these six are slow and pile up.
    qputenv("KVN_SHIM_MATCH", "B001C00");
    qputenv("KVN_SHIM_READ_DELAY_MS", "300");
    auto job = many.makeOffloadJob(QStringLiteral("Lent/$sourceFolderStructure$/"));
    ASSERT_TRUE(job);
    ASSERT_TRUE(many.runJob(job));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    int onSmallQueue = 0, onTaskQueue = 0;
    for (const QString& movie : slow) {
        const KXCopyTaskRef task = many.taskOf(job, many.clip(QFileInfo(movie).completeBaseName()));
        // Adds one to the counter of the queue that ran the task.
        ++(ranOnSmallQueue(task) ? onSmallQueue : onTaskQueue);
        EXPECT_EQ(task->destinationVideoResources().size(), 2) << qPrintable(movie);
        for (int d : {1, 2})
            EXPECT_TRUE(kxCopyJobSameBytes(many.cardPath("CLIPS/" + movie), many.destination(d) + "/Lent/CLIPS/" + movie));
    }
    // Lower bounds, because the exact split depends on which tasks finish first.
    EXPECT_GE(onSmallQueue, 2);
    EXPECT_GE(onTaskQueue, 1);

    // Cancelled while small tasks wait: they end aborted, and none of them starts its tool later.
    const QString readStarted = many.folder + "/read-started";
    // Set for the second job, which then shows by this file that a tool has begun to read and that
    // the others are waiting.
    qputenv("KVN_SHIM_READ_STARTED", QFile::encodeName(readStarted));
    auto stopped = many.makeOffloadJob(QStringLiteral("Stop/$sourceFolderStructure$/"));
    ASSERT_TRUE(stopped);
    const KXJobOperationRef operation = many.submitJob(stopped);
    ASSERT_TRUE(operation);
    const bool reading = many.library.spinUntil([&] { return QFileInfo::exists(readStarted); }, 30000);
    // The cancel comes before the check of the wait, so a failed wait does not leave the job
    // running on.
    operation->cancel();
    ASSERT_TRUE(reading);
    ASSERT_TRUE(many.library.spinUntil([&] { return operation->isFinished() && stopped->isFinished(); }));
    // Gives a task that was wrongly queued after the cancel 1.5 seconds to start its tool and be
    // noticed; the shim settings stay in force until then.
    many.library.spinUntil([] { return false; }, 1500);
    for (const char* name : {"LD_PRELOAD", "KVN_SHIM_MATCH", "KVN_SHIM_READ_DELAY_MS", "KVN_SHIM_READ_STARTED"})
        qunsetenv(name);
    // At most four ran when the cancel came; the others never wrote into their bundles.
    int neverRan = 0;
    for (const QString& movie : slow) {
        const KXCopyTaskRef task = many.taskOf(stopped, many.clip(QFileInfo(movie).completeBaseName()));
        if (task->shortError() != QStringLiteral("Aborted"))
            continue; // it ended before the cancel reached it
        EXPECT_FALSE(QFileInfo::exists(many.destination(1) + "/Stop/CLIPS/" + movie)) << qPrintable(movie);
        const QString bundle = many.destination(1) + "/Stop/CLIPS/" + KXCopyBundle::bundleNameForIdentifier(task->uid());
        // The tool writes the movie into the bundle, so a bundle without it, or no bundle, means
        // that the tool did not get to work.
        if (!QFileInfo::exists(bundle + "/" + movie))
            ++neverRan;
    }
    // Six slow tasks less the four that can have been running leave at least two.
    EXPECT_GE(neverRan, 2);
}

// Calls single steps of the operation by hand, so that hash handling, the thread rule and the
// waiting flag can be checked without a run of the tools.
TEST_F(KXCopyJobTest, SkippedVerificationKeepsStoredHashesAndMHLJobsWaitForPostProcessing)
{
    // A record without hashes (a run that skipped verification) leaves the clip's checksums.
    auto job = scene.makeOffloadJob(QStringLiteral("Keep/$sourceFolderStructure$/"));
    const KXVideoClipRef clip = scene.clip("A001C002");
    const KXCopyTaskRef task = scene.taskOf(job, clip);
    auto transaction = scene.library.context->beginTransactionWithName(QString());
    // The first value is the MD5 and the second the SHA-1, which is why the SHA-1 is expected to
    // be "s" afterwards.
    clip->addHashInfosObject(XMManagedObjectContext::insertNewHashInfoWithMD5Hash(scene.library.context.get(), "m", "s"));
    scene.library.context->endTransaction(transaction);
    const QString copied = scene.destination(1) + "/Keep/A001C002.mov";
    kxCopyJobWriteRandomFile(copied, 10, 1);
    // Both hash lists are empty, which must read as "nothing known" and not as "no hashes": the
    // copy is recorded and the stored pair stays.
    KXCopyJobOperation::addResourceWithID(QVariant(), copied, false, task->objectID(), {}, {});
    ASSERT_EQ(clip->hashInfos().size(), 1);
    EXPECT_EQ(clip->hashInfos().first()->sha1(), QStringLiteral("s"));
    EXPECT_EQ(task->destinationVideoResources().size(), 1);
    // Pairs stop at the shorter list and replace the old values.
    KXCopyJobOperation::addResourceWithID(QVariant(), copied, false, task->objectID(), {"m1", "m2"}, {"s1"});
    ASSERT_EQ(clip->hashInfos().size(), 1);
    EXPECT_EQ(clip->hashInfos().first()->md5(), QStringLiteral("m1"));
    std::atomic<bool> refused{false};
    // Records may be added on the main thread alone. The exception has to be caught inside the
    // thread, since one that leaves it would end the process; the join makes the result available
    // to the check.
    std::thread([&] {
        try {
            KXCopyJobOperation::addResourceWithID(QVariant(), copied, false, task->objectID(), {}, {});
        } catch (const KPException& e) {
            refused = e.reason() == QLatin1String("Not on the main thread");
        }
    }).join();
    EXPECT_TRUE(refused.load());

    // An MHL job waits from the operation's creation; skipping verification clears the flag at
    // the job's end; an SHA-1 job never waits.
    auto mhl = scene.makeOffloadJob(QStringLiteral("M/"), [](KXGeneralCopyOptions& o) {
        o.hashMode()->setSelectedElement(XBEnumHashModeMHL());
        // Without verification there are no hashes to write, so nothing after the job would clear
        // the waiting flag; the end of the job has to do it.
        o.setShouldSkipVerification(true);
    });
    auto operation = std::make_shared<KXOffloadJobOperation>(*mhl);
    EXPECT_TRUE(mhl->waitForPostprocessing().value_or(false));
    operation->handleSuccessfulJob();
    // An unset flag counts as still waiting here, so this passes just when the flag has been set
    // to false. It changes through the main loop, hence the wait.
    EXPECT_TRUE(scene.library.spinUntil([&] { return !mhl->waitForPostprocessing().value_or(true); }, 5000));
    auto sha1 = scene.makeOffloadJob(QStringLiteral("S/"));
    KXOffloadJobOperation plain(*sha1);
    EXPECT_FALSE(sha1->waitForPostprocessing().value_or(false));
}

// Walks through the sources of the name one after another by removing the better one each time.
// The changes are made on live objects and are not saved.
TEST_F(KXCopyJobTest, CopyItemsAreNamedAfterTheOffloadedFolderTheVolumeOrTheLibraryFolder)
{
    auto job = scene.makeOffloadJob(QStringLiteral("N/"));
    const KXCopyTaskRef task = scene.taskOf(job, scene.clip("A001C001"));
    KXOffloadJobOperation offload(*job);
    EXPECT_EQ(offload.createCopyItemForCopyTask(task)->sourceFolderName(), QStringLiteral("Card"));
    // Without a relative path the volume itself was offloaded, so its label CARD takes the place
    // of the folder name Card.
    job->sourcePath()->setRelativePath(QString());
    EXPECT_EQ(offload.createCopyItemForCopyTask(task)->sourceFolderName(), QStringLiteral("CARD"));
    // The base class knows no source folder and makes no item; the subclasses supply it.
    EXPECT_FALSE(KXCopyJobOperation(*job).createCopyItemForCopyTask(task));

    auto copyJob = scene.library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    auto folder = scene.library.insert<KXFolder>(QStringLiteral("Folder"));
    copyJob->setSourceFolder(folder);
    // The task is moved to the copy job, so that the backup operation finds the library folder
    // through it.
    task->setJob(copyJob);
    KXBackupJobOperation backup(*copyJob);
    // The second name is empty and must give the substitute "No Name". The expected value is
    // chosen by whether the name has a first character.
    for (const char* name : {"Day 3", ""}) {
        folder->setName(QString::fromUtf8(name));
        EXPECT_EQ(backup.createCopyItemForCopyTask(task)->sourceFolderName(), *name ? QString("Day 3") : QString("No Name"));
    }
    // Drops the inserted job and folder and the changed paths, so the scene's destructor meets the
    // library as it was saved.
    scene.library.context->rollback();
}

// Feeds messages to the operation as a tool would send them, one of progress and two equal final
// ones, and reads the status made from each.
TEST_F(KXCopyJobTest, ToolStatusesBecomeTaskStatusesAndASecondFinalMessageIsNotHandledAgain)
{
    auto job = scene.makeOffloadJob(QStringLiteral("T/"));
    const KXCopyTaskRef task = scene.taskOf(job, scene.clip("A001C001"));
    auto operation = std::make_shared<KXOffloadJobOperation>(*job);
    const QVariant taskID = QVariant::fromValue(task->objectID());
    // The operation keeps each task's last status only: each is read as it was sent.
    QList<QVariantMap> sent;
    // A quarter done at speed 10, then exit code 106 twice. The repeated final message is the case
    // under test.
    for (const QVariantMap& info : {QVariantMap{{KXTaskStatusInfoProgressKey, 0.25f}, {KXTaskStatusInfoSpeedKey, 10.0f}},
                                    QVariantMap{{KXTaskStatusInfoExitCodeKey, 106}},
                                    QVariantMap{{KXTaskStatusInfoExitCodeKey, 106}}}) {
        operation->handleStatusInfo(info, task->uid(), taskID);
        // One entry after each message, because the new status of a task takes the place of the
        // last one.
        ASSERT_EQ(operation->finishedOperationsTaskInfos().size(), 1);
        sent.append(operation->finishedOperationsTaskInfos().first());
    }
    EXPECT_EQ(sent[0].value(KXActivityTaskStatusProgress).toFloat(), 0.25f);
    EXPECT_EQ(sent[0].value(KXActivityTaskStatusSpeed).toFloat(), 10.0f);
    EXPECT_TRUE(sent[0].value(KXActivityTaskStatusIsStarted).toBool());
    EXPECT_TRUE(sent[0].value(KXActivityTaskStatusStartDate).toDateTime().isValid());
    // Progress marks the task as started and sets its start date, but must not end it.
    EXPECT_FALSE(sent[0].contains(KXActivityTaskStatusIsFinished));
    EXPECT_EQ(sent[0].value(KXActivityTaskStatusTaskID).value<KPManagedObjectID>(), task->objectID());
    EXPECT_EQ(sent[0].value(KXActivityTaskStatusUUID).toString(), task->uid());
    EXPECT_TRUE(sent[1].value(KXActivityTaskStatusIsFailed).toBool());
    // The exit code is part of the error text, so the failure can be traced back to the tool.
    EXPECT_TRUE(sent[1].value(KXActivityTaskStatusError).toString().endsWith("(106)"))
        << qPrintable(sent[1].value(KXActivityTaskStatusError).toString());
    EXPECT_TRUE(sent[2].value(KXActivityTaskStatusIsFinished).toBool());
    // The second final message still says finished, but it brings no failure of its own, so the
    // first result is not replaced by another.
    EXPECT_FALSE(sent[2].contains(KXActivityTaskStatusIsFailed));
    // Two final messages count as one finished task; counting both would make the job believe that
    // more tasks are done than there are.
    EXPECT_EQ(operation->finishedChildOperationCount(), 1);
}
