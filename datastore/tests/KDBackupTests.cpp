// Backups: names, the zip and its member, encryption, rotation over a fixed clock, the integrity
// check, the restore from the database-load-failed window, and the backups list.
#include "datastore/KDBackupArchive.h"
#include "datastore/KDBackupItem.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDBackupsTableViewController.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDDatabaseLoadFailedWindowController.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Exercises the backup classes end to end against real files in temporary folders and judges the
// results with outside programs (sqlite3, unzip, zip, python3) as well as through the classes' own
// answers. The helpers build plain or versioned databases, list the rotation folders, damage a
// page and hold locks; the tests then run a backup or restore and compare file names, hashes and
// captured log text. Restores run without windows: a delegate installed as the shared one picks a
// backup and presses the button, and a relaunch hook counts restarts. Delegate, hook, user
// defaults and TZ are process-wide state, so a test that changes one puts it back.
const QString kKDBackupTestMomd = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/migration/KDMigrationTest.momd");

// Standard output of a program run with an argument vector; exit code in *code.
QByteArray kdBackupTestRun(const QString& program, const QStringList& arguments, int* code = nullptr,
                           const QString& folder = QString())
{
    // Program and arguments go to the process as a vector with no shell between, so the SQL text,
    // the colons in backup names and a password with a space need no quoting.
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForFinished(120000);
    // An abnormal end is reported as -1, so a crashed program cannot pass a caller's check for
    // exit code 0.
    if (code)
        *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Asks the sqlite3 program instead of the code under test, so the verdict is independent. A sound
// file gives "ok"; a damaged one gives the findings, possibly on several lines. Trimming drops the
// final newline, which lets the text be compared directly with the failure reason of the manager's
// error.
QString kdBackupTestSqliteCheck(const QString& path)
{
    return QString::fromUtf8(kdBackupTestRun(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA integrity_check")})).trimmed();
}

void kdBackupTestTouch(const QString& path)
{
    // Parent folders are created first, so callers can name a file in "Last Year" or in a staging
    // subfolder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An ASSERT in a void helper returns from the helper alone: the failure is recorded, but the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A plain SQLite file that no model matches.
void kdBackupTestWritePlainDatabase(const QString& path)
{
    int code = 0;
    kdBackupTestRun(QStringLiteral("sqlite3"), {path, QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1);")}, &code);
    ASSERT_EQ(code, 0);
}

// A store of the migration fixture's model version.
void kdBackupTestWriteVersionedStore(const QString& path, int version, int items = 3)
{
    // The version picks the model file inside the fixture: 3 loads KDMigrationTest3.mom. A store
    // written with it is what the manager later reports as model version 3.
    auto model = KPManagedObjectModel::modelWithContentsOfFile(
        QDir(kKDBackupTestMomd).filePath(QStringLiteral("KDMigrationTest%1.mom").arg(version)));
    ASSERT_TRUE(model);
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), path, {}));
    KPManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    for (int i = 0; i < items; ++i) {
        auto volume = context.insertNewObjectForEntityForName(QStringLiteral("Volume"));
        // The 200 filler characters make the store grow with the item count. With 400 items the
        // names alone exceed 80,000 characters, enough pages for kdBackupTestDamagePageHeader,
        // which requires more than three.
        volume->setValueForKey(QStringLiteral("Card %1 ").arg(i) + QString(200, QLatin1Char('v')), QStringLiteral("name"));
    }
    KPError error;
    ASSERT_TRUE(context.save(&error)) << qPrintable(error.description());
}

// The names in each rotation folder, sorted.
std::map<QString, QStringList> kdBackupTestListing(const QString& backupFolder)
{
    // The result has an entry for each of the three folders even when a folder is missing or
    // empty, so whole maps can be compared and an unexpected file in any of them shows up.
    std::map<QString, QStringList> listing;
    for (const char* sub : {"Today", "Last Month", "Last Year"}) {
        // Hidden files are included because a partial zip carries a name with a leading dot;
        // without the flag a leftover would go unnoticed.
        QStringList names = QDir(QDir(backupFolder).filePath(QLatin1String(sub))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        listing[QLatin1String(sub)] = names;
    }
    return listing;
}

using KDBackupTestLog = KDDataStoreTestLog;

// Whether another thread can take the coordinator lock now.
bool kdBackupTestLockIsFree(KPPersistentStoreCoordinator& coordinator)
{
    bool free = false;
    // The attempt is made on a separate thread because the question is whether somebody other than
    // the caller can get in. A lock obtained here is given back on the same thread, so the probe
    // changes nothing.
    std::thread other([&] {
        free = coordinator.tryLock();
        if (free)
            coordinator.unlock();
    });
    // Joining before the return also makes the other thread's write to the plain bool visible
    // here.
    other.join();
    return free;
}

// TZ pinned for local dates; restored afterwards.
struct KDBackupTestTimeZone
{
    // Both members are initialised before the constructor body overwrites TZ, so they hold the
    // outer state. Two are needed because an unset variable and an empty one both read as an empty
    // byte array.
    QByteArray saved = qgetenv("TZ");
    bool had = qEnvironmentVariableIsSet("TZ");
    explicit KDBackupTestTimeZone(const char* zone)
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~KDBackupTestTimeZone()
    {
        // A variable that was not set before is removed again, not set to an empty value, since
        // the C library treats the two differently.
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }
};

// Builds a dated backup name as the rotation expects it: "2014-03-14_090000" with "regular" gives
// "2014-03-14_090000-type:regular-mv:1.kxdb.zip". The stamp comes first, so sorting the names also
// sorts them by time.
QString kdBackupTestName(const char* stamp, const char* type, int version = 1)
{
    return QStringLiteral("%1-type:%2-mv:%3.kxdb.zip").arg(QLatin1String(stamp), QLatin1String(type)).arg(version);
}

} // namespace

// Each row fills the rotation folders, sets the clock and makes one regular backup; making it is
// what triggers the rotation. The complete listing is compared afterwards, so a file lost, moved
// wrongly or left behind fails the row.
TEST(KDBackupManager, RotationKeepsOneRegularBackupPerDayAndMonthAndNeverDeletesOtherTypes)
{
    // Comes before the dates below because QDateTime values built from a date and a time are
    // local; the zone has to be in force while they are made and used.
    KDBackupTestTimeZone zone("Europe/Berlin");
    struct Row
    {
        const char* what;
        QDateTime now;
        std::map<QString, QStringList> before;
        std::map<QString, QStringList> after; // without the new backup of "Today"
    };
    const QString today = QStringLiteral("Today"), month = QStringLiteral("Last Month"), year = QStringLiteral("Last Year");
    const QDateTime march15(QDate(2014, 3, 15), QTime(12, 0, 0));
    QStringList tenDays;
    // Makes 2014-02-01 to 2014-02-10, the day padded to two digits so that the stamp keeps its
    // fixed width. The pointer from qPrintable lives until the end of the full expression, so the
    // name has to be built inside the same one.
    for (int day = 1; day <= 10; ++day)
        tenDays.append(kdBackupTestName(qPrintable(QStringLiteral("2014-02-%1_100000").arg(day, 2, 10, QLatin1Char('0'))), "regular"));
    // In the first row the three files of 14 March leave "Today" and the latest, 23:00, is the one
    // kept in "Last Month", while the 08:00 file of 15 March stays. Ten regular February files
    // shrink to that of 10 February. In the leap day row the limit is 2015-02-28 12:00: the file
    // stamped exactly then stays, the one from midnight goes. Manual and migration files move or
    // stay but are not removed.
    const Row rows[] = {
        {"three regular from yesterday and one from today", march15,
         {{today, {kdBackupTestName("2014-03-14_090000", "regular"), kdBackupTestName("2014-03-14_100000", "regular"),
                   kdBackupTestName("2014-03-14_230000", "regular"), kdBackupTestName("2014-03-15_080000", "regular")}}},
         {{today, {kdBackupTestName("2014-03-15_080000", "regular")}}, {month, {kdBackupTestName("2014-03-14_230000", "regular")}}}},
        {"a manual one from last week", march15,
         {{today, {kdBackupTestName("2014-03-08_100000", "manual")}}},
         {{month, {kdBackupTestName("2014-03-08_100000", "manual")}}}},
        {"the manual one after its month ended", QDateTime(QDate(2014, 4, 2), QTime(9, 0, 0)),
         {{month, {kdBackupTestName("2014-03-08_100000", "manual")}}},
         {{year, {kdBackupTestName("2014-03-08_100000", "manual")}}}},
        {"ten daily regular ones of last month", march15,
         {{month, tenDays}},
         {{year, {tenDays.last()}}}},
        {"a regular and a migration one of thirteen months", march15,
         {{year, {kdBackupTestName("2013-02-10_100000", "regular"), kdBackupTestName("2013-02-10_100000", "migration"),
                  kdBackupTestName("2013-05-10_100000", "regular")}}},
         {{year, {kdBackupTestName("2013-02-10_100000", "migration"), kdBackupTestName("2013-05-10_100000", "regular")}}}},
        {"29 February: one year earlier is 28 February", QDateTime(QDate(2016, 2, 29), QTime(12, 0, 0)),
         {{year, {kdBackupTestName("2015-02-28_000000", "regular"), kdBackupTestName("2015-02-28_120000", "regular")}}},
         {{year, {kdBackupTestName("2015-02-28_120000", "regular")}}}},
        {"foreign files and an undated backup stay put", march15,
         {{today, {QStringLiteral("notes.txt"), QStringLiteral("a.kxdb.zip"), QStringLiteral("2014-03-01_100000-type:regular-mv:1.zip")}},
          {year, {QStringLiteral("2001-01-01_100000-type:regular-mv:1.txt")}}},
         {{today, {QStringLiteral("2014-03-01_100000-type:regular-mv:1.zip"), QStringLiteral("a.kxdb.zip"), QStringLiteral("notes.txt")}},
          {year, {QStringLiteral("2001-01-01_100000-type:regular-mv:1.txt")}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row keeps the files of one case out of the next one's listing.
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("rotation"));
        const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
        kdBackupTestWritePlainDatabase(db);
        const QString backups = QDir(folder).filePath(QStringLiteral("Backup"));
        for (const auto& [sub, names] : row.before)
            for (const QString& name : names)
                kdBackupTestTouch(QDir(QDir(backups).filePath(sub)).filePath(name));
        KDBackupManager manager(db, backups);
        // The clock captures the row by reference; the rows outlive the manager, which ends with
        // this pass of the loop. With the time fixed, both the new file's name and the rotation
        // limits can be predicted.
        manager.setClock([&] { return row.now; });
        KPError error;
        ASSERT_TRUE(manager.backupDataModelWithBackupType(KDBackupTypeRegular, &error)) << qPrintable(error.description());
        // Starts with all three folders empty, matching what the listing returns, so a row has to
        // name just the folders in which something remains.
        std::map<QString, QStringList> expected{{today, {}}, {month, {}}, {year, {}}};
        for (const auto& [sub, names] : row.after)
            expected[sub] = names;
        // The new backup: the clock's time, no model matches the plain file (version 0).
        expected[today].append(row.now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral("-type:regular-mv:0.kxdb.zip"));
        // The appended name need not belong at the end: in the row with foreign files
        // "2014-03-15_120000..." sorts between the 2014-03-01 file and "a.kxdb.zip".
        expected[today].sort();
        EXPECT_EQ(kdBackupTestListing(backups), expected);
    }
}

// Follows one backup from its name to its content: the name carries the clock's time, the type and
// the store's model version, and the member has to come out as a sound database under the
// library's own file name.
TEST(KDBackupManager, ABackupIsAZipOfOneSoundMemberNamedWithTheTypeAndModelVersion)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("backup"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWriteVersionedStore(db, 3);
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")), kKDBackupTestMomd);
    // The number is found from the store on disk and the model bundle passed as the third
    // argument. Without a matching model it is 0, as the plain databases of other tests show.
    EXPECT_EQ(manager.currentModelVersion(), 3u);
    // Type codes map to the words used in file names. A code with no type, such as 13, gives
    // nullopt and not an empty string.
    EXPECT_EQ(KDBackupManager::stringForBackupType(17), QStringLiteral("pre restore"));
    EXPECT_EQ(KDBackupManager::stringForBackupType(13), std::nullopt);
    manager.setClock([] { return QDateTime(QDate(2013, 5, 17), QTime(14, 30, 5)); });
    ASSERT_TRUE(manager.backupDataModelWithBackupType(KDBackupTypeRegular));
    // The fixed clock, 17 May 2013 at 14:30:05, becomes the stamp 2013-05-17_143005, and the
    // version 3 store ends up as "mv:3".
    const QString zip = QDir(manager.hourlyBackupFolderPath()).filePath(QStringLiteral("2013-05-17_143005-type:regular-mv:3.kxdb.zip"));
    ASSERT_TRUE(QFileInfo::exists(zip));
    EXPECT_EQ(kdBackupTestListing(manager.backupFolderPath())[QStringLiteral("Today")].size(), 1) << "no temporary file stays";
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Backup"), QStringLiteral("Library.kxdb")}))
        << "no snapshot is left beside the database";

    // With -Z1 unzip prints bare member names, one to a line. The exact match therefore shows that
    // there is one member and that it carries no folder path.
    const QByteArray listing = kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    EXPECT_EQ(listing, QByteArray("Library.kxdb\n"));
    // A second, unrelated zip reader has to agree, so the archive does not depend on how tolerant
    // unzip is.
    const QByteArray names = kdBackupTestRun(
        QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())"), zip});
    EXPECT_EQ(names, QByteArray("['Library.kxdb']\n"));
    const QString extracted = KPFolders::makeTemporaryFolder(QStringLiteral("extract"));
    int code = 0;
    kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), extracted}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(kdBackupTestSqliteCheck(QDir(extracted).filePath(QStringLiteral("Library.kxdb"))), QStringLiteral("ok"));
}

// Takes four copies while another thread keeps changing the store. A copy that mixed pages from
// before and after a save would fail the integrity check on its extracted member.
TEST(KDBackupManager, BackupsOfAnOpenStoreStaySoundWhileABackgroundContextSaves)
{
    KDStoreFixture fixture;
    ASSERT_TRUE(fixture.manager->persistentStoreCoordinator());
    KDBackupManager* backups = fixture.manager->backupManager();
    ASSERT_TRUE(backups);
    // The backup manager has to use the very coordinator the saves go through; with a different
    // one its lock would not keep them apart.
    ASSERT_EQ(backups->persistentStoreCoordinator(), fixture.manager->persistentStoreCoordinator());
    // These are shared between the two threads: the test sets stop, the worker sets done and
    // counts the saves that succeeded.
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The context is registered, used and deregistered on the worker thread, so its objects
        // stay on one thread.
        auto context = fixture.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("saver"));
        while (!stop) {
            for (int i = 0; i < 20; ++i) {
                auto item = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
                // Twenty items with 300 filler characters each put over 6,000 characters into
                // every save, so the file keeps growing while it is being copied.
                item->setValueForKey(QStringLiteral("item %1").arg(saves.load()) + QString(300, QLatin1Char('i')), QStringLiteral("name"));
            }
            KPError error;
            if (context->save(&error))
                ++saves;
        }
        fixture.manager->deregisterManagedObjectContext(context);
        done = true;
    });
    QStringList zips;
    for (int i = 0; i < 4; ++i) {
        // Waits for more than 0, 3, 6 and 9 saves in turn, which spreads the four copies over the
        // worker's activity instead of taking them all before it has got going.
        korvaneSpinUntil([&] { return saves.load() > i * 3; });
        const QString zip = QDir(backups->hourlyBackupFolderPath()).filePath(QStringLiteral("copy%1.kxdb.zip").arg(i));
        KPError error;
        // EXPECT and not ASSERT: leaving the test here would destroy a std::thread that is still
        // joinable, and that terminates the whole program.
        EXPECT_TRUE(backups->backupDataModelToPath(zip, false, &error)) << qPrintable(error.description());
        zips.append(zip);
    }
    stop = true;
    // Once done is set the worker has deregistered its context, so join has no work left to wait
    // for.
    korvaneSpinUntil([&] { return done.load(); });
    worker.join();
    // The archives are examined after the worker has ended, so from here on an ASSERT may leave
    // the test.
    for (const QString& zip : zips) {
        const QString extracted = KPFolders::makeTemporaryFolder(QStringLiteral("extract"));
        int code = 0;
        kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), extracted}, &code);
        ASSERT_EQ(code, 0) << qPrintable(zip);
        EXPECT_EQ(kdBackupTestSqliteCheck(QDir(extracted).filePath(QStringLiteral("Library.kxdb"))), QStringLiteral("ok"));
    }
    EXPECT_GT(saves.load(), 3);
}

