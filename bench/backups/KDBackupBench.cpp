// Backups of a generated store (1024 MB, or KORVANE_BENCH_BACKUP_MB; 1,024,000 objects): the open
// of the library against the sqlite3 program's quick check of the file, the time the coordinator
// lock is held against a bare sqlite3_backup copy, the whole backup against "zip -q" of that copy,
// the integrity check against the sqlite3 program's, and mirroring a "Backup" folder of 200
// backups after one new backup against "cp" of the new file alone followed by its sync. All in one run.

#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDBackupDestination.h"
#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDModelManager.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const char* kBackupBenchModel = R"({"versionIdentifiers": ["1"], "entities": [
 {"name": "Clip", "attributes": [{"name": "uid", "type": 700}, {"name": "name", "type": 700}, {"name": "notes", "type": 700}],
  "relationships": []}
]})";

bool backupBenchRun(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool backupBenchSqlite(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool backupBenchBareCopy(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        return false;
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open(QFile::encodeName(target).constData(), &to) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        if (backup)
            sqlite3_backup_finish(backup);
    }
    sqlite3_close(to);
    sqlite3_close(from);
    return ok;
}

// The model manager as the application opens it, counting the integrity checks of its set-up.
class BackupBenchOpen : public KDModelManager
{
public:
    BackupBenchOpen(const QString& path, const QString& model, int& checks) : KDModelManager(path, model, false), mChecks(checks)
    {
        setupPersistentStoreCoordinator();
    }

protected:
    KPError verifyDatabaseIntegrity() override
    {
        ++mChecks;
        return KDModelManager::verifyDatabaseIntegrity();
    }

private:
    int& mChecks;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = qEnvironmentVariableIsSet("KORVANE_BENCH_BACKUP_MB") ? qEnvironmentVariableIntValue("KORVANE_BENCH_BACKUP_MB") : 1024;
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("backup-bench"));
    const QString modelPath = QDir(folder).filePath(QStringLiteral("Bench1.mom"));
    QFile model(modelPath);
    if (!model.open(QIODevice::WriteOnly))
        return 1;
    model.write(kBackupBenchModel);
    model.close();
    const QString db = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    {
        auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(KPManagedObjectModel::modelWithContentsOfFile(modelPath));
        if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), db, {}))
            return 1;
        KPManagedObjectContext context;
        context.setPersistentStoreCoordinator(coordinator);
        context.insertNewObjectForEntityForName(QStringLiteral("Clip"))->setValueForKey(QStringLiteral("first"), QStringLiteral("name"));
        if (!context.save())
            return 1;
    }
    // Rows of about 1 KB of text that compresses about two to one.
    const QByteArray fill = QByteArray("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ") +
                            QByteArray::number(megabytes * 1000) +
                            ") INSERT INTO ZCLIP (Z_ENT, Z_OPT, ZUID, ZNAME, ZNOTES) SELECT (SELECT Z_ENT FROM ZCLIP LIMIT 1), 1, "
                            "hex(randomblob(16)), 'A001C' || x, hex(randomblob(480)) FROM c;";
    if (!backupBenchSqlite(db, fill.constData()))
        return 1;
    std::printf("store: %.0f MB\n", double(QFileInfo(db).size()) / 1e6);

    // The open of the library through its model manager (its integrity check, metadata and store)
    // against the sqlite3 program's quick check of the file, in turns; every open is counted by
    // the check it ran.
    bool opened = true;
    int opens = 0;
    int checkedOpens = 0;
    double open = 1e9;
    double quickCheck = 1e9;
    for (int run = 0; run < 3; ++run) {
        open = std::min(open, korvaneBenchFastest(1, [&] {
            BackupBenchOpen manager(db, modelPath, checkedOpens);
            ++opens;
            opened = manager.persistentStoreCoordinator() && opened;
        }));
        quickCheck = std::min(quickCheck, korvaneBenchFastest(1, [&] {
            opened = backupBenchRun(QStringLiteral("sqlite3"), {db, QStringLiteral("PRAGMA quick_check")}) && opened;
        }));
    }
    std::printf("library open %.2f s, sqlite3 quick_check %.2f s\n", open, quickCheck);

    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(KPManagedObjectModel::modelWithContentsOfFile(modelPath));
    if (!coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), db, {}))
        return 1;
    const QString backupFolder = QDir(folder).filePath(QStringLiteral("Backup"));
    KDBackupManager backups(db, backupFolder, modelPath);
    backups.setPersistentStoreCoordinator(coordinator);
    const QString scratch = KPFolders::makeTemporaryFolder(QStringLiteral("backup-bench-scratch"));
    const QString bare = QDir(scratch).filePath(QStringLiteral("Library.kxdb"));
    const QString snapshot = QDir(scratch).filePath(QStringLiteral("snapshot.kxdb"));
    bool ok = opened;

    // Taken in turns, so that neither side always meets the page cache the other left. The lock's
    // span is measured by a second thread that asks for the lock once the copy holds it and gets it
    // when the copy lets it go (the copy's sync follows outside the lock).
    double bareCopy = 1e9;
    double locked = 1e9;
    double copyCall = 1e9;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(bare);
        bareCopy = std::min(bareCopy, korvaneBenchFastest(1, [&] { ok = backupBenchBareCopy(db, bare) && ok; }));
        QFile::remove(snapshot);
        std::atomic<bool> copyDone{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread copier([&] {
            ok = coordinator->copyStoreToPath(snapshot) && ok;
            copyDone = true;
        });
        while (!copyDone && coordinator->tryLock()) {
            coordinator->unlock();
            std::this_thread::yield();
        }
        coordinator->lock();
        const auto released = std::chrono::steady_clock::now();
        coordinator->unlock();
        copier.join();
        locked = std::min(locked, std::chrono::duration<double>(released - start).count());
        copyCall = std::min(copyCall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const QString zipped = QDir(scratch).filePath(QStringLiteral("bare.zip"));
    const double zipTool = korvaneBenchFastest(2, [&] {
        QFile::remove(zipped);
        ok = backupBenchRun(QStringLiteral("zip"), {QStringLiteral("-q"), zipped, QStringLiteral("Library.kxdb")}, scratch) && ok;
    });
    const QString backupPath = QDir(backups.hourlyBackupFolderPath()).filePath(QStringLiteral("2014-03-15_120000-type:manual-mv:1.kxdb.zip"));
    const double whole = korvaneBenchFastest(2, [&] { ok = backups.backupDataModelToPath(backupPath, false) && ok; });
    const double sqliteCheck = korvaneBenchFastest(2, [&] {
        ok = backupBenchRun(QStringLiteral("sqlite3"), {db, QStringLiteral("PRAGMA integrity_check")}) && ok;
    });
    const double check = korvaneBenchFastest(2, [&] { ok = backups.verifyDatabaseIntegrity().isNull() && ok; });

    // 200 backups of 2 MB in the three folders, mirrored once; then one new backup.
    const QByteArray small(2 * 1024 * 1024, 'b');
    for (int i = 0; i < 200; ++i) {
        const char* sub = i < 20 ? "Today" : i < 50 ? "Last Month" : "Last Year";
        QFile file(QDir(backupFolder).filePath(QStringLiteral("%1/2013-%2-01_10%3%4-type:manual-mv:1.kxdb.zip")
                                                   .arg(QLatin1String(sub))
                                                   .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                                   .arg(i / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(i % 60, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(small);
    }
    KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations);
    KDBackupDestinationsManager destinations(backupFolder);
    const QString package = QDir(scratch).filePath(QStringLiteral("Mirror.kxdbb"));
    destinations.createNewBackupDestinationWithURL(package);
    const QString newBackup = QDir(backups.hourlyBackupFolderPath()).filePath(QStringLiteral("2014-03-16_120000-type:manual-mv:1.kxdb.zip"));
    const QString copied = QDir(scratch).filePath(QStringLiteral("cp-target.zip"));
    const double cp = korvaneBenchFastest(3, [&] {
        QFile::remove(copied);
        ok = backupBenchRun(QStringLiteral("cp"), {backupPath, copied}) && ok;
    });
    double mirror = 1e9;
    double mirrorSynced = 1e9;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(newBackup);
        destinations.copyLocalBackupToBackupDestination(0);
        ok = QFile::copy(backupPath, newBackup) && ok;
        ::sync();
        mirror = std::min(mirror, korvaneBenchFastest(1, [&] { ok = destinations.copyLocalBackupToBackupDestination(0) && ok; }));
    }
    // The mirror syncs each file it writes (for removable drives): "cp" followed by a sync of the
    // copy is the like-for-like figure.
    for (int run = 0; run < 3; ++run) {
        QFile::remove(copied);
        ::sync();
        mirrorSynced = std::min(mirrorSynced, korvaneBenchFastest(1, [&] {
            ok = backupBenchRun(QStringLiteral("cp"), {backupPath, copied}) && ok;
            ok = backupBenchRun(QStringLiteral("sync"), {QStringLiteral("--data"), copied}) && ok;
        }));
    }
    std::printf("lock held %.2f s (the copy with its sync after the lock %.2f s), bare sqlite3_backup %.2f s; backup %.2f s, "
                "zip -q %.2f s; check %.2f s, sqlite3 %.2f s; mirror %.2f s, cp %.2f s\n",
                locked, copyCall, bareCopy, whole, zipTool, check, sqliteCheck, mirror, cp);
    ok = korvaneBenchGoal("library open / sqlite3 PRAGMA quick_check", open / quickCheck, "<=", 1.5) && ok;
    ok = korvaneBenchGoal("library opens without an integrity check", double(opens - checkedOpens), "<=", 0) && ok;
    ok = korvaneBenchGoal("coordinator lock held by a backup / bare sqlite3_backup", locked / bareCopy, "<=", 1.2) && ok;
    ok = korvaneBenchGoal("whole backup / zip -q of the copy", whole / zipTool, "<=", 1.3) && ok;
    ok = korvaneBenchGoal("integrity check / sqlite3 PRAGMA integrity_check", check / sqliteCheck, "<=", 1.1) && ok;
    // A backup's copy counts once it is on the disk: the new file's cp is followed by its sync.
    ok = korvaneBenchGoal("mirror of 200 backups after a new one / cp and sync of the new file", mirror / mirrorSynced, "<=", 1.5) && ok;
    std::printf("mirror / cp of the new file without its sync: %.2f (cp %.2f s, cp and sync %.2f s)\n", mirror / cp, cp,
                mirrorSynced);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(kKeyBackupDestinations);
    QDir(folder).removeRecursively();
    QDir(scratch).removeRecursively();
    return ok ? 0 : 1;
}
