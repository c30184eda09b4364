/*
 * Starts the shared model manager in child processes and checks what its startup leaves behind. A
 * test passes a scenario name to a child body, which seeds a library at the real library path,
 * saves it and then makes the first call to sharedModelManager. The child prints lines of the form
 * key=value; the test matches those lines and queries the database file with SQL. Parent and child
 * share the library folder and the user defaults, so SetUp clears the state that would leak from
 * one run into the next, and some tests call it again between two runs.
 */
#include "datastore/KDBackupManager.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "logging/KLUsageLogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPException.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Lies far enough in the past that a finish date set during the run is more than an hour later,
// which is how the SQL of the aborted test tells the two apart.
const QDateTime kxStartupEarly = QDateTime(QDate(2020, 1, 1), QTime(10, 0), Qt::UTC);

void kxStartupPrint(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Buffered text would be lost if the child ended abnormally, so each line is flushed as soon
    // as it is printed.
    std::fflush(stdout);
}

// Inserts without saving; the caller saves the whole scenario at once. A null parent makes a root
// folder. No sort index is set here, so a row that shows one got it elsewhere.
KXFolderRef kxStartupFolder(KDManagedObjectContext* context, const QString& name, qint64 type, const KXFolderRef& parent)
{
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setName(name);
    folder->setFolderType(type);
    folder->setParent(parent);
    return folder;
}

// The library a scenario starts from.
void kxPrepareStartupLibrary(const QString& scenario, KDManagedObjectContext* context)
{
    // Returns before the fixed folders are inserted, so startup meets a projects root but no
    // library root.
    if (scenario == QLatin1String("projectsRoot")) {
        kxStartupFolder(context, QStringLiteral("Projects"), KXFolderTypeProjectsRoot, nullptr);
        return;
    }
    // The remaining scenarios build on a complete set of fixed folders, and a scenario name
    // without a branch below gets just these.
    const KXFixedFolders fixed = kxInsertFixedFolders(context);
    if (scenario == QLatin1String("jobQueue")) {
        // Two folders of the jobs type now exist, "Job Queue" and "Queue". Startup has to rename
        // the first to "Jobs" and leave the second alone, so a repair that went by type alone
        // would show.
        fixed.jobs->setName(QStringLiteral("Job Queue"));
        kxStartupFolder(context, QStringLiteral("Queue"), KXFolderTypeJobs, fixed.libraryRoot);
    } else if (scenario == QLatin1String("retired")) {
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("P"));
        const KXFolderRef history =
            XMManagedObjectContext::insertNewMediaBinWithParent(context, project, QStringLiteral("History"));
        history->setFolderType(KXFolderTypeRetired);
        // The uid is fixed because the two defaults dictionaries below use it as a key, which ties
        // their entries to this folder.
        history->setUid(QStringLiteral("history-uid"));
        kxInsertClip(context, QStringLiteral("C"), {history, history});
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // "other" belongs to no folder of the scenario and must survive the cleanup, while the
        // scroll bar dictionary holds just the retired uid and so must end up empty.
        defaults.setObject(QVariantMap{{QStringLiteral("history-uid"), 1}, {QStringLiteral("other"), 2}},
                           QStringLiteral("SelectedVideos"));
        defaults.setObject(QVariantMap{{QStringLiteral("history-uid"), 3}}, QStringLiteral("PositionOfScrollbars"));
    } else if (scenario == QLatin1String("orphanJob")) {
        // Two projects make the choice visible: the job below is given none, and the test expects
        // it under "First", not "Second".
        XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("First"));
        XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Second"));
        kxInsertJob(context, QStringLiteral("ActivityJob"), {}, KXWorkState::unscheduledWorkState()->identifier());
    } else if (scenario == QLatin1String("noProject")) {
        kxInsertJob(context, QStringLiteral("ActivityJob"), {}, KXWorkState::unscheduledWorkState()->identifier());
    } else if (scenario == QLatin1String("aborted")) {
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("P"));
        // One job and one task are made for each row, both named after it, so the results can be
        // sorted and compared by name. The flag decides whether they get a start date, which
        // startup must keep.
        const struct
        {
            const char* name;
            QString state;
            bool started;
        } cases[] = {
            {"started", KXWorkState::startedWorkState()->identifier(), true},
            {"scheduled", KXWorkState::scheduledWorkState()->identifier(), false},
            {"unscheduled", KXWorkState::unscheduledWorkState()->identifier(), false},
            {"paused", QStringLiteral("com.korvane.workState.paused"), true},
            {"finished", KXWorkState::finishedSuccessfullyWorkState()->identifier(), true},
        };
        for (const auto& c : cases) {
            auto [job, task] = kxInsertJob(context, QStringLiteral("ActivityJob"), QStringLiteral("ActivityTask"), c.state);
            job->setName(QString::fromLatin1(c.name));
            task->setName(QString::fromLatin1(c.name));
            job->setProject(project->projectInfo());
            if (c.started) {
                job->setStartDate(kxStartupEarly);
                task->setStartDate(kxStartupEarly);
            }
            // The finish date is 10:01, one minute after the start. That is below the one-hour
            // limit in the test's SQL, so an untouched row yields 0 there and a rewritten one
            // would yield 1.
            if (QLatin1String(c.name) == QLatin1String("finished")) {
                job->setFinishDate(kxStartupEarly.addSecs(60));
                task->setFinishDate(kxStartupEarly.addSecs(60));
            }
        }
    } else if (scenario == QLatin1String("backupOff")) {
        // The library itself needs no change here; the scenario differs by this default alone,
        // which SetUp removes again before the next run.
        KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("enableAutomaticDatabaseBackup"));
    }
}

} // namespace