// Checks the encrypted copy from both sides: when no password can be used there must be no file at
// all, and with one the member opens with that password and with no other tried here.
TEST(KDBackupManager, EncryptedCopiesNeedTheConfiguredPasswordAndAnEmptyOneWritesNothing)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("encrypted"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWritePlainDatabase(db);
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")));
    // The standard defaults are shared by the whole test program, which is why the password is
    // removed again at the end.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString zip = QDir(folder).filePath(QStringLiteral("crash.zip"));

    defaults.setString(QString(), QStringLiteral("backupEncryptionPassword"));
    KDBackupTestLog log;
    // The refusal has to show in three places: the return value, the absence of a file and the
    // log. A zip left behind here could be taken for an encrypted one.
    EXPECT_FALSE(manager.backupDataModelToPath(zip, true));
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_TRUE(log.contains(QStringLiteral("No encrypted backup written")));

    defaults.setString(QStringLiteral("s3cret word"), QStringLiteral("backupEncryptionPassword"));
    ASSERT_TRUE(manager.backupDataModelToPath(zip, true));
    int code = 0;
    // With -p unzip writes the member's bytes to standard output, so they arrive as the return
    // value and no file has to be extracted.
    const QByteArray member =
        kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("s3cret word"), zip}, &code);
    EXPECT_EQ(code, 0);
    // A snapshot of the file: the same size, a database.
    EXPECT_EQ(member.size(), QFileInfo(db).size());
    EXPECT_TRUE(member.startsWith("SQLite format 3"));
    kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("wrong"), zip}, &code);
    EXPECT_NE(code, 0);
    // Python's zipfile module decrypts the traditional zip encryption and no other, so reading the
    // member here also pins down the format. The length it prints must equal the size of the
    // database.
    const QByteArray python = kdBackupTestRun(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(len(z.read('Library.kxdb', pwd=sys.argv[2].encode())))"),
         zip, QStringLiteral("s3cret word")});
    EXPECT_EQ(python.trimmed().toLongLong(), QFileInfo(db).size());
    defaults.removeObjectForKey(QStringLiteral("backupEncryptionPassword"));
}

