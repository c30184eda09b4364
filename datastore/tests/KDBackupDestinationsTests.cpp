// Backup destinations: mirrors of the local "Backup" folder in "kxdbb" packages, reachability as
// volumes come and go, merging an existing package, the stored list, and the event-path test.
#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDBackupDestinationsViewController.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDModelManager.h"
#include "extensions/strings/KUStringBackup.h"
#include "datastore/tests/KDDataStoreTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Compares two folders recursively; diff exits with 0 when both hold the same names with the same
// bytes and with 1 when they differ.
int kdDestinationsTestDiff(const QString& a, const QString& b)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    diff.waitForFinished(60000);
    return diff.exitCode();
}

// Creates the parent folders as well, so writing a file into a package also makes the package. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void kdDestinationsTestWrite(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A file that cannot be opened reads as empty, so comparing with non-empty expected bytes also
// fails when the file is missing.
QByteArray kdDestinationsTestRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists the folders in the fixed order Today, Last Month, Last Year and sorts by name within each,
// so tests can compare whole lists. Hidden files are included, and a folder that does not exist
// adds nothing.
QStringList kdDestinationsTestFiles(const QString& folder)
{
    QStringList files;
    for (const char* sub : {"Today", "Last Month", "Last Year"})
        for (const QString& name : QDir(QDir(folder).filePath(QLatin1String(sub))).entryList(QDir::Files | QDir::Hidden))
            files.append(QLatin1String(sub) + QLatin1Char('/') + name);
    return files;
}

// Collects the records reported as already present, so a test can check both how often the
// delegate was called and with what.
struct KDDestinationsTestDelegate : KDBackupDestinationsManagerDelegate
{
    QList<QVariantMap> existing;
    void backupDestinationsManagerBackupDestinationAlreadyExists(KDBackupDestinationsManager&, const QVariantMap& record) override
    {
        existing.append(record);
    }
};

// A library with its backups and a destinations manager whose watcher copies at once.
struct KDDestinationsLibrary
{
    // Members are initialized in the order of declaration: db and backupFolder are built from
    // root, so root has to stay first.
    QString root = KPFolders::makeTemporaryFolder(QStringLiteral("destinations"));
    QString db = QDir(root).filePath(QStringLiteral("lib/Library.kxdb"));
    QString backupFolder = QDir(root).filePath(QStringLiteral("lib/Backup"));
    QDateTime now = QDateTime(QDate(2014, 3, 15), QTime(12, 0, 0));
    std::unique_ptr<KDBackupManager> backups;
    std::unique_ptr<KDBackupDestinationsManager> destinations;
    KDDestinationsLibrary()
    {
        // Cleared before the manager is constructed, because a new manager starts from the list
        // stored under this key and would pick up another test's destinations.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations);
        QDir().mkpath(QFileInfo(db).absolutePath());
        QProcess sqlite;
        // Makes a real SQLite database for the backup manager to back up; the sqlite3 command-line
        // tool has to be installed.
        sqlite.start(QStringLiteral("sqlite3"), {db, QStringLiteral("CREATE TABLE t(x);")});
        sqlite.waitForFinished();
        backups = std::make_unique<KDBackupManager>(db, backupFolder);
        // The clocks read the member through this, so a test moves time by assigning now. Backup
        // names and lastSync both follow it: at 13:00 on 15 March 2014 a backup name starts with
        // 2014-03-15_130000. Because this is captured, the fixture must not be moved or copied.
        backups->setClock([this] { return now; });
        destinations = std::make_unique<KDBackupDestinationsManager>(backupFolder);
        // With no delays a change is copied as soon as it is noticed, which keeps the waits in the
        // tests short.
        destinations->setCopyDelays(0, 0);
        destinations->setClock([this] { return now; });
    }
    ~KDDestinationsLibrary()
    {
        // The manager goes first, so nothing it may still store on release outlasts the removal of
        // the key. The colon test and the volume sources are process-wide and would otherwise
        // carry over into the next test.
        destinations.reset();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations);
        KDBackupDestinationsManager::setRefusesColonTest(nullptr);
        KPVolume::resetSources();
    }
    // A backup, then the watcher's copy.
    void backupAndWaitForCopy(const QDateTime& when)
    {
        now = when;
        // The count is taken before the backup is made; taken afterwards, it could already include
        // the pass being waited for, and the wait would then run into its timeout.
        const quint64 passes = destinations->copyPasses();
        ASSERT_TRUE(backups->backupDataModelWithBackupType(KDBackupTypeRegular));
        ASSERT_TRUE(korvaneSpinUntil([&] { return destinations->copyPasses() > passes; }, 10000)) << "the watcher saw the backup";
        // Later events of the same backup may bring one more pass.
        korvaneSpinUntil([] { return false; }, 200);
        ASSERT_FALSE(destinations->isCopyPending());
    }
    // Gives -1 for a path that is not in the list. In record(), QList::value turns that index into
    // an empty map instead of reading out of range.
    qsizetype indexOf(const QString& package) const
    {
        for (qsizetype i = 0; i < destinations->backupDestinations().size(); ++i)
            if (KDBackupDestination::absoluteFilePath(destinations->backupDestinations()[i]) == package)
                return i;
        return -1;
    }
    QVariantMap record(const QString& package) const { return destinations->backupDestinations().value(indexOf(package)); }
};

