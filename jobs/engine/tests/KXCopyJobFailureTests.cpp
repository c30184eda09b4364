/*
 * Drives whole offload jobs into failures and checks which task is blamed, with which message, and
 * what remains on the disks and in the library. The faults come from outside the engine:
 * environment variables for a preloaded shim, an mhl script that refuses to write, a file or a
 * read-only mount in the way, a trigger in the library file. Job tools inherit such settings when
 * they start, so the settings must be in place before a job is submitted, and objects with a scope
 * take them away again. Two offloads run in child processes that print their results as lines; the
 * parent test parses these and treats exit code 77 as a reason to skip.
 */
#include "jobs/engine/tests/KXCopyJobTestSupport.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QDirIterator>
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {
// Has the shape of makeOffloadJob's configure callback and is passed as that. Jobs made this way
// have a phase after copying in which the manifests are written, so their tests wait with the
// fixture's run() and not with the scene's runJob().
void failureUseMHL(KXGeneralCopyOptions& options)
{
    options.hashMode()->setSelectedElement(XBEnumHashModeMHL());
}

// The paths an MHL history below the folder lists, from every manifest it holds.
QStringList failureHistoryPaths(const QString& folder)
{
    QStringList paths;
    // The group captures the text between the tags, and [^>]* lets further attributes follow the
    // size. An element <path size="4999999">CLIPS/A001C001.mov</path> yields CLIPS/A001C001.mov.
    // An element without a size in digits directly after the name is not counted.
    static const QRegularExpression path(QStringLiteral("<path size=\"\\d+\"[^>]*>([^<]+)</path>"));
    // Manifests are found at any depth. A folder that does not exist gives no entries and so an
    // empty list, which a comparison with expected paths then reports.
    QDirIterator it(folder, {QStringLiteral("*.mhl")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile manifest(it.next());
        // An unreadable manifest adds nothing, so it shows up in the callers as missing paths.
        if (!manifest.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(manifest.readAll());
        for (const QRegularExpressionMatch& match : path.globalMatch(text))
            paths.append(match.captured(1));
    }
    // Directory order is not defined, so the list is sorted before callers compare it with a fixed
    // one. Duplicates are kept: a file listed by two manifests appears twice and breaks the
    // comparison.
    paths.sort();
    return paths;
}

// Settings of the tools' preloaded shim (tools/copy/tests/shim), removed again at the end.
struct KXFailureShim
{
    // Takes pairs of variable name and value. Processes started while the object lives inherit
    // them, so the object has to be created before the job is submitted and must outlive the tools
    // it should affect.
    explicit KXFailureShim(std::initializer_list<std::pair<const char*, QByteArray>> settings)
    {
        // The loader reads this variable when a program starts. The running test process is
        // therefore not affected, just the programs it launches from here on.
        qputenv("LD_PRELOAD", KVN_IO_SHIM_PATH);
        for (const auto& [name, value] : settings) {
            qputenv(name, value);
            names.append(name);
        }
    }
    ~KXFailureShim()
    {
        qunsetenv("LD_PRELOAD");
        for (const char* name : names)
            qunsetenv(name);
    }
    // Holds the pointers and not copies of the text, so the names given to the constructor must
    // outlive the object; the callers pass string literals.
    QList<const char*> names;
};

// The scene is a member, so each test has a fresh card, library and pair of destinations, built
// before SetUp runs and torn down after the test body has left its shim scopes.
class KXCopyJobFailureTest : public ::testing::Test
{
protected:
    // The dispatcher and the operation factory are shared by the whole process, and another
    // fixture registers its own operation class for offload jobs. Setting both here keeps these
    // tests independent of what ran before.
    void SetUp() override { kxCopyJobUsePlainEngine(); }
    // Runs the job until it and its MHL post-processing have ended.
    bool run(const KXActivityJobRef& job)
    {
        // A null operation means that nothing was queued or that the copy part took longer than 90
        // seconds; waiting for post-processing would be pointless then.
        if (!scene.runJob(job, 90000))
            return false;
        // runJob() ends with the copy operation, while MHL work goes on afterwards. Three things
        // must hold together: the job is in a final state, its waiting flag is off (an unset flag
        // counts as off) and the generic queue is empty.
        const bool done = scene.library.spinUntil(
            [&] {
                return job->isFinished() && !job->waitForPostprocessing().value_or(false) &&
                       KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0;
            },
            60000);
        // The condition is never true, so this turns the main loop for the full 300 ms and lets
        // queued main-thread work run. The dispatcher's update is then fired by hand so that the
        // assertions need not wait for its timer.
        scene.library.spinUntil([] { return false; }, 300);
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        return done;
    }
    // Twenty frames, F_0000.dpx to F_0019.dpx, of 2048 to 2067 bytes form one clip of 41,150
    // bytes. With the two movies a job has three tasks.
    KXCopyJobScene scene{20};
};
} // namespace

// Runs two jobs on the same card. In the first just the sequence fails, on one destination, and
// the histories must still list the movies. In the second the history of that destination fails as
// well, which must fail the movies without replacing the sequence's own error.
TEST_F(KXCopyJobFailureTest, AFullDestinationFailsOnlyItsTaskWithItsOwnCauseAndLeavesNoBundle)
{
    // Written relative to the template's top folder and in sorted order, because
    // failureHistoryPaths() returns sorted paths as the manifests list them.
    const QStringList movies{QStringLiteral("CLIPS/A001C001.mov"), QStringLiteral("CLIPS/A001C002.mov")};
    // The sequence's copy on the second destination meets a full disk; the movies fit.
    {
        // The matched fragment covers the frames on the second destination and nothing else: the
        // first destination has dest1 in its paths and the movies lie in CLIPS. The block's end
        // removes the settings before the second job brings its own.
        KXFailureShim shim{{"KVN_SHIM_MATCH", "dest2/Full/DPX/"}, {"KVN_SHIM_WRITE_ENOSPC", "1"}};
        auto job = scene.makeOffloadJob(QStringLiteral("Full/$sourceFolderStructure$/"), failureUseMHL);
        ASSERT_TRUE(job);
        ASSERT_TRUE(run(job));
        // One failed task is enough to make the whole job unsuccessful, though both movies succeed
        // below.
        EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
        const KXCopyTaskRef sequence = scene.taskOf(job, scene.clip(QStringLiteral("F_")));
        ASSERT_TRUE(sequence);
        EXPECT_EQ(sequence->shortError(), QStringLiteral("No space left"));
        EXPECT_TRUE(sequence->error().startsWith(
            QStringLiteral("No space left on device or file too large for file system. (212): ")))
            << sequence->error().toStdString();
        // The message has to name the destination that was full, since the same clip was also
        // being copied to the other one.
        EXPECT_TRUE(sequence->error().contains(scene.destination(2) + QStringLiteral("/Full/DPX/")))
            << sequence->error().toStdString();
        for (const QString& movie : movies) {
            // The base name of CLIPS/A001C001.mov is A001C001, which is the name the scene gave to
            // the clip.
            const KXCopyTaskRef task = scene.taskOf(job, scene.clip(QFileInfo(movie).completeBaseName()));
            EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << task->error().toStdString();
            EXPECT_EQ(task->destinationVideoResources().size(), 2);
        }
        for (int d : {1, 2}) {
            SCOPED_TRACE(d);
            // Checked on both destinations, so the failed sequence must not leave a bundle on the
            // healthy one either.
            EXPECT_EQ(kxCopyJobBundlesBelow(scene.destination(d)), QStringList());
            // Each history lists what was copied and verified there: the movies.
            EXPECT_EQ(failureHistoryPaths(scene.destination(d) + QStringLiteral("/Full")), movies);
        }
    }
    // The second destination's history cannot be written either: the tasks it lists fail with
    // the MHL error naming that folder, the sequence keeps its own cause.
    {
        // A new top folder is needed because the first job left its movies in Full, and without
        // overwrite existing files would fail these tasks for another reason.
        KXFailureShim shim{{"KVN_SHIM_MATCH", "dest2/Full2/DPX/"}, {"KVN_SHIM_WRITE_ENOSPC", "1"}};
        // The mhl tool refuses to write below the second destination.
        KXCopyJobFakeMHLTools tools(scene.folder,
                                    QStringLiteral("case \"$6\" in *dest2*) echo 'ERROR: No space left on device' >&2; exit 1;; esac\n"
                                                   "exec '%1/mhl' \"$@\"\n")
                                        .arg(QStringLiteral(KORVANE_TOOLS_BUILD_DIR)));
        auto job = scene.makeOffloadJob(QStringLiteral("Full2/$sourceFolderStructure$/"), failureUseMHL);
        ASSERT_TRUE(job);
        ASSERT_TRUE(run(job));
        EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
        const KXCopyTaskRef sequence = scene.taskOf(job, scene.clip(QStringLiteral("F_")));
        // The sequence was already failed with the full disk when the history failed, and that
        // first cause has to survive.
        EXPECT_EQ(sequence->shortError(), QStringLiteral("No space left"));
        EXPECT_TRUE(sequence->error().contains(QStringLiteral("(212)"))) << sequence->error().toStdString();
        for (const QString& movie : movies) {
            const KXCopyTaskRef task = scene.taskOf(job, scene.clip(QFileInfo(movie).completeBaseName()));
            EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
            EXPECT_EQ(task->shortError(), QStringLiteral("MHL error"));
            // The end of this message is the script's output on standard error without its "ERROR:
            // " prefix, so the tool's own reason reaches the user.
            EXPECT_EQ(task->error(), QStringLiteral("Error creating the MHL file (222) in %1/Full2: No space left on device")
                                         .arg(scene.destination(2)));
            // The movies were copied and verified on both sides, so both resources stay recorded
            // although the task is failed for its missing history.
            EXPECT_EQ(task->destinationVideoResources().size(), 2);
        }
        EXPECT_EQ(failureHistoryPaths(scene.destination(1) + QStringLiteral("/Full2")), movies);
        EXPECT_EQ(kxCopyJobBundlesBelow(scene.destination(2)), QStringList());
    }
}

// Renames the source while the tool still reads it. The copy can finish from the open descriptor,
// but verification has to find the source by its path and cannot, so the error must point at the
// source and neither copy may be recorded.
TEST_F(KXCopyJobFailureTest, ASourceThatVanishesBeforeItsVerificationIsBlamedNotTheCopies)
{
    const QString source = scene.cardPath(QStringLiteral("CLIPS/A001C002.mov"));
    // Replaces the scene's 5,000,000-byte movie by one of 33,554,432 bytes, so that the delayed
    // reads last long enough for the rename to fall among them. It must happen before the job is
    // submitted.
    kxCopyJobWriteRandomFile(source, 32 << 20, 7);
    const QString readStarted = scene.folder + QStringLiteral("/read-started");
    auto job = scene.makeOffloadJob(QStringLiteral("Gone/$sourceFolderStructure$/"));
    ASSERT_TRUE(job);
    const KXCopyTaskRef task = scene.taskOf(job, scene.clip(QStringLiteral("A001C002")));
    {
        KXFailureShim shim{{"KVN_SHIM_MATCH", "A001C002"},
                           {"KVN_SHIM_READ_DELAY_MS", "40"},
                           {"KVN_SHIM_READ_STARTED", QFile::encodeName(readStarted)}};
        // Submits without waiting, because the test has to act while the copy runs; runJob() would
        // return after its end.
        ASSERT_TRUE(scene.submitJob(job));
        // The card goes away while the file is being copied from its open descriptor.
        ASSERT_TRUE(scene.library.spinUntil([&] { return QFileInfo::exists(readStarted); }, 30000));
        // A rename leaves an open descriptor valid, so the reads go on undisturbed while the old
        // path stops existing.
        ASSERT_TRUE(QFile::rename(source, source + QStringLiteral(".gone")));
        ASSERT_TRUE(scene.library.spinUntil([&] { return job->isFinished(); }, 90000));
    }
    scene.library.spinUntil([] { return false; }, 300);
    EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(task->shortError(), QStringLiteral("Verify failed"));
    // Two copies and the source are verified together; the source is number 3 here, and its old
    // path is the one named.
    EXPECT_EQ(task->error(), QStringLiteral("Verify of source file failed, wrong hash. (109): verify of source file #3 (%1) "
                                            "failed, wrong hash.")
                                 .arg(source));
    EXPECT_EQ(task->destinationVideoResources().size(), 0);
}

// Each task's short error and error, one per line, of an offload whose second destination is a
// read-only file system (a bind mount in the child's own mount namespace); 77 where mounts are
// refused.
KORVANE_TEST_CHILD(readOnlyDestinationOffload)
{
    // A child does not go through the fixture's SetUp, so it has to set up the engine itself.
    kxCopyJobUsePlainEngine();
    KXCopyJobScene scene(4);
    const QByteArray folder = QFile::encodeName(scene.destination(2));
    // The order matters. The new namespace comes first, then its mounts are made private so that
    // nothing spreads back to the parent. The folder is bound onto itself to become a mount point,
    // and a second call makes that read-only, as a plain bind ignores the flag. The chain stops at
    // the first failure, so errno belongs to that step.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        std::printf("no read-only bind mount here: %s\n", std::strerror(errno));
        return 77;
    }
    auto job = scene.makeOffloadJob(QStringLiteral("RO/$sourceFolderName%u%$/$sourceFolderStructure$/"));
    if (!job || !scene.runJob(job))
        return 1;
    // The parent cannot know the temporary folder made here, so it is printed for use in the
    // expected messages.
    std::printf("DESTINATION %s\n", folder.constData());
    for (const KXActivityTaskRef& task : job->children())
        std::printf("TASK %s | %s\n", task->shortError().toUtf8().constData(), task->error().toUtf8().constData());
    return 0;
}

// Covers two reasons for the same failed step. The first is a plain file in the place of a folder,
// checked in this process; the second is a read-only file system, which needs a mount and
// therefore a child.
TEST_F(KXCopyJobFailureTest, ADestinationFolderThatCannotBeMadeIsNamedWithItsResolvedPathAndTheSystemsReason)
{
    // A file where the destination's folder should be.
    const QString blocked = scene.destination(2) + QStringLiteral("/Blocked");
    kxCopyJobWriteRandomFile(blocked, 10, 1);
    auto job = scene.makeOffloadJob(QStringLiteral("Blocked/$sourceFolderName%u%$/$sourceFolderStructure$/"));
    ASSERT_TRUE(job);
    ASSERT_TRUE(scene.runJob(job));
    // Two movies and one sequence. They share one unique folder, so all three tasks must report
    // that it could not be made.
    ASSERT_EQ(job->children().size(), 3);
    for (const KXActivityTaskRef& task : job->children()) {
        EXPECT_EQ(task->shortError(), QStringLiteral("Path uniquification failed"));
        // The single argument fills both places: the folder is <dest2>/Blocked/Card, with the
        // token already resolved, and the destination is <dest2>/Blocked.
        EXPECT_EQ(task->error(), QStringLiteral("Could not uniquify destination paths for copy task: could not create "
                                                "folder %1/Card on destination %1: Not a directory")
                                     .arg(blocked));
    }

    // A read-only destination (EROFS), in a child of its own.
    const KorvaneChildResult child = korvaneRunTestChild(QStringLiteral("readOnlyDestinationOffload"));
    // The checks above have already run at this point; a system without such mounts skips just the
    // read-only half.
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    const QString output = QString::fromUtf8(child.output);
    // The multiline option lets ^ and $ match at each line, so the capture is the rest of that one
    // line and not of the whole output.
    static const QRegularExpression destinationLine(QStringLiteral("^DESTINATION (.+)$"), QRegularExpression::MultilineOption);
    const QString destination = destinationLine.match(output).captured(1);
    ASSERT_FALSE(destination.isEmpty()) << output.toStdString();
    const QString expected = QStringLiteral("TASK Access Denied | Could not create destination folder %1/RO/Card on "
                                            "destination %1/RO, access denied: Read-only file system")
                                 .arg(destination);
    // One identical line per task is expected. The short error differs from the one above, because
    // a read-only file system is reported as denied access.
    EXPECT_EQ(output.count(expected), 3) << output.toStdString();
}

// The state, short error and error of each task, one per line, of an offload whose library
// refuses every new resource row (a trigger in the library file).
KORVANE_TEST_CHILD(refusedRecordOffload)
{
    kxCopyJobUsePlainEngine();
    KXCopyJobScene scene(4);
    // The table name is asked from the model, so the trigger does not depend on how the store
    // derives names.
    const QString table = scene.library.context->persistentStoreCoordinator()
                              ->managedObjectModel()
                              ->entityNamed(QStringLiteral("VideoResource"))
                              ->tableName();
    QProcess sqlite;
    // The scene has already saved its clips with their source resources when the trigger is made.
    // From here on, new rows in that table are refused, which hits the records of the finished
    // copies.
    sqlite.start(QStringLiteral("sqlite3"),
                 {scene.library.dataBasePath,
                  QStringLiteral("CREATE TRIGGER refuseRecords BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, "
                                 "'records refused'); END;")
                      .arg(table)});
    // Waiting also fails when the program cannot be started, so a missing sqlite3 becomes a skip
    // and not a failure.
    if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0) {
        std::printf("no sqlite3 program: %s\n", sqlite.readAllStandardError().constData());
        return 77;
    }
    auto job = scene.makeOffloadJob(QStringLiteral("Refused/$sourceFolderStructure$/"));
    if (!job || !scene.runJob(job))
        return 1;
    std::printf("JOB %s\n", job->state() == KXWorkState::finishedUnsuccessfullyWorkState() ? "failed" : "not failed");
    for (const KXActivityTaskRef& task : job->children())
        std::printf("TASK %s | %s | %s\n",
                    task->state() == KXWorkState::finishedUnsuccessfullyWorkState() ? "failed" : "not failed",
                    task->shortError().toUtf8().constData(), task->error().toUtf8().constData());
    return 0;
}