// Both targets are refused while the store is open. Besides the error and its message, the test
// looks at what a refusal could leave behind: a changed database, a stray file or a lock that is
// still held.
TEST(KDBackupManager, WrongTargetsLogTheirMessageWriteNothingAndLeaveTheLockFree)
{
    KDStoreFixture fixture;
    KDBackupManager* backups = fixture.manager->backupManager();
    auto coordinator = fixture.manager->persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    // The first case names the database itself as the target, so equal hashes before and after
    // show that it was not overwritten.
    const QByteArray before = kdTestFileSha1(fixture.dataBasePath);
    struct Case
    {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {fixture.dataBasePath, QStringLiteral("Backup file path must be different from database file path")},
        {QDir(fixture.folder).filePath(QStringLiteral("copy.txt")), QStringLiteral("Backup file path must have 'zip' file extension")},
    };
    for (const Case& c : cases) {
        // A new log for each case, so that the message of the first cannot satisfy the second.
        KDBackupTestLog log;
        KPError error;
        EXPECT_FALSE(backups->backupDataModelToPath(c.path, false, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_TRUE(log.contains(c.message));
        // The lock is tested right after the refusal: an early return that kept it would block the
        // next user of the coordinator.
        EXPECT_TRUE(kdBackupTestLockIsFree(*coordinator));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(fixture.folder).filePath(QStringLiteral("copy.txt"))));
    EXPECT_EQ(kdTestFileSha1(fixture.dataBasePath), before);
}

// Fails a backup twice, first for want of a source and then for want of a target folder, and
// expects neither a finished nor a partial file from either.
TEST(KDBackupManager, AFailedWriteLeavesNoFileUnderTheBackupName)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("failed"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")));
    KDBackupTestLog log;
    KPError error;
    // No database file, then a target folder that does not exist.
    EXPECT_FALSE(manager.backupDataModelWithBackupType(KDBackupTypeManual, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Could not write the backup")));
    kdBackupTestWritePlainDatabase(db);
    // The source exists by now, so the failure comes from the target: the folder "missing" is not
    // there, and the listing at the end shows that it is not created on the way either.
    EXPECT_FALSE(manager.backupDataModelToPath(QDir(folder).filePath(QStringLiteral("missing/x.kxdb.zip")), false, &error));
    for (const auto& [sub, names] : kdBackupTestListing(manager.backupFolderPath()))
        EXPECT_TRUE(names.isEmpty()) << qPrintable(sub);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Backup"), QStringLiteral("Library.kxdb")}))
        << "no snapshot folder stays";
}

namespace {

// Damages the b-tree page header of the last page of a store of many rows: the type byte of a
// table page. Changed bytes inside row data would not be seen by the check.
void kdBackupTestDamagePageHeader(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Bytes 16 and 17 of an SQLite file hold the page size, high byte first: 0x10 0x00 is 4096.
    file.seek(16);
    const QByteArray size = file.read(2);
    const qint64 pageSize = (quint8(size[0]) << 8) | quint8(size[1]);
    // At least four pages are needed, so the last one lies well clear of page 1 with the file
    // header, and the file still opens as a database.
    ASSERT_GT(file.size() / pageSize, 3);
    // Goes to the start of the last page: with 4096-byte pages a file of 81,920 bytes is damaged
    // from offset 77,824. The 8 bytes written cover the page header, and 0x55 is none of the
    // b-tree page types SQLite knows, so the integrity check reports the page.
    file.seek(file.size() - pageSize);
    file.write(QByteArray(8, char(0x55)));
}

// Plays the user during the load of a damaged library. When the model manager asks for the window,
// it records the texts, selects the wanted backup in the real window controller's list and
// confirms the restore. The test then reads from the fields what was shown and what went wrong.
struct KDBackupRestoringDelegate : KDUserInterfaceDelegate
{
    // Collects one title for each request, so an empty list proves that no window was asked for;
    // the message holds the latest text.
    QStringList titles;
    QString message;
    QString selectedBackup; // the file name to restore
    bool restored = false;
    KPError restoreError;
    int runDatabaseLoadFailedWindow(const QString& title, const QString& text, KDModelManager* manager) override
    {
        titles.append(title);
        message = text;
        // With no backup chosen it only records the request. The second condition limits it to one
        // restore, even if the window is asked for again.
        if (selectedBackup.isEmpty() || restored)
            return ModalRunEndedOtherwise;
        KDDatabaseLoadFailedWindowController window(title, text, manager);
        KDBackupsTableViewController* list = window.backupsViewController();
        // The row is found by file name, so the test does not depend on where the backup stands in
        // the list. If it is absent, nothing is selected and restored stays false, which the test
        // checks.
        for (qsizetype i = 0; i < list->backups().size(); ++i)
            if (list->backups()[i]->backupName() == selectedBackup)
                list->setSelectionIndexes({i});
        if (list->canRestoreSelectedBackup()) {
            // Calls the handler that runs when the alert closes, with the first button as the
            // answer, so the restore starts without an alert on screen.
            list->restoreAlertDidEnd(KDBackupsTableViewController::AlertFirstButtonReturn);
            restored = true;
        }
        return ModalRunEndedOtherwise;
    }
    // Keeps the latest error presented; a null error means that none has been since the last
    // reset.
    void presentError(const KPError& error) override { restoreError = error; }
};

// Installs a recording delegate for the life of a block and then clears both the delegate and the
// relaunch hook. The hooks in these tests capture local variables by reference, so one left
// installed would refer to a test that has ended.
struct KDBackupDelegateScope
{
    std::shared_ptr<KDBackupRestoringDelegate> delegate = std::make_shared<KDBackupRestoringDelegate>();
    KDBackupDelegateScope() { KDUserInterfaceDelegate::setShared(delegate); }
    ~KDBackupDelegateScope()
    {
        KDUserInterfaceDelegate::setShared(nullptr);
        KDBackupsTableViewController::setRelaunchHook(nullptr);
    }
};

} // namespace

// Runs the whole recovery: back up a sound store, damage it, let the manager's constructor find
// the damage, restore through the delegate, then open the result again. Hashes tie the stages
// together, because the restored file has to equal the backup's member byte for byte.
TEST(KDModelManager, ADamagedDatabaseIsReportedAndRestoredFromTheSelectedBackup)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("damaged"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWriteVersionedStore(db, 6, 400);
    QString backupName;
    {
        KDBackupManager backups(db, QDir(folder).filePath(QStringLiteral("Backup")), kKDBackupTestMomd);
        // Five seconds back, so this backup carries an older stamp than one taken during the
        // restore.
        backups.setClock([] { return QDateTime::currentDateTime().addSecs(-5); });
        ASSERT_TRUE(backups.backupDataModelWithBackupType(KDBackupTypeManual));
        // value(0) gives an empty string when the folder is empty; the check of the name after
        // this block then fails instead of an index running out of range.
        backupName = kdBackupTestListing(backups.backupFolderPath())[QStringLiteral("Today")].value(0);
    }
    ASSERT_TRUE(backupName.contains(QStringLiteral("-type:manual-mv:6")));
    const QString backupPath = QDir(folder).filePath(QStringLiteral("Backup/Today/") + backupName);
    const QString member = KPFolders::makeTemporaryFolder(QStringLiteral("member"));
    kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-q"), backupPath, QStringLiteral("-d"), member});
    // The reference is the hash of the member, not of the database: a snapshot holds the same
    // content but need not match the original byte for byte.
    const QByteArray memberSha1 = kdTestFileSha1(QDir(member).filePath(QStringLiteral("Library.kxdb")));

    kdBackupTestDamagePageHeader(db);
    const QString checkText = kdBackupTestSqliteCheck(db);
    ASSERT_NE(checkText, QStringLiteral("ok"));

    KDBackupDelegateScope scope;
    scope.delegate->selectedBackup = backupName;
    QByteArray sha1AtRelaunch;
    int relaunches = 0;
    // The hook takes the place of a real restart and hashes the database at that moment, which
    // shows whether the restored file was already in place when the relaunch was asked for.
    KDBackupsTableViewController::setRelaunchHook([&] {
        ++relaunches;
        sha1AtRelaunch = kdTestFileSha1(db);
        return true;
    });
    KDBackupTestLog log;
    {
        // Constructing the manager is enough: it checks the database, logs the damage and asks the
        // delegate for the window, so by the next line the restore has already run.
        KDModelManager manager(db, kKDBackupTestMomd);
        EXPECT_TRUE(log.contains(QStringLiteral("Database corrupt: ")));
        // Sections are counted from zero, so this is the second line of the check's text. It has
        // to appear in the log, not just a general remark that the file is corrupt.
        EXPECT_TRUE(log.contains(checkText.section(QLatin1Char('\n'), 1, 1))) << "the error names what the check found";
        ASSERT_FALSE(scope.delegate->titles.isEmpty());
        EXPECT_EQ(scope.delegate->titles.first(), QStringLiteral("Database corrupt"));
        EXPECT_EQ(scope.delegate->message,
                  QStringLiteral("It seems your %1 Library is corrupt.\nYou can select a backup from the list below and restore the "
                                 "database to the selected version.")
                      .arg(kdApplicationName()));
        EXPECT_TRUE(scope.delegate->restored);
        EXPECT_TRUE(scope.delegate->restoreError.isNull()) << qPrintable(scope.delegate->restoreError.description());
    }
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(sha1AtRelaunch, memberSha1) << "the relaunch comes after the file is in place";
    EXPECT_EQ(kdTestFileSha1(db), memberSha1);
    // A journal left from the damaged file would be taken by SQLite as belonging to the restored
    // one and could be played back into it at the next open.
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal")));
    // The damaged file itself is kept as the "pre restore" backup.
    QStringList preRestore;
    const QStringList todays = kdBackupTestListing(QDir(folder).filePath(QStringLiteral("Backup")))[QStringLiteral("Today")];
    for (const QString& name : todays)
        if (name.contains(QStringLiteral("-type:pre restore-")))
            preRestore.append(name);
    ASSERT_EQ(preRestore.size(), 1);
    const QString kept = KPFolders::makeTemporaryFolder(QStringLiteral("kept"));
    kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-q"), QDir(folder).filePath(QStringLiteral("Backup/Today/") + preRestore.first()),
                                              QStringLiteral("-d"), kept});
    // The same findings from the extracted copy show that the damaged state was kept as it was,
    // not repaired or replaced by the restored file.
    EXPECT_EQ(kdBackupTestSqliteCheck(QDir(kept).filePath(QStringLiteral("Library.kxdb"))), checkText);

    // A second delegate takes over for the reopening, so its empty list of titles speaks for the
    // restored library alone.
    KDBackupDelegateScope quiet;
    KDModelManager reopened(db, kKDBackupTestMomd);
    EXPECT_TRUE(reopened.persistentStoreCoordinator());
    EXPECT_TRUE(reopened.backupManager()->verifyDatabaseIntegrity().isNull());
    EXPECT_TRUE(quiet.delegate->titles.isEmpty());
}

// Takes one path through four states: missing, sound, damaged inside and not a database at all.
// The first two give a null error; the others carry SQLite's own wording as the failure reason.
TEST(KDBackupManager, TheIntegrityErrorCarriesTheCheckTextAndASoundOrMissingFilePasses)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("integrity"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")));
    EXPECT_TRUE(manager.verifyDatabaseIntegrity().isNull()) << "no file";
    kdBackupTestWriteVersionedStore(db, 6, 400);
    EXPECT_TRUE(manager.verifyDatabaseIntegrity().isNull());
    kdBackupTestDamagePageHeader(db);
    const KPError damaged = manager.verifyDatabaseIntegrity();
    EXPECT_EQ(damaged.domain(), KDErrorDomain);
    EXPECT_EQ(damaged.code(), KDErrorCodeCorruptDatabase);
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(damaged.localizedFailureReason().toStdString(), kdBackupTestSqliteCheck(db).toStdString());
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'z'));
    // Closing writes out what QFile still buffers. Checked before that, the file could still be
    // empty, and SQLite accepts an empty file as an empty database.
    file.close();
    EXPECT_EQ(manager.verifyDatabaseIntegrity().localizedFailureReason(), QStringLiteral("file is not a database"));
}