void kdDestinationsTestMount(const QString& mountPoint, const char* fsType)
{
    // Two lines in the form of Linux mountinfo: the root file system with id 21, and the given
    // mount point with id 40, whose second field names 21 as its parent.
    const QByteArray table = QByteArray("21 1 8:1 / / rw - ext4 /dev/sda1 rw\n") + "40 21 8:17 / " + QFile::encodeName(mountPoint) +
                             " rw - " + fsType + " /dev/sdb1 rw\n";
    KPVolumeSources sources = KPVolume::defaultSources();
    // The table is captured by value because the source is called after this function has
    // returned.
    sources.mountTable = [table] { return table; };
    KPVolume::setSources(sources);
    // Posted after the sources are in place, so that handlers already read the new table.
    KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
}

} // namespace

// Takes one reachable and one unplugged destination through a backup, a mount, an unmount and a
// reload of the stored list. The lastSync values show which destinations a pass reached: after the
// 13:00 backup the reachable one has 13:00 and the unplugged one still has none.
TEST(KDBackupDestinationsManager, MirrorsToReachableDestinationsAndFollowsMountsWithoutCopying)
{
    KDDestinationsLibrary library;
    const QString reachable = QDir(library.root).filePath(QStringLiteral("Disk/Library Backup.kxdbb"));
    QDir().mkpath(QFileInfo(reachable).absolutePath());
    library.destinations->createNewBackupDestinationWithURL(reachable);
    ASSERT_TRUE(QFileInfo(reachable).isDir());
    // Creating a destination also runs a copy: the stamp is the fixture's 12:00 although no backup
    // has been made yet.
    EXPECT_EQ(KDBackupDestination::lastSync(library.record(reachable)), library.now);
    // Relative to its volume's mount point, without the package extension.
    EXPECT_TRUE(KDBackupDestination::relativeFilePath(library.record(reachable)).endsWith(QStringLiteral("/Disk/Library Backup")));

    const QString shuttle = QDir(library.root).filePath(QStringLiteral("Shuttle"));
    const QString unmounted = QDir(shuttle).filePath(QStringLiteral("Library Backup.kxdbb"));
    // Neither Shuttle nor the package in it exists yet. The record is therefore made and added in
    // two steps, since createNewBackupDestinationWithURL would create the package folder.
    library.destinations->addBackupDestination(library.destinations->createBackupDestinationWithURL(unmounted));
    library.destinations->updateBackupDestinations();
    EXPECT_FALSE(KDBackupDestination::isReachable(library.record(unmounted)));

    const QDateTime later(QDate(2014, 3, 15), QTime(13, 0, 0));
    library.backupAndWaitForCopy(later);
    EXPECT_EQ(kdDestinationsTestFiles(reachable), (QStringList{QStringLiteral("Today/2014-03-15_130000-type:regular-mv:0.kxdb.zip")}));
    EXPECT_EQ(kdDestinationsTestDiff(library.backupFolder, reachable), 0);
    EXPECT_EQ(KDBackupDestination::lastSync(library.record(reachable)), later);
    EXPECT_FALSE(KDBackupDestination::lastSync(library.record(unmounted)));
    EXPECT_FALSE(QFileInfo::exists(unmounted)) << "a copy never creates a missing package";

    // Plugged in: reachable at once, copied only with the next change.
    QDir().mkpath(unmounted);
    // The package folder exists by now, so the reachability worked out on this event finds it.
    kdDestinationsTestMount(shuttle, "ext4");
    EXPECT_TRUE(KDBackupDestination::isReachable(library.record(unmounted)));
    EXPECT_TRUE(kdDestinationsTestFiles(unmounted).isEmpty());
    const QDateTime evening(QDate(2014, 3, 15), QTime(18, 0, 0));
    library.backupAndWaitForCopy(evening);
    EXPECT_EQ(kdDestinationsTestDiff(library.backupFolder, unmounted), 0);
    EXPECT_EQ(KDBackupDestination::lastSync(library.record(unmounted)), evening);

    // Unplugged: unreachable at once.
    ASSERT_TRUE(QDir(shuttle).removeRecursively());
    // The folder is gone and the default sources are back before the notification, so the
    // recomputed state can no longer rest on the simulated mount.
    KPVolume::resetSources();
    KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification);
    EXPECT_FALSE(KDBackupDestination::isReachable(library.record(unmounted)));

    // The list survives a new manager, reachability recomputed, and records read back update.
    const QList<QVariantMap> before = library.destinations->backupDestinations();
    // The first manager is released before the second one opens the same folder, so the stored
    // list is complete when it is read and two managers do not mirror side by side. The records to
    // compare with were copied out beforehand.
    library.destinations.reset();
    KDBackupDestinationsManager again(library.backupFolder);
    ASSERT_EQ(again.backupDestinations().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(KDBackupDestination::absoluteFilePath(again.backupDestinations()[i]), KDBackupDestination::absoluteFilePath(before[i]));
        EXPECT_EQ(KDBackupDestination::relativeFilePath(again.backupDestinations()[i]), KDBackupDestination::relativeFilePath(before[i]));
        EXPECT_EQ(KDBackupDestination::volumeName(again.backupDestinations()[i]), KDBackupDestination::volumeName(before[i]));
        // Both stamps are 18:00, because the evening pass reached both packages while the second
        // was still plugged in.
        EXPECT_EQ(KDBackupDestination::lastSync(again.backupDestinations()[i]), evening);
    }
    EXPECT_TRUE(KDBackupDestination::isReachable(again.backupDestinations()[0]));
    EXPECT_FALSE(KDBackupDestination::isReachable(again.backupDestinations()[1]));
    // The clock is set to the next morning, so the stamp checked below cannot be the 18:00 read
    // back from the stored list.
    again.setClock([] { return QDateTime(QDate(2014, 3, 16), QTime(9, 0, 0)); });
    ASSERT_TRUE(again.copyLocalBackupToBackupDestination(0));
    EXPECT_EQ(KDBackupDestination::lastSync(again.backupDestinations()[0]), QDateTime(QDate(2014, 3, 16), QTime(9, 0, 0)));
}

