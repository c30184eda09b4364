/*
 * Runs verify, checksum and relink jobs from start to finish on real files in a temporary folder
 * and checks what they leave in the library. A test writes files, inserts a clip with a resource,
 * puts tasks into a saved job and passes it to run(), which gets an operation from the factory,
 * queues it and waits. Results are then read from the job's state, the task's errors and the
 * clip's hash infos and resources. The operation queue and the dispatcher are shared between
 * tests, so the fixture resets the dispatcher first and drains the queue afterwards.
 */
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXVerifyJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/internal/KXRelinkJobOperation.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXRelinkTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray verifyTestFileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// WriteOnly truncates, so writing to an existing path replaces its whole content, which the tests
// use to alter a file.
void verifyTestWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QString verifyTestDigest(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifyTestFileBytes(path), algorithm).toHex());
}

class KXVerifyRelinkJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("verify"));
        // The dispatcher outlives a single test; empty functions replace a clock or timer factory
        // that an earlier test may have installed.
        KXWorkDispatcher::sharedDispatcher().setClock({});
        KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
    }
    void TearDown() override
    {
        // Operations have to be off the queue before the folder is removed, since they may still
        // be reading its files.
        library.spinUntil([] { return KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0; });
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        QDir(folder).removeRecursively();
    }

    // A clip owning a resource of the path (an image sequence identifier when sequence is set).
    KXVideoClipRef clipWithResource(const QString& path, bool sequence, KXVideoResourceRef* resource)
    {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        *resource = XMManagedObjectContext::insertNewResourceWithPath(library.context.get(), path, sequence);
        EXPECT_TRUE(*resource);
        (*resource)->setOwner(clip);
        return clip;
    }
    // Records the file's present digests as the expected ones, so it has to be called before the
    // content changes or the file is removed.
    void addHashInfo(const KXVideoClipRef& clip, const QString& file, std::optional<qint64> index = std::nullopt)
    {
        auto info = XMManagedObjectContext::insertNewHashInfoWithMD5Hash(
            library.context.get(), verifyTestDigest(file, QCryptographicHash::Md5),
            verifyTestDigest(file, QCryptographicHash::Sha1));
        info->setSequenceIndex(index);
        clip->addHashInfosObject(info);
    }
    KXActivityJobRef makeJob(const QString& entity, const QList<KXActivityTaskRef>& tasks)
    {
        auto job = library.insert<KXActivityJob>(entity);
        job->setUid(CreateUUID());
        job->setState(KXWorkState::scheduledWorkState());
        for (const KXActivityTaskRef& task : tasks) {
            task->setUid(CreateUUID());
            task->setCreationDate(QDateTime::currentDateTime());
            task->setState(KXWorkState::scheduledWorkState());
            job->addChildrenObject(task);
        }
        library.context->save();
        return job;
    }
    KXVerifyTaskRef verifyTask(const KXVideoResourceRef& resource)
    {
        auto task = library.insert<KXVerifyTask>(QStringLiteral("VerifyTask"));
        task->setVerifyResource(resource);
        return task;
    }
    // Runs the job through the factory's operation and waits for its final state.
    void run(const KXActivityJobRef& job)
    {
        KXJobOperationRef operation = KXJobOperationFactory::jobOperationForJob(*job);
        // ASSERT leaves run() but not the test that called it, so the caller's own checks still
        // execute after a failure here.
        ASSERT_TRUE(operation);
        KXOperationManager::sharedManager().genericJobOperationQueue().addOperation(operation);
        // The operation's end and the job's final state are separate conditions, and the tests
        // read the job, so both are awaited.
        ASSERT_TRUE(library.spinUntil([&] { return operation->isFinished() && job->isFinished(); }, 60000));
    }

    KXEngineLibrary library;
    QString folder;
};
} // namespace