// The copying itself works here; what fails is saving its result. Such a task must not count as
// successful, and its error must carry the database's own reason.
TEST_F(KXCopyJobFailureTest, ACopyWhoseRecordTheLibraryRefusesFailsItsTaskWithTheSavesError)
{
    const KorvaneChildResult child = korvaneRunTestChild(QStringLiteral("refusedRecordOffload"));
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    const QString output = QString::fromUtf8(child.output);
    EXPECT_TRUE(output.contains(QStringLiteral("JOB failed\n"))) << output.toStdString();
    static const QRegularExpression taskLine(QStringLiteral("^TASK (.*)$"), QRegularExpression::MultilineOption);
    // Counted because the loop would pass silently if the child printed no task line at all.
    int tasks = 0;
    for (const QRegularExpressionMatch& match : taskLine.globalMatch(output)) {
        ++tasks;
        EXPECT_TRUE(match.captured(1).startsWith(
            QStringLiteral("failed | Library error | The copies were not recorded in the library: ")))
            << match.captured(1).toStdString();
        EXPECT_TRUE(match.captured(1).contains(QStringLiteral("records refused"))) << match.captured(1).toStdString();
    }
    EXPECT_EQ(tasks, 3) << output.toStdString();
}

// Follows an offload with a verify job over its copies, then looks into the library file itself
// for hash rows that nothing refers to.
TEST_F(KXCopyJobFailureTest, AnOffloadAndItsVerifyLeaveNoUnownedHashInfoAndEachVerifyTaskNamesWhatItChecked)
{
    auto job = scene.makeOffloadJob(QStringLiteral("Kept/$sourceFolderStructure$/"));
    ASSERT_TRUE(job);
    ASSERT_TRUE(run(job));
    ASSERT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());

    // A verify job of every copy, as the application makes one.
    KDManagedObjectContext* context = scene.library.context.get();
    auto transaction = context->beginTransactionWithName(QStringLiteral("verify"));
    auto verify = std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(QStringLiteral("VerifyJob")));
    verify->setUid(CreateUUID());
    verify->setCreationDate(QDateTime::currentDateTime());
    verify->setState(KXWorkState::scheduledWorkState());
    QList<KXVideoResourceRef> copies;
    for (const KXActivityTaskRef& child : job->children())
        if (auto copy = std::dynamic_pointer_cast<KXCopyTask>(child))
            copies += copy->destinationVideoResources();
    // Three clips with two copies each.
    ASSERT_EQ(copies.size(), 6);
    for (const KXVideoResourceRef& resource : copies) {
        auto task = XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, resource);
        task->setUid(CreateUUID());
        task->setState(KXWorkState::scheduledWorkState());
        verify->addChildrenObject(task);
    }
    context->endTransaction(transaction);
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(run(verify));
    ASSERT_EQ(verify->state(), KXWorkState::finishedSuccessfullyWorkState());
    // The sqlite3 process below reads the file, so changes still held in the context have to be
    // written first.
    ASSERT_TRUE(context->save());

    // Every hash info of the library file is a clip's or a verify task's.
    QProcess sqlite;
    // Counts hash rows that have no resource owner and are not named as the generated hash of any
    // task. Opening the file read-only keeps the query from changing a library that is still in
    // use.
    sqlite.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-readonly"), scene.library.dataBasePath,
                  QStringLiteral("SELECT COUNT(*) FROM ZHASHINFO h WHERE h.ZRESOURCEOWNER IS NULL AND NOT EXISTS "
                                 "(SELECT 1 FROM ZACTIVITYTASK t WHERE t.ZGENERATEDHASHINFO = h.Z_PK);")});
    ASSERT_TRUE(sqlite.waitForFinished(20000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), "0");

    for (const KXActivityTaskRef& child : verify->children()) {
        auto task = std::dynamic_pointer_cast<KXVerifyTask>(child);
        ASSERT_TRUE(task && task->verifyResource());
        const KXHashInfoRef generated = task->generatedHashInfo();
        ASSERT_TRUE(generated) << task->verifyResource()->absolutePath().toStdString();
        // The path of a sequence is a pattern such as F_0-19####.dpx and no file that openssl
        // could read. The hash kept by the verify task of a sequence is that of its first frame,
        // so that frame is digested here.
        const QString first = task->verifyResource()->isSequence()
                                  ? task->verifyResource()->allFilePathURLs().value(0).toLocalFile()
                                  : task->verifyResource()->absolutePath();
        EXPECT_EQ(generated->sha1(), kxCopyJobOpenSSLDigest(QStringLiteral("sha1"), first)) << first.toStdString();
    }
}