// Adding an existing package works in both directions: its backups are first merged into the local
// folder, then the local folder is mirrored back into it. Different contents under the same name
// show which side wins.
TEST(KDBackupDestinationsManager, AddingAPackageMergesItsVersionsAndRemovingKeepsItsFiles)
{
    KDDestinationsLibrary library;
    // This time has to match the stamp in the name below, or the local backup and the package's
    // file would not collide.
    library.now = QDateTime(QDate(2014, 3, 15), QTime(10, 0, 0));
    ASSERT_TRUE(library.backups->backupDataModelWithBackupType(KDBackupTypeManual));
    const QString name = QStringLiteral("2014-03-15_100000-type:manual-mv:0.kxdb.zip");
    const QString local = QDir(library.backupFolder).filePath(QStringLiteral("Today/") + name);
    ASSERT_TRUE(QFileInfo::exists(local));

    // The package holds an older backup under the same name, one of its own, in the form a FAT
    // disk writes, and a file that is not a backup.
    const QString package = QDir(library.root).filePath(QStringLiteral("Old.kxdbb"));
    kdDestinationsTestWrite(QDir(package).filePath(QStringLiteral("Today/") + name), "package version");
    kdDestinationsTestWrite(QDir(package).filePath(QStringLiteral("Last Year/2013-01-01_100000-type_migration-mv_0.kxdb.zip")), "old migration");
    kdDestinationsTestWrite(QDir(package).filePath(QStringLiteral("Last Year/readme.txt")), "notes");
    KDDestinationsTestDelegate delegate;
    library.destinations->setDelegate(&delegate);
    library.destinations->addExistingBackupDestinationWithURL(package);
    EXPECT_EQ(kdDestinationsTestRead(local), QByteArray("package version")) << "the package's version wins";
    // The merge brings the name into its local form: type_migration-mv_0 in the package arrives as
    // type:migration-mv:0.
    EXPECT_EQ(kdDestinationsTestRead(QDir(library.backupFolder).filePath(QStringLiteral("Last Year/2013-01-01_100000-type:migration-mv:0.kxdb.zip"))),
              QByteArray("old migration"));
    // The migration backup now carries colons in the package too, and its underscore spelling is
    // gone: the mirror writes the local spelling here, as this folder accepts colons. The file
    // readme.txt is not a backup and survives.
    EXPECT_EQ(kdDestinationsTestFiles(package),
              (QStringList{QStringLiteral("Today/") + name, QStringLiteral("Last Year/2013-01-01_100000-type:migration-mv:0.kxdb.zip"),
                           QStringLiteral("Last Year/readme.txt")}))
        << "the package mirrors the backups; other files stay";
    // The stamp shows that adding the package included a copy into it, not just the merge.
    ASSERT_TRUE(library.record(package).contains(QStringLiteral("lastSync")));

    // Added twice: the delegate is told, the list stays.
    library.destinations->addExistingBackupDestinationWithURL(package);
    ASSERT_EQ(delegate.existing.size(), 1);
    EXPECT_EQ(KDBackupDestination::absoluteFilePath(delegate.existing.first()), package);
    EXPECT_EQ(library.destinations->backupDestinations().size(), 1);

    library.destinations->removeBackupDestination(library.record(package));
    EXPECT_TRUE(library.destinations->backupDestinations().isEmpty());
    EXPECT_EQ(kdDestinationsTestRead(QDir(package).filePath(QStringLiteral("Today/") + name)), QByteArray("package version"));
}