TEST_F(KXVerifyRelinkJobTest, AClipWithASHA1PassesInMode1AndAFlippedByteFailsLeavingTheLibraryAlone)
{
    const QString path = folder + QStringLiteral("/A001C001.mov");
    verifyTestWrite(path, QByteArray(300000, 'v'));
    KXVideoResourceRef resource;
    auto clip = clipWithResource(path, false, &resource);
    addHashInfo(clip, path);
    // Kept for comparison by identity: afterwards the clip must still hold this very object, not a
    // new one with equal digests.
    const KXHashInfoRef stored = clip->hashInfos().value(0);
    auto task = verifyTask(resource);
    auto job = makeJob(QStringLiteral("VerifyJob"), {task});
    run(job);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_EQ(task->error(), QString());
    EXPECT_EQ(clip->hashInfos(), QList<KXHashInfoRef>{stored});

    QByteArray bytes = verifyTestFileBytes(path);
    // Changes one byte and keeps the length of 300000, so the difference shows in the hash and not
    // in the size.
    bytes[1234] = 'w';
    verifyTestWrite(path, bytes);
    auto second = verifyTask(resource);
    auto failing = makeJob(QStringLiteral("VerifyJob"), {second});
    run(failing);
    EXPECT_EQ(failing->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(second->error(), QStringLiteral("Verify of destination file failed, wrong hash. (109)"));
    EXPECT_EQ(second->shortError(), QStringLiteral("Verify failed"));
    EXPECT_FALSE(second->generatedHashInfo());
    EXPECT_EQ(clip->hashInfos(), QList<KXHashInfoRef>{stored});
}

TEST_F(KXVerifyRelinkJobTest, AClipWithoutSHA1GetsChecksumsInMode0SeparateFromTheTaskRecord)
{
    const QString path = folder + QStringLiteral("/take (2).mov");
    verifyTestWrite(path, QByteArray("a checksum job's file"));
    KXVideoResourceRef resource;
    auto clip = clipWithResource(path, false, &resource);
    // The clip has no hash info, so there is nothing to compare with and the job has to compute
    // the digests.
    auto task = verifyTask(resource);
    auto job = makeJob(QStringLiteral("ChecksumJob"), {task});
    run(job);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    ASSERT_EQ(clip->hashInfos().size(), 1);
    const KXHashInfoRef info = clip->hashInfos().first();
    EXPECT_EQ(info->md5(), KXMHLTestSupport::opensslMD5(path));
    EXPECT_EQ(info->sha1(), verifyTestDigest(path, QCryptographicHash::Sha1));
    ASSERT_TRUE(task->generatedHashInfo());
    // The task keeps a record of its own with the same digest, so the two can change
    // independently.
    EXPECT_NE(task->generatedHashInfo(), info);
    EXPECT_EQ(task->generatedHashInfo()->sha1(), info->sha1());
}

TEST_F(KXVerifyRelinkJobTest, ASequenceIsCheckedFrameByFrameAndAChangedFrameIsNamed)
{
    QStringList frames;
    for (int i = 0; i < 20; ++i) {
        frames.append(folder + QStringLiteral("/seq/A001_%1.dpx").arg(i, 4, 10, QLatin1Char('0')));
        // Length and letter both depend on the frame: frame 7 gets 2007 bytes of 'h'. All frames
        // differ, so a digest stored under the wrong index would be noticed.
        verifyTestWrite(frames.last(), QByteArray(2000 + i, char('a' + i)));
    }
    KXVideoResourceRef resource;
    auto clip = clipWithResource(folder + QStringLiteral("/seq/A001_0-19####.dpx"), true, &resource);
    ASSERT_EQ(resource->numberOfFiles(), 20);
    // Mode 0: one hash info per frame, numbered.
    auto checksum = verifyTask(resource);
    auto checksumJob = makeJob(QStringLiteral("ChecksumJob"), {checksum});
    run(checksumJob);
    ASSERT_EQ(checksumJob->state(), KXWorkState::finishedSuccessfullyWorkState()) << checksum->error().toStdString();
    ASSERT_EQ(clip->hashInfos().size(), 20);
    for (const KXHashInfoRef& info : clip->hashInfos()) {
        // The index is optional, so it is tested before use. It serves directly as a position in
        // frames because the numbering starts at 0.
        ASSERT_TRUE(info->sequenceIndex());
        EXPECT_EQ(info->sha1(), verifyTestDigest(frames[*info->sequenceIndex()], QCryptographicHash::Sha1));
    }
    EXPECT_DOUBLE_EQ(checksum->progress().value_or(0), 1.0);

    // Mode 1 against each frame's own digest.
    auto verify = verifyTask(resource);
    // Relies on the run above: the 20 hash infos it left on the clip are now the digests to check
    // against.
    auto verifyJob = makeJob(QStringLiteral("VerifyJob"), {verify});
    run(verifyJob);
    EXPECT_EQ(verifyJob->state(), KXWorkState::finishedSuccessfullyWorkState()) << verify->error().toStdString();

    verifyTestWrite(frames[7], QByteArray(2007, 'z'));
    auto changed = verifyTask(resource);
    auto changedJob = makeJob(QStringLiteral("VerifyJob"), {changed});
    run(changedJob);
    EXPECT_EQ(changedJob->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    // For a sequence the path of the failing frame follows the usual text. Its length is still
    // 2007, so the content alone gave it away.
    EXPECT_EQ(changed->error(), QStringLiteral("Verify of destination file failed, wrong hash. (109): ") + frames[7]);
    EXPECT_EQ(clip->hashInfos().size(), 20);
}

TEST_F(KXVerifyRelinkJobTest, ATaskOfAnotherClassFailsAtStartInBothJobs)
{
    for (const QString& entity : {QStringLiteral("VerifyJob"), QStringLiteral("RelinkJob")}) {
        SCOPED_TRACE(entity.toStdString());
        // Each job gets the kind of task that belongs to the other. No resource is set, so the
        // class has to be rejected before the task's data is needed.
        auto stray = library.insert<KXActivityTask>(entity == QLatin1String("VerifyJob") ? QStringLiteral("RelinkTask")
                                                                                           : QStringLiteral("VerifyTask"));
        auto job = makeJob(entity, {stray});
        run(job);
        EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
        EXPECT_EQ(stray->error(), QStringLiteral("Invalid task class"));
        EXPECT_EQ(stray->shortError(), QStringLiteral("Internal error"));
    }
}

TEST_F(KXVerifyRelinkJobTest, AMatchBecomesAResourceAndOnlyResourcesMissingFromAMountedVolumeAreDetached)
{
    // The three files share one content, so the digest taken from kept.mov also fits the candidate
    // that is to replace gone.mov.
    const QByteArray content(100000, 'r');
    const QString kept = folder + QStringLiteral("/kept.mov");
    const QString gone = folder + QStringLiteral("/gone.mov");
    const QString candidate = folder + QStringLiteral("/found/gone.mov");
    verifyTestWrite(kept, content);
    verifyTestWrite(gone, content);
    verifyTestWrite(candidate, content);
    KXVideoResourceRef keptResource;
    auto clip = clipWithResource(kept, false, &keptResource);
    addHashInfo(clip, kept);
    auto goneResource = XMManagedObjectContext::insertNewResourceWithPath(library.context.get(), gone, false);
    goneResource->setOwner(clip);
    // Deleted only after its resource was inserted, so the library now holds a record whose file
    // is missing from a mounted volume.
    QFile::remove(gone);
    // A resource of a card the library knows but that is not mounted now.
    auto card = library.insert<KXVolume>(QStringLiteral("Volume"));
    card->setMountPath(QStringLiteral("/media/korvane-tests-unmounted/CARD_B"));
    card->setDiskUuid(QStringLiteral("label=CARD_B_created=0_size=1_fsType=msdos"));
    auto unmounted = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    // Filled in by hand, as there is no file to build it from. With its volume absent, a missing
    // file does not prove that the resource is gone, so the relink must leave it attached.
    unmounted->setResourceType(1);
    unmounted->setVolume(card);
    unmounted->setRelativePath(QStringLiteral("/A001C003.mov"));
    unmounted->setOwner(clip);

    // Builds a task that checks path on behalf of the missing resource. The destination is stored
    // as volume plus relative path, and kept.mov's volume serves because the test's files share
    // one folder.
    auto makeRelink = [&](const QString& path, bool replace) {
        auto task = library.insert<KXRelinkTask>(QStringLiteral("RelinkTask"));
        auto destination = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        destination->setVolumeInfo(keptResource->volume());
        destination->setRelativePath(keptResource->volume()->relativePathForPath(path));
        task->setVerifyPath(destination);
        task->setVerifyResource(goneResource);
        task->setResourceOwner(clip);
        task->setReplaceMissing(replace);
        return task;
    };

    // Other content: failed, nothing changes.
    const QString other = folder + QStringLiteral("/found/other.mov");
    // As long as the right content, so the hash has to decide. Replacing is switched on here as
    // well, which shows that a mismatch also prevents detaching.
    verifyTestWrite(other, QByteArray(100000, 's'));
    auto mismatch = makeRelink(other, true);
    auto mismatchJob = makeJob(QStringLiteral("RelinkJob"), {mismatch});
    run(mismatchJob);
    EXPECT_EQ(mismatchJob->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(mismatch->error(), QStringLiteral("Verify of destination file failed, wrong hash. (109)"));
    EXPECT_EQ(clip->videoResources().size(), 3);
    EXPECT_FALSE(mismatch->createdResource());

    auto match = makeRelink(candidate, true);
    auto job = makeJob(QStringLiteral("RelinkJob"), {match});
    run(job);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState()) << match->error().toStdString();
    // The new resource may appear after the job has finished, so it is awaited separately before
    // the next lines dereference it.
    ASSERT_TRUE(library.spinUntil([&] { return bool(match->createdResource()); }, 10000));
    EXPECT_EQ(match->createdResource()->absolutePath(), candidate);
    EXPECT_EQ(match->createdResource()->owner(), clip);
    EXPECT_FALSE(goneResource->owner());
    EXPECT_EQ(keptResource->owner(), clip);
    EXPECT_EQ(unmounted->owner(), clip);
    // Still three, but not the same ones: the missing resource was detached and the match was
    // added.
    EXPECT_EQ(clip->videoResources().size(), 3);
    // One destination path records the detached resource's place.
    int recorded = 0;
    // Searches the context's registered objects for a destination path equal to the detached
    // resource's. The task's own verify path is left out, so the count covers what the relink
    // recorded.
    for (const KPManagedObjectRef& object : library.context->registeredObjects())
        if (auto path = std::dynamic_pointer_cast<KXDestinationPath>(object);
            path && path->relativePath() == goneResource->relativePath() && path != match->verifyPath())
            ++recorded;
    EXPECT_EQ(recorded, 1);
}