// Offers two archives that cannot be restored and expects the same from both: the error is
// presented, no relaunch follows, the database keeps its bytes, the lock is free and the store
// goes on working.
TEST(KDBackupsTableViewController, ARestoreThatCannotBeCheckedLeavesTheDatabaseAndDoesNotRelaunch)
{
    KDBackupDelegateScope scope;
    int relaunches = 0;
    KDBackupsTableViewController::setRelaunchHook([&] { return ++relaunches > 0; });
    KDStoreFixture fixture;
    auto coordinator = fixture.manager->persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    const QString today = fixture.manager->backupManager()->hourlyBackupFolderPath();
    // A zip whose member has another name, one with a path, and one whose member is not a database.
    const QString staging = KPFolders::makeTemporaryFolder(QStringLiteral("staging"));
    // Neither member of the first archive is named exactly "Library.kxdb": one has another name,
    // the other has the right name below a folder.
    kdBackupTestTouch(QDir(staging).filePath(QStringLiteral("Other.kxdb")));
    kdBackupTestTouch(QDir(staging).filePath(QStringLiteral("sub/Library.kxdb")));
    int code = 0;
    // zip runs inside the staging folder, so the members get relative names and not the path of
    // the temporary folder.
    kdBackupTestRun(QStringLiteral("zip"), {QStringLiteral("-q"), QDir(today).filePath(QStringLiteral("2014-01-01_100000-type:manual-mv:0.kxdb.zip")),
                                            QStringLiteral("Other.kxdb"), QStringLiteral("sub/Library.kxdb")}, &code, staging);
    ASSERT_EQ(code, 0);
    // The second archive has the right member name, but its content is the single byte written by
    // the helper, so it can only be turned down by looking at the content.
    kdBackupTestTouch(QDir(staging).filePath(QStringLiteral("Library.kxdb")));
    kdBackupTestRun(QStringLiteral("zip"), {QStringLiteral("-q"), QDir(today).filePath(QStringLiteral("2014-01-02_100000-type:manual-mv:0.kxdb.zip")),
                                            QStringLiteral("Library.kxdb")}, &code, staging);
    ASSERT_EQ(code, 0);
    const QByteArray before = kdTestFileSha1(fixture.dataBasePath);
    KDBackupsTableViewController list(fixture.manager.get());
    for (const char* name : {"2014-01-01_100000-type:manual-mv:0.kxdb.zip", "2014-01-02_100000-type:manual-mv:0.kxdb.zip"}) {
        SCOPED_TRACE(name);
        // Selections are positions in the list, so the list is loaded again before the archive is
        // looked up by name.
        list.loadBackups();
        for (qsizetype i = 0; i < list.backups().size(); ++i)
            if (list.backups()[i]->backupName() == QLatin1String(name))
                list.setSelectionIndexes({i});
        ASSERT_EQ(list.selectedBackups().size(), 1);
        // Cleared before each attempt; otherwise the error from the first archive would satisfy
        // the check for the second.
        scope.delegate->restoreError = KPError();
        list.restoreAlertDidEnd(KDBackupsTableViewController::AlertFirstButtonReturn);
        EXPECT_FALSE(scope.delegate->restoreError.isNull()) << "the failure is presented";
        EXPECT_EQ(relaunches, 0);
        EXPECT_EQ(kdTestFileSha1(fixture.dataBasePath), before) << qPrintable(scope.delegate->restoreError.description());
        // After a failed restore the program carries on, so the lock must be free again. After a
        // successful one it stays held, as the next test expects.
        EXPECT_TRUE(kdBackupTestLockIsFree(*coordinator));
    }
    // The store still works.
    auto context = fixture.manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    KPError saveError;
    EXPECT_TRUE(context->save(&saveError)) << qPrintable(saveError.description());
    // The pattern covers hidden files with "restore" in their names beside the database, so a
    // working copy of the rejected member would be noticed.
    EXPECT_TRUE(QDir(QFileInfo(fixture.dataBasePath).absolutePath()).entryList({QStringLiteral(".*restore*")}, QDir::Hidden | QDir::Files).isEmpty());
}