// Covers two limits of the mirror: a destination that is not a package is left untouched, and a
// folder that refuses colons gets names spelled with underscores, which later passes still have to
// match with the local names.
TEST(KDBackupDestinationsManager, CopiesOnlyIntoPackagesAndWritesFileSystemSafeNamesWhereColonsAreRefused)
{
    KDDestinationsLibrary library;
    library.now = QDateTime(QDate(2014, 3, 15), QTime(10, 0, 0));
    ASSERT_TRUE(library.backups->backupDataModelWithBackupType(KDBackupTypeRegular));

    // A folder that is no package keeps everything, and the failure is logged.
    const QString userFolder = QDir(library.root).filePath(QStringLiteral("Documents"));
    kdDestinationsTestWrite(QDir(userFolder).filePath(QStringLiteral("precious.txt")), "keep me");
    QVariantMap record = library.destinations->createBackupDestinationWithURL(userFolder);
    library.destinations->addBackupDestination(record);
    {
        // The log object lives only around the copy that is expected to fail.
        KDDataStoreTestLog log;
        EXPECT_FALSE(library.destinations->copyLocalBackupToBackupDestination(0));
        EXPECT_TRUE(log.contains(QStringLiteral("Could not copy the backups to")));
    }
    // A failed copy leaves no lastSync, so the record does not claim a mirror that was never made.
    EXPECT_FALSE(library.destinations->backupDestinations()[0].contains(QStringLiteral("lastSync")));
    // The exact list also shows that no Today or other backup folder was created beside the user's
    // file.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("precious.txt")});
    // Taken out again so that the passes below deal with the FAT package alone.
    library.destinations->removeBackupDestination(record);

    const QString fat = QDir(library.root).filePath(QStringLiteral("FAT/Library.kxdbb"));
    // Stands in for a real FAT disk: a folder counts as refusing colons when its path contains
    // /FAT/. It has to be set before the destination is created, because creating it already
    // copies.
    KDBackupDestinationsManager::setRefusesColonTest([](const QString& folder) { return folder.contains(QStringLiteral("/FAT/")); });
    QDir().mkpath(QFileInfo(fat).absolutePath());
    library.destinations->createNewBackupDestinationWithURL(fat);
    const QString safeName = QStringLiteral("Today/2014-03-15_100000-type_regular-mv_0.kxdb.zip");
    EXPECT_EQ(kdDestinationsTestFiles(fat), QStringList{safeName});
    // The name parsers understand the underscore spelling as well, so type and version can still
    // be read from a file on such a disk.
    EXPECT_EQ(KUStringBackup::backupType(QFileInfo(safeName).fileName()), QStringLiteral("regular"));
    EXPECT_EQ(KUStringBackup::backupVersion(QFileInfo(safeName).fileName()), 0);

    // An unchanged backup is not copied again; one gone locally leaves the package, other files stay.
    const QString first = QDir(fat).filePath(safeName);
    // The inode number serves as the file's identity. Replacing the file by a fresh copy would
    // normally give it another number even if name and bytes stayed the same.
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &before), 0);
    // A hidden file that is no backup; it has to survive both the pass that adds a file and the
    // one that removes one.
    kdDestinationsTestWrite(QDir(fat).filePath(QStringLiteral("Today/.marker")), "");
    library.backupAndWaitForCopy(QDateTime(QDate(2014, 3, 15), QTime(11, 0, 0)));
    const QString second = QStringLiteral("Today/2014-03-15_110000-type_regular-mv_0.kxdb.zip");
    // The marker comes first because a dot sorts before the digits of the dates.
    EXPECT_EQ(kdDestinationsTestFiles(fat), (QStringList{QStringLiteral("Today/.marker"), safeName, second}));
    struct stat after{};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The local file is deleted under its colon name while the package holds the underscore name.
    // The pass has to see the two as the same backup to remove the 10:00 file and keep the 11:00
    // one.
    ASSERT_TRUE(QFile::remove(QDir(library.backupFolder).filePath(QStringLiteral("Today/2014-03-15_100000-type:regular-mv:0.kxdb.zip"))));
    library.destinations->copyLocalBackupToBackupDestinations();
    // With false, the call waits for the requested pass to run instead of cancelling it, so the
    // package can be checked right after.
    library.destinations->finishMirrorPasses(false);
    EXPECT_EQ(kdDestinationsTestFiles(fat), (QStringList{QStringLiteral("Today/.marker"), second}));
}

