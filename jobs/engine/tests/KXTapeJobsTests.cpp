// The tape controllers, the changer controller and the archive and restore jobs against
// kvnarchive and a virtual tape library in the test's folder.
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/internal/KXArchiveJobOperation.h"
#include "jobs/engine/internal/KXRestoreJobOperation.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "jobs/engine/tools/internal/KXChangerController.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXArchiveTask.h"
#include "model/KXChanger.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXRestoreTask.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Tape capacities below are given as multiples of this 262144-byte block, so 20 blocks make
// 5242880 bytes. The archive test relies on that being less than its 7000000-byte clip.
constexpr qint64 kTapeTestBlock = 256 * 1024;

// One slot of a changer in the written library. An empty tape string stands for an empty slot,
// which gets no "tape" key in the property list.
struct KXTapeTestSlot
{
    QString name;
    QString tape;
};

// Builds the property list by plain text insertion, without XML escaping, so identifiers, slot
// names and tape labels must not contain characters such as "&" or "<". The ASSERT inside returns
// from this helper alone: a caller carries on after a failed open, with the failure recorded.
void kxTapeWriteLibrary(const QString& folder, const QList<std::pair<QString, QList<KXTapeTestSlot>>>& changers,
                        const QMap<QString, qint64>& capacities)
{
    QDir().mkpath(folder);
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>changers</key><array>");
    for (const auto& [identifier, slotList] : changers) {
        // The single arg() call fills both places marked %1, so "changer1" gets the name "Rack
        // changer1", which the changer test compares.
        text += QStringLiteral("<dict><key>identifier</key><string>%1</string><key>name</key><string>Rack %1</string>"
                               "<key>slots</key><array>")
                    .arg(identifier);
        for (const KXTapeTestSlot& slot : slotList) {
            text += QStringLiteral("<dict><key>name</key><string>%1</string>").arg(slot.name);
            // The key is left out rather than written with an empty string, so an empty slot and a
            // slot with a blank label do not get mixed up.
            if (!slot.tape.isEmpty())
                text += QStringLiteral("<key>tape</key><string>%1</string>").arg(slot.tape);
            text += QStringLiteral("</dict>");
        }
        text += QStringLiteral("</array></dict>");
    }
    text += QStringLiteral("</array><key>tapes</key><dict>");
    // A tape can sit in a slot without an entry here. The changer test passes an empty map, and
    // its "tapes" dictionary is then empty.
    for (auto it = capacities.begin(); it != capacities.end(); ++it)
        text += QStringLiteral("<key>%1</key><dict><key>capacity</key><integer>%2</integer></dict>")
                    .arg(it.key())
                    .arg(it.value());
    text += QStringLiteral("</dict></dict></plist>\n");
    QFile file(folder + QStringLiteral("/library.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Fills a file with bytes that depend on the seed and the position alone, so the same size and
// seed give the same content on each run. Missing parent folders are created first, since QFile
// does not create them.
void kxTapeWriteFile(const QString& path, qint64 size, unsigned seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray chunk(1 << 16, '\0');
    quint32 state = seed * 2654435761u + 1;
    // The counter advances by whole chunks and the write is cut to what is left. For 100000 bytes
    // the loop writes 65536 and then 34464; for size 0 it writes nothing and leaves an empty file.
    for (qint64 written = 0; written < size; written += chunk.size()) {
        for (char& byte : chunk) {
            // The unsigned arithmetic wraps modulo 2^32, which is well defined. The byte is taken
            // from the top eight bits because the low bits of such a generator repeat after very
            // short periods.
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
}

// A file that cannot be opened reads as an empty array, the same result as an empty file, so a
// caller cannot tell the two apart.
QByteArray kxTapeReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a task outside any job and object context. The controller tests feed tool output straight
// into a controller made from it and then read the result back from the task's statusInfo().
KXTaskRef kxTapeTask(const QString& type, const QVariantMap& properties)
{
    return std::make_shared<KXTask>(QString(), type, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(), properties);
}

// Each test gets its own library and folder, but the changer controller, the dispatcher, the
// operation manager and the user defaults are shared by the whole process. SetUp() therefore
// points the shared objects at this test's folder, and TearDown() lets running work end before it
// clears them.
class KXTapeJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine tests put their fake tool under the reset type; these tests run the tool.
        KXTaskControllerFactory::registerControllerForType(KXKvnChangerResetTaskType, [](const KXTaskRef& task) {
            return KXKvnLibraryResetTaskController::create(task);
        });
        // The dispatcher outlives a single test, so the empty arguments replace a clock or timer
        // factory that an earlier test may have left in it.
        KXWorkDispatcher::sharedDispatcher().setClock({});
        KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
        tapeLibrary = QDir(library.folder).filePath(QStringLiteral("tapes"));
        cards = QDir(library.folder).filePath(QStringLiteral("cards"));
        // The default is set before the folder exists. A test has to call kxTapeWriteLibrary()
        // before updateLibraries(), or there is no library to list.
        KPUserDefaults::standardUserDefaults().setString(tapeLibrary, KXVirtualTapeLibraryPathKey);
    }
    void TearDown() override
    {
        // Jobs and changer updates still under way use the library and the default that are
        // cleared below, so they are waited for first. The result of the wait is ignored: running
        // out of time does not fail the test here.
        library.spinUntil([] {
            return KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                   !KXChangerController::sharedController().isUpdatingLibraries();
        });
        // Clearing the changers also takes the tapes offline, so it has to happen while the test's
        // library member still exists. The fixture is destroyed after TearDown() returns.
        KXChangerController::sharedController().resetAllChangers();
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXVirtualTapeLibraryPathKey);
    }

    // Starts an update and spins until the controller is idle, because the update completes
    // asynchronously. The ASSERT leaves this helper and not the calling test, so a test goes on
    // after a time-out with the failure already recorded.
    void updateLibraries()
    {
        KXChangerController& changers = KXChangerController::sharedController();
        changers.updateLibraries();
        ASSERT_TRUE(library.spinUntil([&] { return !changers.isUpdatingLibraries(); }));
    }

    // A clip with one file resource of the size, its tape set of the tapes, and an archive job
    // with "init", the archive task and "reset".
    KXActivityJobRef makeArchiveJob(const QString& name, qint64 size, const QStringList& tapes, KXVideoClipRef* clipOut)
    {
        const QString path = QDir(cards).filePath(name);
        // The seed is fixed, so two clips of equal size have equal content; clips in one test are
        // told apart by name.
        kxTapeWriteFile(path, size, 7);
        KDManagedObjectContext* context = library.context.get();
        const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(context, path, false);
        const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        resource->setOwner(clip);
        const KXTapeSetRef tapeSet = XMManagedObjectContext::insertNewTapeSet(context);
        for (const QString& identifier : tapes) {
            // A tape that a changer update has already recorded is reused, with its slot and
            // online state. Inserting it again would give two tapes with one identifier, and
            // lookups by identifier could then return the one without a slot.
            KXTapeRef tape = XMManagedObjectContext::tapeWithIdentifier(context, identifier);
            if (!tape)
                tape = XMManagedObjectContext::insertNewTapeWithIdentifier(context, identifier);
            tapeSet->addTapesObject(tape);
        }
        const auto job = library.insert<KXActivityJob>(QStringLiteral("ArchiveJob"));
        addTasks(job, XMManagedObjectContext::insertNewArchiveTaskWithVideoResource(context, resource, tapeSet));
        // The clip is handed out just for tests that look at its archive resources or video
        // resources later; a caller without that need passes nullptr.
        if (clipOut)
            *clipOut = clip;
        return job;
    }

    // Turns a bare job and its main task into a runnable job: it wraps the task between "init" and
    // "reset", gives the job and the three children identifiers, dates and the scheduled state,
    // and saves. The restore tests use it directly, the archive tests through makeArchiveJob().
    void addTasks(const KXActivityJobRef& job, const KXActivityTaskRef& task)
    {
        const QDateTime now = QDateTime::currentDateTime();
        job->setUid(CreateUUID());
        job->setName(QStringLiteral("tape job"));
        job->setCreationDate(now);
        job->setState(KXWorkState::scheduledWorkState());
        const KXActivityTaskRef init =
            XMManagedObjectContext::insertNewActivityTaskWithName(library.context.get(), QStringLiteral("init"));
        const KXActivityTaskRef reset =
            XMManagedObjectContext::insertNewActivityTaskWithName(library.context.get(), QStringLiteral("reset"));
        // The children get creation dates one second apart, so "init" is at now, the main task at
        // now plus 1 and "reset" at now plus 2. Equal dates would leave a sort by date without a
        // defined order.
        int second = 0;
        for (const KXActivityTaskRef& child : {init, task, reset}) {
            child->setUid(CreateUUID());
            child->setCreationDate(now.addSecs(second++));
            child->setState(KXWorkState::scheduledWorkState());
            job->addChildrenObject(child);
        }
        // Saving once at the end means that the store gets the job together with its complete
        // children, not a job with some of them missing.
        library.context->save();
    }

    // Runs a job through the shared queue and returns its operation once it has finished, whether
    // it succeeded or failed, so tests of failing jobs use it too. A null result means that the
    // factory made no operation. After a time-out the operation is still returned, with the
    // failure recorded, and the caller's ASSERT_TRUE passes.
    KXJobOperationRef run(const KXActivityJobRef& job)
    {
        KXJobOperationRef operation = KXJobOperationFactory::jobOperationForJob(*job);
        EXPECT_TRUE(operation);
        if (!operation)
            return nullptr;
        KXOperationManager::sharedManager().genericJobOperationQueue().addOperation(operation);
        // Both conditions are needed: the operation and the job's stored state are separate, and
        // the tests read task states from the job's children right after this returns.
        EXPECT_TRUE(library.spinUntil([&] { return operation->isFinished() && job->isFinished(); }, 60000));
        return operation;
    }

    // Finds the first child whose class name is "KX" plus the entity, so "ArchiveTask" matches
    // KXArchiveTask. "init" and "reset" are inserted through the same call, so "ActivityTask"
    // cannot choose between them. Without a match the result is null, which callers must not
    // dereference.
    KXActivityTaskRef taskOfKind(const KXActivityJobRef& job, const QString& entity)
    {
        for (const KXActivityTaskRef& task : job->children())
            if (task->className() == QStringLiteral("KX") + entity)
                return task;
        return nullptr;
    }

    KXEngineLibrary library;
    // Folder that holds library.plist; the user default names this path while a test runs.
    QString tapeLibrary;
    // Folder for the source files of the clips, kept apart from the tape library and the restore
    // destinations, so a restored file never lands on its source.
    QString cards;
};

} // namespace

TEST(KXKvnTapeTaskControllers, LinesBecomeStatusEntries)
{
    // Progress: units of 1000 bytes of the source; 0.5 for a source of unknown size.
    const struct {
        // With 2000000 bytes the source has 2000 units, so "Progress:1000" gives 0.5. Size 0
        // cannot be divided by and gives a fixed 0.5. A line without a number gives 0.0.
        qint64 size;
        QString line;
        double progress;
    } progressCases[] = {
        {2000000, QStringLiteral("Progress:1000"), 0.5},
        {0, QStringLiteral("Progress:1000"), 0.5},
        {2000000, QStringLiteral("Progress"), 0.0},
    };
    for (const auto& c : progressCases) {
        // A new task for each case keeps the progress of one case from showing up in the next.
        const KXTaskRef task = kxTapeTask(KXKvnTapeArchiveTaskType, {{QStringLiteral("sourceFileSize"), c.size}});
        const auto controller = KXKvnTapeArchiveTaskController::create(task);
        // The lines are passed in by hand, with no tool process behind them, which is why there is
        // no wrapper to give.
        controller->taskWrapperReceivedLine(nullptr, c.line);
        EXPECT_DOUBLE_EQ(task->statusInfo().value(KXTaskStatusInfoProgressKey).toDouble(), c.progress) << c.line.toStdString();
        EXPECT_EQ(task->statusInfo().value(KXTaskStatusInfoActivityKey), QStringLiteral("copy"));
    }

    const KXTaskRef task = kxTapeTask(KXKvnTapeArchiveTaskType, {});
    const auto archive = KXKvnTapeArchiveTaskController::create(task);
    // The slice lines build up a list in the order they arrive. "OddArchive" opens the second
    // tape's slice without a block number, and the expected event is a start at block 0. "ERROR:
    // Writing:elsewhere" contains a known keyword but does not begin with it, so the destination
    // path from the line before must survive.
    for (const QString& line : {QStringLiteral("StartingArchive:A00001L5:0"), QStringLiteral("PausingArchive:A00001L5:500"),
                                QStringLiteral("OddArchive:A00002L5"), QStringLiteral("EndingArchive:A00002L5:120"),
                                QStringLiteral("BruID:VIRTUAL-1"), QStringLiteral("BruLabel:Day 1: A.mov"),
                                QStringLiteral("Writing:Day 1: A.mov"), QStringLiteral("ERROR: Writing:elsewhere"),
                                QStringLiteral("Unrelated:line")})
        archive->taskWrapperReceivedLine(nullptr, line);
    const KXArchiveSliceEvents events =
        task->statusInfo().value(KXTaskStatusInfoSliceEventsKey).value<KXArchiveSliceEvents>();
    // The two pairs describe one archive over two tapes: blocks from 0 up to 500 on A00001L5, then
    // from 0 up to 120 on A00002L5. The order matters, because a closing event belongs to the
    // start before it.
    const KXArchiveSliceEvents expected{{KXArchiveSliceEvent::Start, QStringLiteral("A00001L5"), 0},
                                        {KXArchiveSliceEvent::Pause, QStringLiteral("A00001L5"), 500},
                                        {KXArchiveSliceEvent::Start, QStringLiteral("A00002L5"), 0},
                                        {KXArchiveSliceEvent::End, QStringLiteral("A00002L5"), 120}};
    EXPECT_EQ(events, expected);
    // The names keep everything after the first ":".
    const KXArchiveBruInfo bruInfo = task->statusInfo().value(KXTaskStatusInfoBruInfoKey).value<KXArchiveBruInfo>();
    EXPECT_EQ(bruInfo, (KXArchiveBruInfo{QStringLiteral("VIRTUAL-1"), QStringLiteral("Day 1: A.mov")}));
    EXPECT_EQ(task->statusInfo().value(KXTaskStatusInfoRelativeDestinationPathKey), QStringLiteral("Day 1: A.mov"));

    // Status: the first line for a slot wins; an empty label is none; the dictionary stops at
    // the first absent value.
    const KXTaskRef statusTask = kxTapeTask(KXKvnChangerStatusTaskType, {{QStringLiteral("changerIdentifier"), QStringLiteral("changer0")}});
    const auto status = KXKvnLibraryStatusTaskController::create(statusTask);
    // Drive0 comes twice, and "Ready" with its label must win over the later "Empty".
    // "Slot2:Empty:" ends in an empty label and must give the same keys as "Slot1:Empty", while
    // "Slot3" has a name and nothing else.
    for (const QString& line : {QStringLiteral("Drive0:Ready:A00004L4"), QStringLiteral("Drive0:Empty"),
                                QStringLiteral("Slot1:Empty"), QStringLiteral("Slot2:Empty:"), QStringLiteral("Slot3")})
        status->taskWrapperReceivedLine(nullptr, line);
    EXPECT_EQ(status->slotInfos(),
              (QVariantList{QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Drive0")},
                                        {KXTaskStatusInfoKeyLibraryStatusSlotStatus, QStringLiteral("Ready")},
                                        {KXTaskStatusInfoKeyLibraryStatusSlotTapeLabel, QStringLiteral("A00004L4")}},
                            QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Slot1")},
                                        {KXTaskStatusInfoKeyLibraryStatusSlotStatus, QStringLiteral("Empty")}},
                            QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Slot2")},
                                        {KXTaskStatusInfoKeyLibraryStatusSlotStatus, QStringLiteral("Empty")}},
                            QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Slot3")}}}));
    // The task's status info must carry the same list as the controller, since the changer
    // controller receives its slots as status output under this key.
    EXPECT_EQ(statusTask->statusInfo().value(KXTaskStatusInfoKeyLibraryStatusSlots), QVariant(status->slotInfos()));
    // Just the first three arguments are compared, because what follows "--debug" depends on
    // whether a virtual library is set in the shared defaults.
    EXPECT_EQ(status->arguments().mid(0, 3),
              (QStringList{QStringLiteral("--status"), QStringLiteral("changer0"), QStringLiteral("--debug")}));

    // List: a second line of one changer is ignored.
    const auto list = KXKvnLibraryListTaskController::create(kxTapeTask(KXKvnChangerListTaskType, {}));
    list->taskWrapperReceivedLine(nullptr, QStringLiteral("changer0:Left"));
    list->taskWrapperReceivedLine(nullptr, QStringLiteral("changer0:Again"));
    EXPECT_EQ(list->changerInfos().size(), 1);

    // Code 58 also stands for a restored file whose digest differs: the tool's line is kept.
    const KXToolStatusTranslation restoreRow(KXToolStatusTranslation::Row::Restore, KXToolStatusTranslation::RecordingStep());
    EXPECT_EQ(restoreRow.failureEntries(58, QStringLiteral("SHA-1 of the restored file /r/a.mov is 1, the archived file had 2"))
                  .value(KXActivityTaskStatusError),
              QStringLiteral("Provided archive slices invalid. (58): SHA-1 of the restored file /r/a.mov is 1, the archived file had 2"));
    // The line is passed in here too, but the message for 52 leaves it out, unlike the one for 58.
    // That shows that the tool's text is appended for particular codes and not in general.
    EXPECT_EQ(restoreRow.failureEntries(52, QStringLiteral("no virtual tape library")).value(KXActivityTaskStatusError),
              QStringLiteral("Device is unavailable. (52)"));

    // A controller refuses a task of another type.
    EXPECT_FALSE(KXKvnLibraryListTaskController::create(kxTapeTask(KXKvnChangerStatusTaskType, {})));
    EXPECT_FALSE(KXKvnTapeArchiveTaskController::create(kxTapeTask(KXKvnTapeRestoreTaskType, {})));
}

TEST(KXKvnTapeTaskControllers, CommandLinesAndRefusedProperties)
{
    // This test has no fixture to set up the defaults, and its first expectations need the key to
    // be absent, whatever ran before in the same process.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXVirtualTapeLibraryPathKey);
    // Tapes and blocks are matched by position: A with 7 and B with 0 become the single argument
    // "A:7,B:0". A starting block of 0 is a real value and must not be dropped.
    const KXTaskRef restore = kxTapeTask(KXKvnTapeRestoreTaskType,
                                         {{QStringLiteral("destinationIdentifier"), QStringLiteral("/restore/here")},
                                          {QStringLiteral("tapeIdentifiers"), QStringList{QStringLiteral("A"), QStringLiteral("B")}},
                                          {QStringLiteral("startingBlocks"), QVariantList{7, 0}}});
    const auto restoreController = KXKvnTapeRestoreTaskController::create(restore);
    // Without a virtual library the real backend is used: no "--stub", no library variable.
    EXPECT_EQ(restoreController->arguments(),
              (QStringList{QStringLiteral("--extract"), QStringLiteral("/restore/here"), QStringLiteral("-t"),
                           QStringLiteral("A:7,B:0"), QStringLiteral("--debug")}));
    EXPECT_TRUE(restoreController->extraEnvironment().isEmpty());
    // A virtual library named in the defaults is explicit stub mode: "--stub" and the variable.
    const QString virtualLibrary = QDir::tempPath();
    KPUserDefaults::standardUserDefaults().setString(virtualLibrary, KXVirtualTapeLibraryPathKey);
    // mid(4) skips "--extract", the destination, "-t" and the tape list. The same controller as
    // above now gives another command line, so the default is read when the arguments are asked
    // for and not when the controller is created.
    EXPECT_EQ(restoreController->arguments().mid(4), (QStringList{QStringLiteral("--debug"), QStringLiteral("--stub")}));
    EXPECT_EQ(restoreController->extraEnvironment(),
              QStringList{QStringLiteral("KORVANE_VIRTUAL_TAPE_LIBRARY=") + virtualLibrary});
    // A default that names no folder is no virtual library.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("/no/such/library"), KXVirtualTapeLibraryPathKey);
    EXPECT_TRUE(KXChangerController::isBruInstalled());
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXVirtualTapeLibraryPathKey);

    // Each row leaves out or mismatches one property. In the third, three tapes meet two starting
    // blocks, so the last tape would have no block to start from.
    const struct {
        QString type;
        QVariantMap properties;
        QString error;
    } refused[] = {
        {KXKvnTapeArchiveTaskType, {{QStringLiteral("tapeIdentifiers"), QStringList{QStringLiteral("A")}}},
         QStringLiteral("source Identifier must not be nil")},
        {KXKvnTapeArchiveTaskType, {{QStringLiteral("sourceIdentifier"), QStringLiteral("/a.mov")}},
         QStringLiteral("tape identifiers must not be nil or empty")},
        {KXKvnTapeRestoreTaskType,
         {{QStringLiteral("destinationIdentifier"), QStringLiteral("/r")},
          {QStringLiteral("tapeIdentifiers"), QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
          {QStringLiteral("startingBlocks"), QVariantList{1, 2}}},
         QStringLiteral("tape identifier count must match starting block count")},
        {KXKvnTapeRestoreTaskType,
         {{QStringLiteral("destinationIdentifier"), QStringLiteral("/r")},
          {QStringLiteral("tapeIdentifiers"), QStringList{QStringLiteral("A")}}},
         QStringLiteral("starting blocks must not be nil or empty")},
    };
    for (const auto& c : refused) {
        const KXTaskRef task = kxTapeTask(c.type, c.properties);
        const KXTaskControllerRef controller = KXTaskControllerFactory::controllerForTask(task);
        ASSERT_TRUE(controller);
        // The refusal happens before any tool runs: launchTask() returns false, and the exit code
        // and error are already in the status info when it does.
        EXPECT_FALSE(controller->launchTask());
        EXPECT_EQ(task->statusInfo().value(KXTaskStatusInfoExitCodeKey).toInt(), KXKvnTapeBadPropertiesExitCode);
        // The error may be stored as text or as a KPError. The first half accepts text that
        // contains the message; the second needs the error's description to equal it.
        EXPECT_TRUE(task->statusInfo().value(KXTaskStatusInfoErrorKey).toString().contains(c.error) ||
                    task->statusInfo().value(KXTaskStatusInfoErrorKey).value<KPError>().localizedDescription() == c.error)
            << c.error.toStdString();
    }
}

TEST_F(KXTapeJobsTest, ChangerUpdatesListBothChangersAndLinkTapesToSlots)
{
    // The two changers use the same slot names, so a slot can be identified only together with its
    // changer. Between them they hold a loaded drive, an empty drive, an empty mail slot and a
    // tape whose label has no generation suffix.
    kxTapeWriteLibrary(tapeLibrary,
                       {{QStringLiteral("changer0"),
                         {{QStringLiteral("Drive0"), QStringLiteral("A00004L4")},
                          {QStringLiteral("MailSlot0"), {}},
                          {QStringLiteral("Slot1"), QStringLiteral("A00001L5")},
                          {QStringLiteral("Slot2"), QStringLiteral("CLN001")}}},
                        {QStringLiteral("changer1"),
                         {{QStringLiteral("Drive0"), {}},
                          {QStringLiteral("Slot1"), QStringLiteral("B00001L3")},
                          {QStringLiteral("Slot2"), QStringLiteral("B00002L7")}}}},
                       {});
    KXChangerController& changers = KXChangerController::sharedController();
    changers.updateLibraries();
    changers.updateLibraries();  // refused while the first update runs
    // Nothing has spun the event loop since the two calls, so the first request is still pending
    // and a count of 2 would mean that the second call had been accepted.
    EXPECT_EQ(changers.requests().size(), 1);
    EXPECT_TRUE(changers.isUpdatingLibraries());
    ASSERT_TRUE(library.spinUntil([&] { return !changers.isUpdatingLibraries(); }));
    ASSERT_EQ(changers.changers().size(), 2);
    EXPECT_EQ(changers.changers()[1]->name(), QStringLiteral("Rack changer1"));
    ASSERT_EQ(changers.changers()[0]->tapeSlots().size(), 4);

    const KXTapeSlotRef drive = changers.changers()[0]->tapeSlots()[0];
    EXPECT_EQ(drive->type(), KXTapeSlot::kDriveType);
    EXPECT_EQ(drive->state(), KXTapeSlot::kReadyState);
    const KXTapeRef tape = XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("A00004L4"));
    ASSERT_TRUE(tape);
    // The type comes from the end of the label: "L4" in A00004L4 gives 4. CLN001 has no such
    // ending and gives 0 below.
    EXPECT_EQ(tape->type(), 4);
    EXPECT_EQ(tape->slotIdentifier(), QStringLiteral("Drive0"));
    EXPECT_EQ(tape->slot(), drive);
    EXPECT_TRUE(tape->isOnline());
    EXPECT_EQ(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("CLN001"))->type(), 0);
    // Generations after LTO-5 keep their number, so that their capacity is known.
    EXPECT_EQ(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("B00002L7"))->type(), 7);
    EXPECT_EQ(changers.changerIdentifierForTape(QStringLiteral("B00001L3")), QStringLiteral("changer1"));
    // A job's reset goes to the changer of its first online tape, "changer0" when none is known.
    const KXActivityJobRef job = makeArchiveJob(QStringLiteral("clip.mov"), 1000, {QStringLiteral("B00001L3")}, nullptr);
    const KXActivityJobRef offline = makeArchiveJob(QStringLiteral("other.mov"), 1000, {QStringLiteral("Q00001L5")}, nullptr);
    for (const auto& [tapeJob, changer] : {std::pair{job, QStringLiteral("changer1")}, std::pair{offline, QStringLiteral("changer0")}}) {
        const auto operation = std::dynamic_pointer_cast<KXTapeJobOperation>(KXJobOperationFactory::jobOperationForJob(*tapeJob));
        ASSERT_TRUE(operation);
        EXPECT_EQ(operation->resetChangerIdentifier(taskOfKind(tapeJob, QStringLiteral("ActivityTask"))), changer);
    }

    // A reset empties the changer list and unlinks the tapes, but it keeps the tape records: the
    // loop below still finds each tape by identifier and expects no slot and an offline state.
    changers.resetAllChangers();
    EXPECT_TRUE(changers.changers().isEmpty());
    for (const QString& identifier : {QStringLiteral("A00004L4"), QStringLiteral("A00001L5"), QStringLiteral("B00001L3")}) {
        const KXTapeRef known = XMManagedObjectContext::tapeWithIdentifier(library.context.get(), identifier);
        EXPECT_TRUE(known->slotIdentifier().isEmpty()) << identifier.toStdString();
        EXPECT_FALSE(known->isOnline());
    }
    EXPECT_TRUE(changers.changerIdentifierForTape(QStringLiteral("B00001L3")).isEmpty());
}