// Saves one row before the backup and one after it, then restores while the store is open. Finding
// the first row and not the second proves that the file really went back to the time of the
// backup.
TEST(KDBackupsTableViewController, RestoresIntoAnOpenStoreAndHoldsTheLockUntilReleased)
{
    KDBackupDelegateScope scope;
    int relaunches = 0;
    KDBackupsTableViewController::setRelaunchHook([&] { return ++relaunches > 0; });
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("openrestore"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWriteVersionedStore(db, 6);
    KDModelManager manager(db, kKDBackupTestMomd);
    auto coordinator = manager.persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    auto context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    context->insertNewObjectForEntityForName(QStringLiteral("Volume"))->setValueForKey(QStringLiteral("before"), QStringLiteral("name"));
    ASSERT_TRUE(context->save());
    KDBackupsTableViewController list(&manager);
    ASSERT_TRUE(list.createNewBackup());
    ASSERT_EQ(list.backups().size(), 1);
    context->insertNewObjectForEntityForName(QStringLiteral("Volume"))->setValueForKey(QStringLiteral("after"), QStringLiteral("name"));
    ASSERT_TRUE(context->save());
    {
        // A second controller reads the backups in its constructor, so index 0 can be selected
        // without a call to loadBackups.
        KDBackupsTableViewController restoring(&manager);
        restoring.setSelectionIndexes({0});
        ASSERT_TRUE(restoring.canRestoreSelectedBackup());
        restoring.restoreAlertDidEnd(KDBackupsTableViewController::AlertFirstButtonReturn);
        EXPECT_EQ(relaunches, 1);
        EXPECT_TRUE(scope.delegate->restoreError.isNull()) << qPrintable(scope.delegate->restoreError.description());
        EXPECT_FALSE(kdBackupTestLockIsFree(*coordinator)) << "held until the restart";
        // One entry is the manual backup made above, the other the copy of the current state that
        // the restore takes before replacing the file.
        EXPECT_EQ(restoring.backups().size(), 2) << "the pre restore backup is listed";
    }
    EXPECT_EQ(kdBackupTestSqliteCheck(db), QStringLiteral("ok"));
    // Reads the table directly with sqlite3, past the coordinator and its contexts, which may
    // still hold the later row in memory.
    const QByteArray names =
        kdBackupTestRun(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT ZNAME FROM ZVOLUME WHERE ZNAME IN ('before', 'after')")});
    EXPECT_EQ(names, QByteArray("before\n"));
}

TEST(KDBackupsTableViewController, ListsBackupsNewestFirstAndAllowsRestoringOneKnownVersion)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("list"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWriteVersionedStore(db, 6);
    KDBackupDelegateScope scope;
    KDModelManager manager(db, kKDBackupTestMomd);
    const QString backups = QDir(folder).filePath(QStringLiteral("Backup"));
    kdBackupTestTouch(QDir(backups).filePath(QStringLiteral("Today/a.kxdb.zip")));
    kdBackupTestTouch(QDir(backups).filePath(QStringLiteral("Today/notes.txt")));
    kdBackupTestTouch(QDir(backups).filePath(QStringLiteral("Last Month/") + kdBackupTestName("2014-03-02_100000", "manual", 7)));
    kdBackupTestTouch(QDir(backups).filePath(QStringLiteral("Last Year/") + kdBackupTestName("2013-03-02_100000", "regular", 5)));
    kdBackupTestTouch(QDir(backups).filePath(QStringLiteral("Last Month/") + kdBackupTestName("2014-03-01_100000", "migration", 6)));
    // Created after the files, because the constructor reads the folders.
    KDBackupsTableViewController list(&manager);
    QStringList names;
    for (const KDBackupItemRef& item : list.backups())
        names.append(item->backupName());
    // The order goes by the date in the name, across the folders: 2014-03-02, 2014-03-01,
    // 2013-03-02. The backup without a date comes last, and notes.txt is not listed.
    EXPECT_EQ(names, (QStringList{kdBackupTestName("2014-03-02_100000", "manual", 7), kdBackupTestName("2014-03-01_100000", "migration", 6),
                                  kdBackupTestName("2013-03-02_100000", "regular", 5), QStringLiteral("a.kxdb.zip")}));
    const KDBackupItemRef undated = list.backups().last();
    EXPECT_FALSE(undated->backupDate() || undated->backupVersion() || undated->backupType());
    EXPECT_EQ(list.backups().first()->backupType(), QStringLiteral("manual"));
    EXPECT_EQ(list.backups().first()->backupPath(), QDir(backups).filePath(QStringLiteral("Last Month")));
    struct Case
    {
        const char* what;
        QList<qsizetype> selection;
        bool canRestore;
        bool selected;
    };
    // The selections are positions in the order checked above: 0 is version 7, 1 is version 6, 2
    // is version 5 and 3 has none. Restoring takes exactly one backup of a known version no newer
    // than 6, while backupsSelected is true for any selection that is not empty.
    const Case cases[] = {
        {"a newer version", {0}, false, true},
        {"the latest known version", {1}, true, true},
        {"an older version", {2}, true, true},
        {"no version", {3}, false, true},
        {"two selected", {1, 2}, false, true},
        {"none selected", {}, false, false},
    };
    for (const Case& c : cases) {
        list.setSelectionIndexes(c.selection);
        EXPECT_EQ(list.canRestoreSelectedBackup(), c.canRestore) << c.what;
        EXPECT_EQ(list.backupsSelected(), c.selected) << c.what;
    }
    // A manual backup comes first; deleting the selection removes the files.
    ASSERT_TRUE(list.createNewBackup());
    EXPECT_EQ(list.backups().first()->backupType(), QStringLiteral("manual"));
    EXPECT_EQ(list.backups().first()->backupVersion(), 6);
    // The new backup took position 0 and moved the others down by one, so 4 is now "a.kxdb.zip".
    // Two of five entries go and three remain.
    list.setSelectionIndexes({0, 4});
    list.deleteAlertDidEnd(KDBackupsTableViewController::AlertFirstButtonReturn);
    EXPECT_EQ(list.backups().size(), 3);
    EXPECT_EQ(KDBackupsTableViewController::deleteAlertMessage(1), QStringLiteral("Are you sure you want to permanently delete the selected backup?"));
}

// Shortens both intervals to fractions of a second, lets the timers make real backups and then
// checks that stopping ends them.
TEST(KDBackupManager, AutomaticBackupsFollowTheIntervalDefaults)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("automatic"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWritePlainDatabase(db);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KDBackupManager::registerDefaults();
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("initialBackupInterval")), 300.0);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("backupInterval")), 1800.0);
    // Values set here lie over the registered ones; removing them at the end of the test brings
    // 300 and 1800 seconds back into force.
    defaults.setDouble(0.05, QStringLiteral("initialBackupInterval"));
    defaults.setDouble(0.2, QStringLiteral("backupInterval"));
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")));
    // One second later at every name, so that no two backups share one.
    QDateTime clock(QDate(2014, 3, 15), QTime(12, 0, 0));
    // Each reading moves the time on by a second, the first giving 12:00:01. All stamps fall on 15
    // March 2014, so the rotation leaves the files in "Today" and the count can only grow.
    manager.setClock([&] { return clock = clock.addSecs(1); });
    manager.startAutomaticBackup();
    ASSERT_TRUE(manager.initialBackupTimer() && manager.periodicBackupTimer());
    EXPECT_TRUE(manager.periodicBackupTimer()->repeats());
    const auto count = [&] { return kdBackupTestListing(manager.backupFolderPath())[QStringLiteral("Today")].size(); };
    // Three files cannot come from one firing of each timer, so reaching them shows that at least
    // one has fired again.
    EXPECT_TRUE(korvaneSpinUntil([&] { return count() >= 3; }, 10000));
    manager.stopAutomaticBackup();
    const qsizetype made = count();
    // The condition is never met, which turns the call into a plain wait of 400 ms, twice the
    // periodic interval.
    korvaneSpinUntil([] { return false; }, 400);
    EXPECT_EQ(count(), made) << "no backup after the timers stopped";
    const QStringList names = kdBackupTestListing(manager.backupFolderPath())[QStringLiteral("Today")];
    for (const QString& name : names)
        EXPECT_TRUE(name.contains(QStringLiteral("-type:regular-mv:0"))) << qPrintable(name);
    defaults.removeObjectForKey(QStringLiteral("initialBackupInterval"));
    defaults.removeObjectForKey(QStringLiteral("backupInterval"));
}