// Prepares the library of the scenario in the real library location, then starts the shared
// model manager once and prints what the test reads besides the rows.
KORVANE_TEST_CHILD(KXStartup)
{
    kxDeclareModelManagerRole();
    const QString scenario = arguments.value(0);
    const QString path = KUPathUtility::libraryDataBasePath();
    // SetUp has removed the folder, and opening a file for writing does not create missing
    // folders.
    QDir().mkpath(QFileInfo(path).path());
    if (scenario == QLatin1String("damaged")) {
        QFile file(path);
        // Exit codes 3 and 4 keep a failed preparation apart from a startup result; the tests
        // require 0 before they look at any rows.
        if (!file.open(QIODevice::WriteOnly))
            return 3;
        // An SQLite database begins with a fixed header string, so 8192 bytes of 'x' cannot be
        // read as one. The uniform content also lets the test check afterwards that the file was
        // left as it was.
        file.write(QByteArray(8192, 'x'));
    } else if (scenario != QLatin1String("empty") && scenario != QLatin1String("again")) {
        // This manager lives in the block only, so it and its context are released before the
        // shared manager opens the same path. "empty" skips the block to start without a database,
        // and "again" skips it to reuse the one from the previous run.
        KDModelManager prepare(path);
        const KDManagedObjectContextRef context = prepare.registerNewManagedObjectContextWithName(QStringLiteral("prepare"));
        kxPrepareStartupLibrary(scenario, context.get());
        if (!context->save())
            return 4;
    }
    int saves = 0;
    // Registered after the preparation has saved, so that save is not counted and the number
    // covers startup alone.
    const KPNotificationCenter::Token token = KPNotificationCenter::defaultCenter().addObserver(
        KPManagedObjectContextDidSaveNotification, nullptr, [&](const KPNotification&) { ++saves; });
    // Startup work hangs on the first call in a process, which is why each scenario needs a child
    // of its own.
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    // The observer holds a reference to the local counter and has to go before that counter leaves
    // scope.
    KPNotificationCenter::defaultCenter().removeObserver(token);
    kxStartupPrint(QStringLiteral("saves=%1").arg(saves));
    kxStartupPrint(QStringLiteral("context=%1").arg(manager->managedObjectContext() ? 1 : 0));
    // Prints 1 when there is a backup manager and it holds an initial timer. The manager is tested
    // first because it may be null, as with a library that could not be opened.
    kxStartupPrint(
        QStringLiteral("backup=%1").arg(manager->backupManager() && manager->backupManager()->initialBackupTimer() ? 1 : 0));
    return 0;
}