// First the output is processed directly, to see the returned error, and then through a pending
// request, to see that the controller's bookkeeping ends as well. The output is the same both
// times, so a leftover from either pass would show in the checks for tape Z00009L5.
TEST_F(KXTapeJobsTest, AStatusWithAnUnknownSlotIsRolledBackAndTheRequestCompletes)
{
    kxTapeWriteLibrary(tapeLibrary, {{QStringLiteral("changer0"), {{QStringLiteral("Drive0"), {}}}}}, {});
    KXChangerController& changers = KXChangerController::sharedController();
    const auto changer = std::make_shared<KXChanger>(QStringLiteral("Rack"), QStringLiteral("changer0"));
    changers.addChanger(changer);
    changers.resetChanger(changer);
    ASSERT_EQ(changers.requests().size(), 1);
    // This request is made here and is not in the controller's list, so processing it leaves the
    // request that resetChanger() started untouched.
    KXTapeLibraryStatusRequest request(changer);
    // The valid slot comes first on purpose of the check: Slot1 and its new tape can already be in
    // place when "Bay7" is refused. The other order would stop before anything had to be undone.
    const QVariantMap output{
        {KXTaskStatusInfoExitCodeKey, 0},
        {KXTaskStatusInfoKeyLibraryStatusSlots,
         QVariantList{QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Slot1")},
                                  {KXTaskStatusInfoKeyLibraryStatusSlotStatus, QStringLiteral("Ready")},
                                  {KXTaskStatusInfoKeyLibraryStatusSlotTapeLabel, QStringLiteral("Z00009L5")}},
                      QVariantMap{{KXTaskStatusInfoKeyLibraryStatusSlotName, QStringLiteral("Bay7")},
                                  {KXTaskStatusInfoKeyLibraryStatusSlotStatus, QStringLiteral("Ready")}}}}};
    const KPError error = changers.processStatusRequest(&request, output);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown tape slot type"));
    EXPECT_TRUE(changer->tapeSlots().isEmpty());
    EXPECT_FALSE(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("Z00009L5")));
    // The same through a request of the controller: it completes and the flag clears.
    ASSERT_TRUE(library.spinUntil([&] { return !changers.isUpdatingLibraries(); }));
    changers.updateStatusOfChanger(changer);
    // This reference keeps the request alive through the next call, which takes it out of the
    // controller's list.
    const KXTapeLibraryRequestRef pending = changers.requests().last();
    changers.tapeLibraryRequestDidCompleteWithOutput(pending.get(), output);
    EXPECT_TRUE(changers.requests().isEmpty());
    EXPECT_FALSE(changers.isUpdatingLibraries());
    EXPECT_FALSE(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("Z00009L5")));
    // The predicate never holds, so the loop runs for its full time and the return value means
    // nothing.
    library.spinUntil([] { return false; }, 500);  // the real run of the request ends unheard
}