// Works on the controller alone: adding a known package again raises an alert and selects its
// record, and removing the selection drops the records but not the folders.
TEST(KDBackupDestinationsViewController, SelectsTheExistingRecordWhenAPackageIsAddedAgain)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("destinationsview"));
    // This test does not use the library fixture, so it has to clear the stored list itself before
    // the model manager is built.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations);
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")), QString(), false);
    ASSERT_TRUE(manager.backupDestinationsManager());
    KDBackupDestinationsViewController view(&manager);
    const QString first = QDir(folder).filePath(QStringLiteral("One.kxdbb"));
    const QString second = QDir(folder).filePath(QStringLiteral("Two.kxdbb"));
    view.createBackupDestination(first);
    view.createBackupDestination(second);
    ASSERT_EQ(view.backupDestinations().size(), 2);
    EXPECT_FALSE(view.isBackupDestinationsSelected());
    view.addExistingBackupDestination(second);
    EXPECT_EQ(view.lastAlertMessage(), QStringLiteral("The backup destination is already activated for backups"));
    // Two.kxdbb was created second, so its record is at index 1.
    EXPECT_EQ(view.selectionIndexes(), QList<qsizetype>{1});
    EXPECT_TRUE(view.isBackupDestinationsSelected());
    view.setSelectionIndexes({0, 1});
    // With the code 1000 the removal goes ahead for both selected records at once, and the
    // selection empties with the list.
    view.removeBackupDestinationAlertDidEnd(1000);
    EXPECT_TRUE(view.backupDestinations().isEmpty());
    EXPECT_FALSE(view.isBackupDestinationsSelected());
    EXPECT_TRUE(QFileInfo(first).isDir() && QFileInfo(second).isDir());
    // The removal reaches the stored list too, so a manager created later would not bring the
    // records back.
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().arrayForKey(kKeyBackupDestinations).isEmpty());
}