// The old file may go only when a copy of it exists. With a backup the library is removed and one
// relaunch follows; without one the file stays, the error is presented and nothing restarts.
TEST(KDBackupsTableViewController, ANewLibraryComesOnlyAfterThePreRestoreBackup)
{
    struct Case
    {
        const char* what;
        bool backupPossible;
    };
    for (const Case c : {Case{"backup written", true}, Case{"backup impossible", false}}) {
        SCOPED_TRACE(c.what);
        KDBackupDelegateScope scope;
        int relaunches = 0;
        KDBackupsTableViewController::setRelaunchHook([&] { return ++relaunches > 0; });
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("newlibrary"));
        const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
        // Not a database: its bytes are what the pre restore backup keeps.
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'z'));
        file.close();
        KDModelManager manager(db, kKDBackupTestMomd, false);
        if (!c.backupPossible) {
            // A file where "Today" belongs: no backup can be written.
            ASSERT_TRUE(QDir(manager.backupManager()->hourlyBackupFolderPath()).removeRecursively());
            // An ordinary file now has the name of the folder, so no zip can be created below it.
            ASSERT_TRUE(QFile(manager.backupManager()->hourlyBackupFolderPath()).open(QIODevice::WriteOnly));
        }
        KDBackupsTableViewController list(&manager);
        EXPECT_EQ(list.createNewLibrary(), c.backupPossible);
        // The database is gone exactly when the backup succeeded; in the other case it is the last
        // copy of the user's data.
        EXPECT_EQ(QFileInfo::exists(db), !c.backupPossible);
        EXPECT_EQ(relaunches, c.backupPossible ? 1 : 0);
        EXPECT_EQ(scope.delegate->restoreError.isNull(), c.backupPossible) << "a failure is presented";
        if (!c.backupPossible)
            continue;
        ASSERT_EQ(list.backups().size(), 0) << "the list is loaded again by the restart";
        list.loadBackups();
        ASSERT_EQ(list.backups().size(), 1);
        EXPECT_EQ(list.backups().first()->backupType(), QStringLiteral("pre restore"));
        EXPECT_EQ(list.backups().first()->backupVersion(), 0);
        // The extracted bytes equal the 5,000 written above, so the pre restore backup also keeps
        // a file that SQLite cannot read.
        const QByteArray member = kdBackupTestRun(QStringLiteral("unzip"), {QStringLiteral("-p"), list.backups().first()->filePath()});
        EXPECT_EQ(member, QByteArray(5000, 'z'));
    }
}