namespace {

// What a finished child hands back to a test. The exit code starts at -1, which no child body here
// returns.
struct KXStartupRun
{
    int exitCode = -1;
    QString output;
    // Compares whole lines, so "saves=1" is not found in "saves=10".
    bool has(const QString& line) const { return output.split(QLatin1Char('\n')).contains(line); }
};

// Passes the scenario as the child's first argument, which the body reads with arguments.value(0).
KXStartupRun kxRunStartup(const QString& scenario)
{
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("KXStartup"), {scenario});
    return {result.exitCode, QString::fromUtf8(result.output)};
}

// Each test starts from no library at all.
class KXStartupTest : public ::testing::Test
{
protected:
    // Also called in the middle of a test that runs two scenarios, so the second does not build on
    // the rows of the first.
    void SetUp() override
    {
        // Removes the folder that holds the database and not just the database file, so files
        // written beside it go as well.
        QDir(QFileInfo(KUPathUtility::libraryDataBasePath()).path()).removeRecursively();
        // User defaults outlive the process that set them; without this, "backupOff" would switch
        // off the backup in later runs too.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("enableAutomaticDatabaseBackup"));
    }
    // Each result row is one string with its columns joined by '|', and a NULL column is empty
    // between the bars.
    QStringList rows(const QString& sql) const { return kxSqlite(KUPathUtility::libraryDataBasePath(), sql); }
    // The left join keeps root folders, whose missing parent reads '-'. Sorting by type and then
    // by name gives a fixed order, so whole lists can be compared between runs.
    const QString folders = QStringLiteral(
        "SELECT f.ZNAME, f.ZFOLDERTYPE, f.ZSORTINDEX, IFNULL(p.ZNAME, '-') FROM ZFOLDER f LEFT JOIN ZFOLDER p ON "
        "f.ZPARENT = p.Z_PK ORDER BY f.ZFOLDERTYPE, f.ZNAME");
};

} // namespace

TEST_F(KXStartupTest, NewLibraryGainsTheFixedFoldersAndOneProjectOnce)
{
    const KXStartupRun first = kxRunStartup(QStringLiteral("empty"));
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_TRUE(first.has(QStringLiteral("context=1")));
    const QStringList after = rows(folders);
    // The project's own sub-folders come from the library model's insertion.
    const QStringList projectChildren = rows(QStringLiteral(
        "SELECT COUNT(*) FROM ZFOLDER f JOIN ZFOLDER p ON f.ZPARENT = p.Z_PK WHERE p.ZNAME = 'Untitled Project'"));
    // Read as name, type, sort index and parent: "Projects" has type 20001, index 1 and no parent.
    EXPECT_TRUE(after.contains(QStringLiteral("Projects|20001|1|-"))) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Library|20009|0|-")));
    EXPECT_TRUE(after.contains(QStringLiteral("Jobs|20010|1|Library")));
    EXPECT_TRUE(after.contains(QStringLiteral("Volumes|20002|3|Library")));
    // Type 20003 marks a project. Comparing the full list proves there is exactly one and that it
    // sits below "Projects".
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT f.ZNAME, p.ZNAME FROM ZFOLDER f JOIN ZFOLDER p ON f.ZPARENT = p.Z_PK WHERE f.ZFOLDERTYPE = 20003")),
        QStringList{QStringLiteral("Untitled Project|Projects")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM ZPROJECTINFO")), QStringList{QStringLiteral("1")});
    // The project's grade bins and slots below its "Grades" folder.
    for (const char* bin :
         {"Grades|20015|6000000|Untitled Project", "General|20007|1|Grades", "Slot1|20016|2|Grades", "Slot4|20016|5|Grades"})
        EXPECT_TRUE(after.contains(QString::fromLatin1(bin))) << bin;
    // The first 5 are Projects, Library, Jobs, Volumes and the project; the last 5 are General and
    // Slot1 to Slot4. "Grades" is already among the project's children, so with 2 children the
    // total would be 12.
    EXPECT_EQ(after.size(), 5 + projectChildren.value(0).toInt() + 5);
    // One child is "Grades", so this requires at least one more sub-folder.
    EXPECT_GE(projectChildren.value(0).toInt(), 2);

    // SetUp is not called here: the second start must find the library of the first and add
    // nothing, in particular no second project.
    const KXStartupRun second = kxRunStartup(QStringLiteral("again"));
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_EQ(rows(folders), after);
}

TEST_F(KXStartupTest, ProjectsRootWithoutLibraryRootGainsOnlyTheLibraryTree)
{
    const KXStartupRun run = kxRunStartup(QStringLiteral("projectsRoot"));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The list is complete, so it also proves that no project is added when a projects root is
    // already there. Its order follows the type numbers 20001, 20002, 20009 and 20010.
    EXPECT_EQ(rows(folders), (QStringList{QStringLiteral("Projects|20001|1|-"), QStringLiteral("Volumes|20002|3|Library"),
                                          QStringLiteral("Library|20009|0|-"), QStringLiteral("Jobs|20010|1|Library")}));
}

TEST_F(KXStartupTest, RepairsOfFoldersAndJobs)
{
    const KXStartupRun queue = kxRunStartup(QStringLiteral("jobQueue"));
    ASSERT_EQ(queue.exitCode, 0) << queue.output.toStdString();
    // "Job Queue" has become "Jobs", and the second folder of the same type has kept its name.
    EXPECT_EQ(rows(QStringLiteral("SELECT ZNAME FROM ZFOLDER WHERE ZFOLDERTYPE = 20010 ORDER BY ZNAME")),
              (QStringList{QStringLiteral("Jobs"), QStringLiteral("Queue")}));
}

TEST_F(KXStartupTest, RetiredHistoryFolderGoesWithItsVersionsAndDefaults)
{
    const KXStartupRun run = kxRunStartup(QStringLiteral("retired"));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER WHERE ZFOLDERTYPE = 20011")),
              QStringList{QStringLiteral("0")});
    // The scenario's single clip was filed in the retired folder alone, so no version may be left
    // in the whole table.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM ZVERSION")), QStringList{QStringLiteral("0")});
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The child changed the defaults in its own process; they are synchronized here before this
    // process reads them.
    defaults.synchronize();
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("SelectedVideos")), (QVariantMap{{QStringLiteral("other"), 2}}));
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("PositionOfScrollbars")).isEmpty());
}