TEST(KDFileSystemEvent, OccurredInPathIsTrueForThePathAndBelowButNeverForTheRoot)
{
    struct Case
    {
        const char* event;
        const char* path;
        bool expected;
    };
    // The match goes by whole path components. BackupOld begins with the same characters as Backup
    // but is a sibling, so it is false, while Backup/Today lies below Backup and is true. An event
    // above the path, such as /Users, does not count, and the root matches nothing, not even
    // itself.
    const Case cases[] = {
        {"/Users/a/Lib/Backup/Today", "/Users/a/Lib/Backup", true},
        {"/Users/a/Lib/Backup", "/Users/a/Lib/Backup", true},
        {"/Users/a/Lib/Backup/Today", "/Users/a/Lib/Backup/Today/x", false},
        {"/Users/a/Lib/Backup/Today", "/", false},
        {"/", "/", false},
        {"/Users/b/Lib/Backup/Today", "/Users/a/Lib/Backup", false},
        {"/Users/a/Lib/BackupOld", "/Users/a/Lib/Backup", false},
        {"/Users", "/Users/a/Lib/Backup", false},
        {"/tmp/x", "/tmp", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KDFileSystemEvent::occurredInPath(QLatin1String(c.event), QLatin1String(c.path)), c.expected) << c.event << " in " << c.path;
}

// Two managers share one stored list. The one opened first still holds the empty list it read; if
// it wrote that back on release, the destination saved in the meantime would be lost.
TEST(KDBackupDestinationsManager, AManagerReleasedUnchangedLeavesTheStoredListAlone)
{
    KDDestinationsLibrary library;
    // Opened before the destination is added, so its own list stays empty.
    auto other = std::make_unique<KDBackupDestinationsManager>(library.backupFolder);
    const QString package = QDir(library.root).filePath(QStringLiteral("Added.kxdbb"));
    library.destinations->createNewBackupDestinationWithURL(package);
    // Saved explicitly, so the new list is already stored when the other manager is released.
    library.destinations->saveBackupDestinations();
    other.reset();
    KDBackupDestinationsManager reread(library.backupFolder);
    ASSERT_EQ(reread.backupDestinations().size(), 1);
    EXPECT_EQ(KDBackupDestination::absoluteFilePath(reread.backupDestinations().first()), package);
}

// A pass held at its file seam: the main thread goes on, a change queues one more pass, and a
// quit cancels between files, leaving the previous mirror's files whole.
TEST(KDBackupDestinationsManager, APassRunsBesideTheMainThreadAndACancelKeepsThePreviousMirror)
{
    KDDestinationsLibrary library;
    const QString package = QDir(library.root).filePath(QStringLiteral("Mirror.kxdbb"));
    // This 12:00 backup is copied when the destination is created in the next step and forms the
    // previous mirror that the cancel has to preserve.
    ASSERT_TRUE(library.backups->backupDataModelWithBackupType(KDBackupTypeRegular));
    library.destinations->createNewBackupDestinationWithURL(package);
    const QStringList before = kdDestinationsTestFiles(package);
    ASSERT_EQ(before.size(), 1);
    const QByteArray firstBackup = kdDestinationsTestRead(QDir(package).filePath(before.first()));

    // A second backup an hour later gives the held pass something new to copy; without it, the
    // checks after the cancel could not tell a stopped pass from a finished one.
    library.now = QDateTime(QDate(2014, 3, 15), QTime(13, 0, 0));
    ASSERT_TRUE(library.backups->backupDataModelWithBackupType(KDBackupTypeManual));
    std::mutex mutex;
    std::condition_variable changed;
    int filesReached = 0;
    bool release = false;
    // Runs on the pass's thread: it reports that a file was reached, then blocks until release is
    // set. Waiting gives up the mutex, so the test can read the count meanwhile. The lambda refers
    // to locals of this test, so it has to be taken out before they go.
    KDBackupDestinationsManager::setMirrorFileHook([&](const QString&) {
        std::unique_lock lock(mutex);
        ++filesReached;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    const quint64 passes = library.destinations->copyPasses();
    library.destinations->copyLocalBackupToBackupDestinations();
    // Once the count is 1, the pass is held at its first file and the steps below are sure to run
    // beside it.
    ASSERT_TRUE(korvaneEventually([&] {
        std::lock_guard lock(mutex);
        return filesReached == 1;
    }));
    bool handed = false;
    // The block is handed to the main thread while the pass is held; it can run only if the main
    // loop keeps turning.
    ASSERT_TRUE(KPMainThread::perform([&] { handed = true; }));
    EXPECT_TRUE(korvaneSpinUntil([&] { return handed; }, 5000)) << "the main thread was not held by the pass";
    EXPECT_TRUE(library.destinations->isMirrorPassRunning());
    // Two requests during a running pass are merged into a single queued one.
    library.destinations->copyLocalBackupToBackupDestinations();
    library.destinations->copyLocalBackupToBackupDestinations();

    // The next call blocks this thread until the pass ends, and the pass is waiting for release,
    // so another thread has to set it. The 50 ms give the cancel time to be registered first, so
    // that the pass wakes up already cancelled.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        // Changed under the mutex, so the waiting hook cannot miss the wake-up between testing the
        // flag and going to sleep.
        release = true;
        changed.notify_all();
    });
    library.destinations->finishMirrorPasses(true);
    releaser.join();
    // Removed only after the pass has ended and the releaser has joined, so no thread is still
    // inside the hook.
    KDBackupDestinationsManager::setMirrorFileHook(nullptr);
    EXPECT_FALSE(library.destinations->isMirrorPassRunning()) << "the queued pass was dropped";
    // The cancelled pass counts as one; the queued one never ran and adds nothing.
    EXPECT_EQ(library.destinations->copyPasses(), passes + 1);
    // Cancelled before its first file: the mirror is the previous one, whole.
    EXPECT_EQ(kdDestinationsTestFiles(package), before);
    EXPECT_EQ(kdDestinationsTestRead(QDir(package).filePath(before.first())), firstBackup);
    const QVariantMap record = library.destinations->backupDestinations().first();
    // Still the 12:00 from the creation of the destination: a cancelled pass does not move the
    // stamp.
    EXPECT_EQ(KDBackupDestination::lastSync(record), QDateTime(QDate(2014, 3, 15), QTime(12, 0, 0)));

    // Unheld, a pass and the one queued behind it both run and the mirror follows.
    library.destinations->copyLocalBackupToBackupDestinations();
    library.destinations->copyLocalBackupToBackupDestinations();
    // The count stood at passes + 1 after the cancel, so the two requests bring it to passes + 3.
    // The comparison allows for more, since the watcher may add a pass of its own.
    EXPECT_TRUE(korvaneSpinUntil(
        [&] { return library.destinations->copyPasses() >= passes + 3 && !library.destinations->isMirrorPassRunning(); },
        20000));
    // The 12:00 and the 13:00 backup; the second one arrives only now that a pass runs to its end.
    EXPECT_EQ(kdDestinationsTestFiles(package).size(), 2);
    EXPECT_EQ(KDBackupDestination::lastSync(library.destinations->backupDestinations().first()), library.now);
}