// Another process holds the exclusive lock while the manager checks the file. The answer has to be
// "unavailable" and not "corrupt", because a corrupt result is what brings up the offer to restore
// a backup.
TEST(KDBackupManager, ADatabaseLockedByAnotherConnectionIsBusyNotCorrupt)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("busy"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWritePlainDatabase(db);
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")));
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral("sqlite3"), {db});
    ASSERT_TRUE(holder.waitForStarted());
    // The SELECT comes after the lock has been taken, so its output "held" is the signal that the
    // check may begin. The input channel stays open, which keeps the shell and its transaction
    // alive.
    holder.write("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2); SELECT 'held';\n");
    // waitForReadyRead reports newly arrived data; peek also finds text that has already been
    // buffered, and does so without consuming it.
    ASSERT_TRUE(korvaneSpinUntil([&] { return holder.waitForReadyRead(50) || holder.peek(16).contains("held"); }, 10000));
    const KPError busy = manager.verifyDatabaseIntegrity();
    holder.write("ROLLBACK;\n.quit\n");
    holder.waitForFinished();
    EXPECT_TRUE(kdIsStoreUnavailableAtOpen(busy)) << qPrintable(busy.description());
    EXPECT_NE(busy.code(), KDErrorCodeCorruptDatabase);
    // Once the other process has rolled back and quit, the same manager finds the file sound, so
    // the earlier result was temporary.
    EXPECT_TRUE(manager.verifyDatabaseIntegrity().isNull());
}