TEST_F(KXStartupTest, JobWithoutProjectGetsTheFirstProjectOrGoes)
{
    const KXStartupRun filed = kxRunStartup(QStringLiteral("orphanJob"));
    ASSERT_EQ(filed.exitCode, 0) << filed.output.toStdString();
    // A job refers to the project info row and not to the folder, so the join goes through
    // ZPROJECTINFO to reach a name. A job still without a project would give no row and fail the
    // comparison.
    EXPECT_EQ(rows(QStringLiteral("SELECT f.ZNAME FROM ZACTIVITYJOB j JOIN ZFOLDER f ON f.ZPROJECTINFO = j.ZPROJECT")),
              QStringList{QStringLiteral("First")});

    // Without this the two projects of the first scenario would still be there, and the second job
    // would have somewhere to go.
    SetUp();
    const KXStartupRun deleted = kxRunStartup(QStringLiteral("noProject"));
    ASSERT_EQ(deleted.exitCode, 0) << deleted.output.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM ZACTIVITYJOB")), QStringList{QStringLiteral("0")});
}

TEST_F(KXStartupTest, AbortedWorkIsClosedAsFailedInOneSave)
{
    const KXStartupRun run = kxRunStartup(QStringLiteral("aborted"));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Three jobs and three tasks are closed, and all of these changes have to arrive in a single
    // save.
    EXPECT_TRUE(run.has(QStringLiteral("saves=1"))) << run.output.toStdString();
    const QString failed = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
    // The message is written in the child but built here from this process's executable name, so
    // both must run under the same name.
    const QString error = QStringLiteral("%1 quit unexpectedly").arg(KPBundle::executableName());
    // Start dates: kept when set, else equal to the finish date; early is 2020-01-01 10:00 UTC
    // in seconds since 2001-01-01.
    const qint64 early = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(kxStartupEarly);
    // The first arg call fills both places of %1 and leaves %2 for the table name. The last column
    // is 1 for a finish date more than an hour after the early start, 0 for one minute after it,
    // and empty when there is no finish date. The early date comes to 599565600 seconds.
    const QString sql =
        QStringLiteral(
            "SELECT ZNAME, ZSTATEIDENTIFIER, IFNULL(ZSHORTERROR, '-'), IFNULL(ZERROR, '-'), CASE WHEN ZSTARTDATE = %1 THEN "
            "'early' WHEN ZSTARTDATE = ZFINISHDATE THEN 'finish' ELSE IFNULL(ZSTARTDATE, '-') END, ZFINISHDATE > %1 + 3600 "
            "FROM %2 ORDER BY ZNAME")
            .arg(early);
    const QString paused = QStringLiteral("com.korvane.workState.paused");
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    // "started" keeps its early start, while "scheduled" and "unscheduled" had none and take the
    // finish date. "paused" is left open: its state is unchanged and the empty last column shows
    // that it has no finish date.
    EXPECT_EQ(rows(sql.arg(QStringLiteral("ZACTIVITYTASK"))),
              (QStringList{QStringLiteral("finished|%1|-|-|early|0").arg(finished),
                           QStringLiteral("paused|%1|-|-|early|").arg(paused),
                           QStringLiteral("scheduled|%1|Aborted|%2|finish|1").arg(failed, error),
                           QStringLiteral("started|%1|Aborted|%2|early|1").arg(failed, error),
                           QStringLiteral("unscheduled|%1|Aborted|%2|finish|1").arg(failed, error)}));
    // Jobs are read without the error columns; constants take their place so the rows keep the
    // same shape. The replacement works on the exact text, so a change to those columns in the SQL
    // above has to be repeated here.
    EXPECT_EQ(
        rows(sql.arg(QStringLiteral("ZACTIVITYJOB"))
                 .replace(QStringLiteral("IFNULL(ZSHORTERROR, '-'), IFNULL(ZERROR, '-')"), QStringLiteral("'-', '-'"))),
        (QStringList{
            QStringLiteral("finished|%1|-|-|early|0").arg(finished), QStringLiteral("paused|%1|-|-|early|").arg(paused),
            QStringLiteral("scheduled|%1|-|-|finish|1").arg(failed), QStringLiteral("started|%1|-|-|early|1").arg(failed),
            QStringLiteral("unscheduled|%1|-|-|finish|1").arg(failed)}));
}