TEST_F(KXTapeJobsTest, ArchiveAcrossTwoTapesThenRestoreIntoANewFolder)
{
    // The first tape holds 5242880 bytes and the clip has 7000000, so the archive has to continue
    // on the second tape, whose 52428800 bytes are ample.
    kxTapeWriteLibrary(tapeLibrary,
                       {{QStringLiteral("changer0"), {{QStringLiteral("Drive0"), {}},
                                                      {QStringLiteral("MailSlot0"), {}},
                                                      {QStringLiteral("Slot1"), QStringLiteral("A00001L5")},
                                                      {QStringLiteral("Slot2"), QStringLiteral("A00002L5")}}}},
                       {{QStringLiteral("A00001L5"), 20 * kTapeTestBlock}, {QStringLiteral("A00002L5"), 200 * kTapeTestBlock}});
    updateLibraries();
    KXVideoClipRef clip;
    // The tapes are named in reverse order, so finding A00001L5 in the first slice proves sorting
    // by identifier and not the order of the list. The colon and spaces in the file name test that
    // names pass through the tool's colon-separated lines unharmed.
    const KXActivityJobRef job = makeArchiveJob(QStringLiteral("Day 1: A.mov"), 7000000, {QStringLiteral("A00002L5"), QStringLiteral("A00001L5")}, &clip);
    ASSERT_TRUE(run(job));
    for (const KXActivityTaskRef& task : job->children())
        EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState())
            << task->name().toStdString() << ": " << task->error().toStdString();

    KXArchiveRef archive;
    // The archive is waited for separately, since the end of the job does not by itself promise
    // that the clip's archive resource can already be seen.
    ASSERT_TRUE(library.spinUntil([&] {
        const QList<KXArchiveResourceRef> resources = clip->archiveResources();
        archive = resources.isEmpty() ? nullptr : resources.first()->archive();
        return bool(archive);
    }));
    EXPECT_TRUE(archive->identifier().startsWith(QStringLiteral("VIRTUAL-")));
    EXPECT_EQ(archive->label(), QStringLiteral("Day 1: A.mov"));
    EXPECT_EQ(archive->relativePath(), QStringLiteral("Day 1: A.mov"));
    EXPECT_TRUE(archive->isPartial());
    const QList<KXArchiveSliceRef> parts = archive->sortedParts();
    ASSERT_EQ(parts.size(), 2);
    // The tape set's available tapes are used by identifier: A00001L5 first.
    EXPECT_EQ(parts[0]->tape()->identifier(), QStringLiteral("A00001L5"));
    EXPECT_EQ(parts[0]->startingBlock(), 0);
    // The end is exclusive, so the first slice covers blocks 0 to 18: 19 of the tape's 20 blocks.
    // Block numbers start again at 0 on the second tape.
    EXPECT_EQ(parts[0]->endingBlockExclusive(), 19);
    EXPECT_EQ(parts[0]->index(), 0);
    EXPECT_EQ(parts[1]->tape()->identifier(), QStringLiteral("A00002L5"));
    EXPECT_EQ(parts[1]->startingBlock(), 0);
    EXPECT_EQ(parts[1]->index(), 1);
    // The full flag is optional. value_or(false) counts an unset flag as not full, so the first
    // check needs it to be set to true, while the second also accepts a tape that has no value.
    EXPECT_TRUE(parts[0]->tape()->isFull().value_or(false));
    EXPECT_FALSE(parts[1]->tape()->isFull().value_or(false));

    // Restore into a new folder: the file under its own name, and a resource of the clip there. The
    // folder is chosen as the restore wizard chooses it, with the default naming tokens of copies.
    const QString destination = QDir(library.folder).filePath(QStringLiteral("restored"));
    QDir().mkpath(destination);
    KDManagedObjectContext* context = library.context.get();
    const KXDestinationPathRef destinationPath = XMManagedObjectContext::insertNewPathWithFilePath(
        context, KXDestinationPath::defaultWildcardPathForRelativePath(destination));
    ASSERT_TRUE(destinationPath);
    const auto restoreJob = library.insert<KXActivityJob>(QStringLiteral("RestoreJob"));
    addTasks(restoreJob, XMManagedObjectContext::insertNewRestoreTaskWithArchive(context, archive, destinationPath));
    ASSERT_TRUE(run(restoreJob));
    const KXActivityTaskRef restoreTask = taskOfKind(restoreJob, QStringLiteral("RestoreTask"));
    EXPECT_EQ(restoreTask->state(), KXWorkState::finishedSuccessfullyWorkState()) << restoreTask->error().toStdString();
    const QString restored = QDir(destination).filePath(QStringLiteral("Day 1: A.mov"));
    // Comparing the content and not just the size shows that the two slices were joined in the
    // right order and without a gap at the tape change.
    EXPECT_EQ(kxTapeReadFile(restored), kxTapeReadFile(QDir(cards).filePath(QStringLiteral("Day 1: A.mov"))));
    ASSERT_TRUE(library.spinUntil([&] {
        for (const KXVideoResourceRef& resource : clip->videoResources())
            if (resource->absolutePath() == restored)
                return true;
        return false;
    }));

    // A restore whose list names only the first tape needs the next slice.
    archive->removePartsObject(parts[1]);
    const QString second = QDir(library.folder).filePath(QStringLiteral("second"));
    QDir().mkpath(second);
    const auto partialJob = library.insert<KXActivityJob>(QStringLiteral("RestoreJob"));
    addTasks(partialJob, XMManagedObjectContext::insertNewRestoreTaskWithArchive(
                             context, archive, XMManagedObjectContext::insertNewPathWithFilePath(context, second)));
    ASSERT_TRUE(run(partialJob));
    const KXActivityTaskRef partialTask = taskOfKind(partialJob, QStringLiteral("RestoreTask"));
    EXPECT_EQ(partialTask->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(partialTask->error(), QStringLiteral("Next slice needed. (202)"));
    // The failed restore must not leave a truncated file behind, which could be taken for the
    // complete clip.
    EXPECT_TRUE(QDir(second).isEmpty());
}