namespace {

// An flock on a file or folder, as a backup in another program holds its temporaries.
struct KDBackupTestHold
{
    // Stays -1 if the file could not be opened or locked; the test checks for that before it
    // relies on the hold.
    int fd = -1;
    explicit KDBackupTestHold(const QString& path)
    {
        // Read-only access is enough for flock and also works for a folder. An flock belongs to
        // the open file description, so this one conflicts with a separate open of the same path
        // even inside this process, just as another program's would. O_CLOEXEC keeps started
        // programs from inheriting the descriptor and prolonging the lock.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // LOCK_NB makes a taken lock fail at once instead of hanging the test.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~KDBackupTestHold()
    {
        // Closing the descriptor releases the lock, so no separate unlock is needed.
        if (fd >= 0)
            ::close(fd);
    }
};

// Lists entries whose names begin with a dot, folders included, in case-sensitive order:
// ".Library.notes" comes before ".korvane-backup-Runn1n".
QStringList kdBackupTestHidden(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A killed backup leaves its snapshot folder beside the library and its partial zip in "Today":
// the next backup removes those no program holds and leaves a running backup's alone.
TEST(KDBackupManager, ABackupRemovesTheTemporariesOfKilledBackupsButNotThoseOfARunningOne)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("leftovers"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    kdBackupTestWriteVersionedStore(db, 6, 50);
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")), kKDBackupTestMomd);
    const QString today = manager.hourlyBackupFolderPath();
    // Two snapshot folders of the same kind: the killed one also has a partial copy and a journal
    // inside, so removing it means clearing a folder that is not empty.
    for (const char* name : {".korvane-backup-Kil1ed/snapshot", ".korvane-backup-Kil1ed/snapshot.partial-0a1b2c3d4e5f",
                             ".korvane-backup-Kil1ed/snapshot-journal", ".korvane-backup-Runn1n/snapshot"})
        kdBackupTestTouch(QDir(folder).filePath(QLatin1String(name)));
    const QString killedZip = QStringLiteral(".2014-03-15_120000-type:regular-mv:6.kxdb.zip.partial-0a1b2c3d4e5f");
    const QString runningZip = QStringLiteral(".2014-03-15_120100-type:manual-mv:6.kxdb.zip.partial-5f4e3d2c1b0a");
    kdBackupTestTouch(QDir(today).filePath(killedZip));
    kdBackupTestTouch(QDir(today).filePath(runningZip));
    // Not a backup's: stays whatever holds it.
    kdBackupTestTouch(QDir(folder).filePath(QStringLiteral(".Library.notes")));
    // Both holds are in place before the backup starts and last until the test ends; apart from
    // the lock, nothing tells the running backup's files from the killed one's.
    KDBackupTestHold runningFolder(QDir(folder).filePath(QStringLiteral(".korvane-backup-Runn1n")));
    KDBackupTestHold runningPartial(QDir(today).filePath(runningZip));
    ASSERT_GE(runningFolder.fd, 0);
    ASSERT_GE(runningPartial.fd, 0);

    ASSERT_TRUE(manager.backupDataModelWithBackupType(KDBackupTypeManual));
    EXPECT_EQ(kdBackupTestHidden(folder), (QStringList{QStringLiteral(".Library.notes"), QStringLiteral(".korvane-backup-Runn1n")}));
    // Sorted by name, the hidden partial zip comes first because a dot sorts before the digit that
    // starts the new backup's name.
    const QStringList inToday = QDir(today).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(inToday.size(), 2) << qPrintable(inToday.join(QLatin1Char(' ')));
    EXPECT_EQ(inToday[0], runningZip);
    EXPECT_TRUE(inToday[1].contains(QStringLiteral("-type:manual-mv:6.kxdb.zip")));
    // The running backup's folder must keep its content too, not just its name.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral(".korvane-backup-Runn1n/snapshot"))));
}

// Each backup's snapshot gets the full check: an automatic backup of a damaged library is not
// written, so that it cannot rotate the sound ones out; a backup asked for is written all the
// same (a restore needs its pre-restore backup), and the damage is logged.
TEST(KDBackupManager, AnAutomaticBackupOfADamagedLibraryIsNotWrittenAndOthersAreLogged)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("damagedbackup"));
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    // 400 items give the store the pages that the damage helper needs.
    kdBackupTestWriteVersionedStore(db, 6, 400);
    kdBackupTestDamagePageHeader(db);
    const QString checkText = kdBackupTestSqliteCheck(db);
    ASSERT_NE(checkText, QStringLiteral("ok"));
    KDBackupManager manager(db, QDir(folder).filePath(QStringLiteral("Backup")), kKDBackupTestMomd);
    KDBackupTestLog log;
    KPError error;
    // The regular type stands for an automatic backup here. Its error carries the same code and
    // text as a direct integrity check, and not even a hidden partial file may remain in "Today".
    EXPECT_FALSE(manager.backupDataModelWithBackupType(KDBackupTypeRegular, &error));
    EXPECT_EQ(error.code(), KDErrorCodeCorruptDatabase);
    EXPECT_EQ(error.localizedFailureReason().toStdString(), checkText.toStdString());
    EXPECT_TRUE(QDir(manager.hourlyBackupFolderPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The same damaged file is accepted for the pre restore type. The name shows that it was
    // written and the log that the damage was noticed.
    ASSERT_TRUE(manager.backupDataModelWithBackupType(KDBackupTypePreRestore));
    const QStringList written = QDir(manager.hourlyBackupFolderPath()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].contains(QStringLiteral("-type:pre restore-")));
    EXPECT_TRUE(log.contains(QStringLiteral("fails its integrity check")));
    EXPECT_EQ(kdBackupTestHidden(folder), QStringList()) << "no snapshot folder stays";
}