TEST_F(KXStartupTest, AutomaticBackupFollowsTheDefault)
{
    // SetUp has removed the default, so this run shows what applies when nothing is set: the
    // backup timer exists.
    const KXStartupRun byDefault = kxRunStartup(QStringLiteral("empty"));
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.output.toStdString();
    EXPECT_TRUE(byDefault.has(QStringLiteral("backup=1"))) << byDefault.output.toStdString();
    SetUp();
    const KXStartupRun off = kxRunStartup(QStringLiteral("backupOff"));
    ASSERT_EQ(off.exitCode, 0) << off.output.toStdString();
    EXPECT_TRUE(off.has(QStringLiteral("backup=0"))) << off.output.toStdString();
}

TEST_F(KXStartupTest, DamagedLibraryLeavesTheManagerWithoutContext)
{
    const KXStartupRun run = kxRunStartup(QStringLiteral("damaged"));
    // A library that cannot be opened must not end the process; the manager is still returned,
    // just without a context.
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.has(QStringLiteral("context=0"))) << run.output.toStdString();
    EXPECT_TRUE(run.has(QStringLiteral("saves=0")));
    QFile file(KUPathUtility::libraryDataBasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Startup must not replace or repair the file: the same 8192 bytes have to be there
    // afterwards.
    EXPECT_EQ(file.readAll(), QByteArray(8192, 'x'));
}