TEST_F(KXTapeJobsTest, AnUnavailableLibraryFailsTheTaskAndRecordsNothing)
{
    kxTapeWriteLibrary(tapeLibrary,
                       {{QStringLiteral("changer0"), {{QStringLiteral("Drive0"), {}},
                                                      {QStringLiteral("Slot1"), QStringLiteral("A00001L5")}}}},
                       {{QStringLiteral("A00001L5"), 200 * kTapeTestBlock}});
    updateLibraries();
    // The library goes away after the update: the tool runs with "--stub" and finds none.
    QFile::remove(QDir(tapeLibrary).filePath(QStringLiteral("library.plist")));
    KXVideoClipRef clip;
    const KXActivityJobRef job = makeArchiveJob(QStringLiteral("clip.mov"), 100000, {QStringLiteral("A00001L5")}, &clip);
    // The job still reaches a finished state, so run() returns its operation; the failure shows in
    // the archive task's state and error.
    ASSERT_TRUE(run(job));
    const KXActivityTaskRef task = taskOfKind(job, QStringLiteral("ArchiveTask"));
    EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(task->error(), QStringLiteral("Device is unavailable. (52)"));
    // A wrong recording could arrive after the job has finished. Spinning for a while gives it
    // time to appear, so the checks for nothing recorded mean something.
    library.spinUntil([] { return false; }, 300);
    EXPECT_TRUE(clip->archiveResources().isEmpty());
    EXPECT_TRUE(XMManagedObjectContext::archives(library.context.get()).value_or(QList<KXArchiveRef>()).isEmpty());
}