// Threads, the registry and the statistics timer, in a child of their own.
KORVANE_TEST_CHILD(KXManagerThreads)
{
    kxDeclareModelManagerRole();
    if (arguments.value(0) == QLatin1String("offMain")) {
        QString reason;
        // The exception is caught inside the thread because one that leaves a thread function ends
        // the process. The join makes the reason safe to read on the main thread.
        std::thread([&] {
            try {
                KXModelManager::sharedModelManager();
            } catch (const KPException& exception) {
                reason = exception.reason();
            }
        }).join();
        kxStartupPrint(QStringLiteral("offMain=") + reason);
        return 0;
    }
    // Created before the manager, so that the timer started during startup runs on this clock and
    // the test need not wait in real time.
    KPTestClock clock;
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    QString reason;
    bool dummies = false;
    std::thread([&] {
        try {
            manager->managedObjectContext();
        } catch (const KPException& exception) {
            reason = exception.reason();
        }
        // Outside the try on purpose of the check: these two contexts must be available off the
        // main thread, and they must be two different ones. An exception here would end the child
        // and fail the exit code.
        dummies = manager->managedObjectContextForDummyCopyItems() && manager->managedObjectContextForDummyCopyTasks() &&
                  manager->managedObjectContextForDummyCopyItems() != manager->managedObjectContextForDummyCopyTasks();
    }).join();
    kxStartupPrint(QStringLiteral("worker=") + reason);
    kxStartupPrint(QStringLiteral("dummies=%1").arg(dummies));
    const KPObjectRef first = KUExtensionRegistry::sharedInstanceForRole(QStringLiteral("com.korvane.data.modelManager"));
    const KPObjectRef second = KUExtensionRegistry::sharedInstanceForRole(QStringLiteral("com.korvane.data.modelManager"));
    // Two lookups are made so that a registry which built a new instance for each request would be
    // noticed. Passing a bool to arg prints 1 or 0.
    kxStartupPrint(QStringLiteral("registry=%1").arg(first.get() == manager.get() && second.get() == manager.get()));
    kxStartupPrint(
        QStringLiteral("sort=%1").arg(manager->defaultSortDescriptors().size() == 1 &&
                                      manager->defaultSortDescriptors().first().key() == QLatin1String("creationDate") &&
                                      manager->defaultSortDescriptors().first().ascending()));
    // Clears keys of earlier runs, so the project key can come from this run alone.
    KLUsageLogger::sharedUsageLogger().resetUsageInformation();
    // Startup on an empty library adds one project, so the expected bucket is "project.1".
    const QString projectKey = KLUsageLogger::fullUsageKey(KPBundle::mainBundle().bundleIdentifier(),
                                                           QStringLiteral("startup.model.statistics.project.1"));
    const auto logged = [&] {
        KPUserDefaults::standardUserDefaults().synchronize();
        return KPUserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("AnonymousUsageInfo")).contains(projectKey);
    };
    clock.advance(4.9);
    // Waiting before the negative check matters as well: otherwise a run that had begun too early
    // might just not have written its key yet.
    manager->waitUntilStatisticsFinished();
    kxStartupPrint(QStringLiteral("at4.9=%1").arg(logged()));
    // Brings the clock from 4.9 to 5.0 seconds, the moment at which the statistics are due.
    clock.advance(0.1);
    manager->waitUntilStatisticsFinished();
    kxStartupPrint(QStringLiteral("at5.0=%1").arg(logged()));
    return 0;
}

TEST_F(KXStartupTest, ContextsThreadsRegistryAndStatisticsTimer)
{
    const KorvaneChildResult offMain = korvaneRunTestChild(QStringLiteral("KXManagerThreads"), {QStringLiteral("offMain")});
    EXPECT_TRUE(offMain.output.contains("offMain=sharedModelManager must first be called on the main thread"))
        << offMain.output.constData();

    // Gives the second child an empty library again, on which the count of one project rests.
    SetUp();
    const KorvaneChildResult run = korvaneRunTestChild(QStringLiteral("KXManagerThreads"));
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const QString output = QString::fromUtf8(run.output);
    for (const char* line : {"worker=Managed object context can only be requested on main thread", "dummies=1", "registry=1",
                             "sort=1", "at4.9=0", "at5.0=1"})
        EXPECT_TRUE(output.split(QLatin1Char('\n')).contains(QString::fromLatin1(line))) << line << "\n"
                                                                                         << output.toStdString();
}

// Grade bins and R3D spans on a library of three projects, the second with its "Grades".
KORVANE_TEST_CHILD(KXManagerAnalyses)
{
    kxDeclareModelManagerRole();
    const QString path = KUPathUtility::libraryDataBasePath();
    QDir().mkpath(QFileInfo(path).path());
    {
        // Closed at the end of the block, so the shared manager opens a library that nothing else
        // in this process holds.
        KDModelManager prepare(path);
        const KDManagedObjectContextRef context = prepare.registerNewManagedObjectContextWithName(QStringLiteral("prepare"));
        KDManagedObjectContext* c = context.get();
        kxInsertFixedFolders(c);
        XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("A"));
        const KXFolderRef b = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("B"));
        kxStartupFolder(c, QStringLiteral("Grades"), KXFolderTypeGradeBinRoot, b);
        XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("C"));
        // Covers the cases of grouping: three files with a common prefix and mixed case in the
        // extension, a first file without followers, and a second file without its first.
        for (const char* file : {"A_001.R3D", "A_002.r3d", "A_003.R3D", "Lone_001.r3d", "Other_002.R3D"}) {
            auto clip =
                std::dynamic_pointer_cast<KXResourceOwner>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QString::fromLatin1(file));
            kxInsertResource(c, clip, QStringLiteral("card/") + QString::fromLatin1(file));
        }
        if (!context->save())
            return 4;
    }
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    manager->createGradeBinsIfNeeded();
    // The new bins are saved explicitly, because the test reads them from the database file and
    // not from this context.
    manager->managedObjectContext()->save();
    for (const auto& [first, others] : manager->resourcesWithCommonPrefix()) {
        QStringList names;
        for (const KXVideoResourceRef& other : others)
            names.append(other->relativePath());
        // Sorted so that the printed line does not depend on the order in which the group lists
        // its members.
        names.sort();
        kxStartupPrint(QStringLiteral("span %1: %2").arg(first->relativePath(), names.join(QLatin1Char(','))));
    }
    return 0;
}

TEST_F(KXStartupTest, GradeBinsForProjectsWithoutThemAndR3DSpans)
{
    const KorvaneChildResult run = korvaneRunTestChild(QStringLiteral("KXManagerAnalyses"));
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const QStringList spans = QString::fromUtf8(run.output).split(QLatin1Char('\n')).filter(QStringLiteral("span "));
    // The extension's case does not matter, since A_002.r3d joins the two .R3D files. Neither
    // "Lone" nor "Other" prints a line, as neither has a partner.
    EXPECT_EQ(spans, QStringList{QStringLiteral("span card/A_001.R3D: card/A_002.r3d,card/A_003.R3D")});
    // The left join keeps a project whose "Grades" folder has no bins. For such a row the bin
    // columns are NULL and the count of info rows is 0.
    const QString grades = QStringLiteral(
        "SELECT p.ZNAME, g.ZSORTINDEX, b.ZNAME, b.ZFOLDERTYPE, b.ZSORTINDEX, (SELECT COUNT(*) FROM ZGRADEBININFO i WHERE "
        "i.ZFOLDER = b.Z_PK) FROM ZFOLDER p JOIN ZFOLDER g ON g.ZPARENT = p.Z_PK AND g.ZFOLDERTYPE = 20015 LEFT JOIN "
        "ZFOLDER b ON b.ZPARENT = g.Z_PK WHERE p.ZFOLDERTYPE = 20003 ORDER BY p.ZNAME, b.ZSORTINDEX");
    QStringList expected;
    for (const char* project : {"A", "C"}) {
        expected.append(QStringLiteral("%1|6000000|General|20007|1|1").arg(QLatin1String(project)));
        // General takes index 1, so the slots follow one higher: Slot1 has 2 and Slot4 has 5. The
        // last 1 is the single info row of each bin.
        for (int slot = 1; slot <= 4; ++slot)
            expected.append(QStringLiteral("%1|6000000|Slot%2|20016|%3|1").arg(QLatin1String(project)).arg(slot).arg(slot + 1));
        // "B" sorts between "A" and "C". Its "Grades" folder was inserted without a sort index and
        // is left without bins, which gives five empty separators and the count 0.
        if (QLatin1String(project) == QLatin1String("A"))
            expected.append(QStringLiteral("B|||||0"));
    }
    EXPECT_EQ(rows(grades), expected);
}