TEST_F(KXTapeJobsTest, SliceEventsOutOfOrderFailTheTaskWithoutAHalfRecording)
{
    kxTapeWriteLibrary(tapeLibrary, {{QStringLiteral("changer0"), {{QStringLiteral("Slot1"), QStringLiteral("A00001L5")}}}},
                       {{QStringLiteral("A00001L5"), 200 * kTapeTestBlock}});
    updateLibraries();
    KXVideoClipRef clip;
    const KXActivityJobRef job = makeArchiveJob(QStringLiteral("clip.mov"), 1000, {QStringLiteral("A00001L5")}, &clip);
    const KXActivityTaskRef task = taskOfKind(job, QStringLiteral("ArchiveTask"));
    // The operation is created but never queued. The test hands it made-up status info, so the
    // tool does not run and the event order is fully under the test's control.
    auto operation = std::dynamic_pointer_cast<KXArchiveJobOperation>(KXJobOperationFactory::jobOperationForJob(*job));
    ASSERT_TRUE(operation);

    // The cases are an end without a start, a start on A00001L5 closed by a pause on "B", and a
    // start that nothing closes. The second one opens a valid slice first, so the error comes when
    // recording has already begun.
    const struct {
        KXArchiveSliceEvents events;
        QString error;
    } cases[] = {
        {{{KXArchiveSliceEvent::End, QStringLiteral("A00001L5"), 5}}, QStringLiteral("a slice event closes no open slice")},
        {{{KXArchiveSliceEvent::Start, QStringLiteral("A00001L5"), 0}, {KXArchiveSliceEvent::Pause, QStringLiteral("B"), 5}},
         QStringLiteral("The slice event tape identifier does not match the tape identifier of the previous event")},
        {{{KXArchiveSliceEvent::Start, QStringLiteral("A00001L5"), 0}}, QStringLiteral("the archive's last slice was never closed")},
    };
    // The cases share one operation, task and tape, so something left over from one case would
    // still be there for the checks at the end.
    for (const auto& c : cases) {
        // The exit code is 0 in each case: the tool reports success, and the error can come only
        // from recording the events.
        const QVariantMap statusInfo{{KXTaskStatusInfoExitCodeKey, 0},
                                     {KXTaskStatusInfoTerminationDateKey, QDateTime::currentDateTime()},
                                     {KXTaskStatusInfoBruInfoKey, QVariant::fromValue(KXArchiveBruInfo{QStringLiteral("X"), QStringLiteral("clip.mov")})},
                                     {KXTaskStatusInfoSliceEventsKey, QVariant::fromValue(c.events)}};
        EXPECT_EQ(operation->handleFinishedArchiveTaskWithUUID(task->uid(), statusInfo),
                  QStringLiteral("Could not record the archive: ") + c.error);
    }
    // Through the translation of the run's final status the task ends failed.
    const QVariantMap statusInfo{{KXTaskStatusInfoExitCodeKey, 0},
                                 {KXTaskStatusInfoSliceEventsKey, QVariant::fromValue(cases[0].events)}};
    // Here the same kind of error goes the way a real run's final status does, and a zero exit
    // code must still turn into a failed task.
    const QVariantMap status =
        operation->translation().translate(*operation, task->uid(), KXKvnTapeArchiveTaskType, statusInfo);
    EXPECT_TRUE(status.value(KXActivityTaskStatusIsFailed).toBool());
    EXPECT_EQ(status.value(KXActivityTaskStatusShortError), QStringLiteral("Library error"));
    library.spinUntil([] { return false; }, 300);
    EXPECT_TRUE(XMManagedObjectContext::archives(library.context.get()).value_or(QList<KXArchiveRef>()).isEmpty());
    // The tape's full flag must not have been changed either, so that a failed recording does not
    // take the tape out of use.
    EXPECT_FALSE(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("A00001L5"))
                     ->isFull()
                     .value_or(false));
}
