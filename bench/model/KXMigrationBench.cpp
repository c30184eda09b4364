// The post-migrations of model versions 85, 86 and 87 over a library of 100,000 clips, 10,000
// volumes (1,000 of them duplicates of file shares) and 1,000 destination paths, against a
// hand-written program that makes the same inserts, updates, re-links and deletes with prepared
// statements in one transaction; and the identity fetches of the mandatory-properties
// post-migration on a library whose objects all have identities.
#include "bench/model/KXModelBenchDb.h"
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDModelManager.h"
#include "model/migrations/KXPostMigrations.h"
#include "model/migrations/KXPostMigrations85To87.h"
#include "platform/core/KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QUuid>
#include <sqlite3.h>

namespace {
// The build has to define KX_MIGRATION_BENCH_FIXTURES as a string literal, since QStringLiteral
// takes nothing else; main looks for the compiled model of 87 below this folder.
const QString kMigrationBenchFixtures = QStringLiteral(KX_MIGRATION_BENCH_FIXTURES);

// The member order matters: main fills the struct by position for the small run. The generator
// needs duplicates above zero, because it takes remainders by that number, and volumes of at least
// twice duplicates, because the shares and their copies take up the first 2 * duplicates volumes.
struct MigrationBenchSize
{
    int clips = 100000;
    int volumes = 10000;
    int duplicates = 1000;
    int paths = 1000;
    int presets = 20;
};

QString migrationBenchUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Copies 0 and 1 of one share differ only in the creation second and the size: share 7 gives
// 08:00:00 with size 1000 and 08:00:01 with size 1001. Once the rewrite of 87 drops those two
// fields, both identities are equal and the volumes count as duplicates.
QString migrationBenchShare(int share, int copy)
{
    return QStringLiteral("label=Share%1_created=2019-05-01_08:00:%2_+0000_size=%3_fsType=afpfs")
        .arg(share)
        .arg(copy, 2, 10, QLatin1Char('0'))
        .arg(1000 + copy);
}

// The library as the store writes it with the model of 87, which holds everything the three
// post-migrations touch.
void migrationBenchGenerate(const QString& path, const QString& model, const MigrationBenchSize& size)
{
    std::unique_ptr<KDModelManager> manager = KDModelManager::migrationPassManager(path, model);
    const KDManagedObjectContextRef context = manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // The two project infos are picked by the parity of an index further down, which spreads
    // volumes, paths and presets evenly over both projects.
    QList<KPManagedObjectRef> infos;
    for (int p = 0; p < 2; ++p) {
        const KPManagedObjectRef project = context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
        project->setValueForKey(QStringLiteral("Day %1").arg(p + 1), QStringLiteral("name"));
        project->setValueForKey(20003, QStringLiteral("folderType"));
        infos.append(context->insertNewObjectForEntityForName(QStringLiteral("ProjectInfo")));
        project->setObjectForKey(infos.last(), QStringLiteral("projectInfo"));
    }
    // Shares first (each of the first ones with one duplicate), then local volumes.
    const int shares = size.duplicates;
    QList<KPManagedObjectRef> volumes;
    for (int v = 0; v < size.volumes; ++v) {
        const KPManagedObjectRef volume = context->insertNewObjectForEntityForName(QStringLiteral("Volume"));
        volume->setValueForKey(migrationBenchUid(), QStringLiteral("uid"));
        QString identity;
        // With 1,000 duplicates, volumes 0 to 999 are copy 0 of each share and 1,000 to 1,999 are
        // copy 1. Volume 1007 has 1007 % 1000 = 7 and 1007 / 1000 = 1, so it repeats share 7. From
        // 2,000 on, the identities are unique and carry a file system type that the rewrite of 87
        // passes over.
        if (v < 2 * shares)
            identity = migrationBenchShare(v % shares, v / shares);
        else
            identity = QStringLiteral("label=Card%1_created=2026-03-14_07:31:07_+0000_size=64_fsType=msdos").arg(v);
        volume->setValueForKey(identity, QStringLiteral("diskUuid"));
        volume->setValueForKey(QStringLiteral("Volume %1").arg(v), QStringLiteral("label"));
        if (v < 2 * shares)
            infos[v % 2]->addObjectForKey(volume, QStringLiteral("volumes"));
        // The list index equals v, which the paths and resources below rely on to find shares by
        // position.
        volumes.append(volume);
    }
    for (int d = 0; d < size.paths; ++d) {
        const KPManagedObjectRef destination = context->insertNewObjectForEntityForName(QStringLiteral("DestinationPath"));
        destination->setValueForKey(QStringLiteral("/Footage/%1").arg(d), QStringLiteral("relativePath"));
        // The index stays below 2 * shares, so every destination path hangs on a file share and
        // not on a local card, where 87 would have nothing to do for it.
        destination->setObjectForKey(volumes[d % (2 * shares)], QStringLiteral("volumeInfo"));
        // Four cases repeat: d = 0 is an offload path of the first project, 1 an offload path of
        // the second, 2 an ingest path of the first and 3 an ingest path of the second.
        infos[d % 2]->addObjectForKey(destination, d % 4 < 2 ? QStringLiteral("offloadDestinationPaths") : QStringLiteral("ingestDestinationPaths"));
    }
    for (int c = 0; c < size.clips; ++c) {
        const KPManagedObjectRef clip = context->insertNewObjectForEntityForName(QStringLiteral("VideoClip"));
        // Clip 12345 becomes A012C345: thousands and remainder, each padded to three digits, which
        // keeps the names unique up to 999,999.
        clip->setValueForKey(QStringLiteral("A%1C%2").arg(c / 1000, 3, 10, QLatin1Char('0')).arg(c % 1000, 3, 10, QLatin1Char('0')),
                             QStringLiteral("name"));
        // One clip in ten, 10,000 of the default 100,000, carries the identifier that 86 renames;
        // the others show what it costs to pass over a clip whose identifier stays.
        clip->setValueForKey(c % 10 == 0 ? QStringLiteral("com.korvane.importPlugin.bolex.digitalbolex")
                                         : QStringLiteral("com.korvane.importPlugin.arri"),
                             QStringLiteral("importPluginIdentifier"));
        const KPManagedObjectRef resource = context->insertNewObjectForEntityForName(QStringLiteral("VideoResource"));
        resource->setValueForKey(QStringLiteral("/clip-%1.mov").arg(c), QStringLiteral("relativePath"));
        resource->setObjectForKey(clip, QStringLiteral("owner"));
        // Both sizes put ten resources on each volume (100,000 over 10,000, or 20,000 over 2,000),
        // so each duplicate share has ten resources to re-link when it is merged.
        resource->setObjectForKey(volumes[c % size.volumes], QStringLiteral("volume"));
    }
    // Presets and their configurations exist only to give 86 something to delete.
    for (int r = 0; r < size.presets; ++r) {
        const KPManagedObjectRef preset = context->insertNewObjectForEntityForName(QStringLiteral("RenderPreset"));
        preset->setValueForKey(QStringLiteral("Preset %1").arg(r), QStringLiteral("name"));
        preset->setObjectForKey(infos[r % 2], QStringLiteral("project"));
        context->insertNewObjectForEntityForName(QStringLiteral("RenderConfiguration"))->setObjectForKey(preset, QStringLiteral("renderPreset"));
    }
    KPError error;
    if (!context->save(&error))
        std::fprintf(stderr, "could not write the library: %s\n", qPrintable(error.description()));
    manager->deregisterManagedObjectContext(context);
}

void migrationBenchCopy(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so the previous run's file has to go first. Its rollback
    // journal has to go as well: SQLite could take a leftover journal for that of the new copy and
    // roll old pages back into it.
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    QFile::copy(from, to);
}

// The three post-migrations as the migration's pass runs them: one transaction that saves.
double migrationBenchPostMigrations(const QString& path, const QString& model)
{
    std::unique_ptr<KDModelManager> manager = KDModelManager::migrationPassManager(path, model);
    const KDManagedObjectContextRef context = manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // Filled in the order of the steps: 85, 86, 87 and the save. The outer timer also covers
    // opening the transaction, so the total is slightly above the sum.
    double steps[4] = {};
    // One run only, because the migrations change the library and a second run would meet data
    // that is already migrated. The fastest of several runs is taken in main, over fresh copies.
    const double seconds = korvaneBenchFastest(1, [&] {
        const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("postMigration"));
        steps[0] = korvaneBenchFastest(1, [&] { KDMigrateDestinationPathsToWildcardsPostMigration().migrateWithContext(*context); });
        steps[1] = korvaneBenchFastest(1, [&] { KDAddProcessingInfoPostMigration().migrateWithContext(*context); });
        steps[2] = korvaneBenchFastest(1, [&] { KDVolumeIdentifierOfFileSharesPostMigration().migrateWithContext(*context); });
        // Ending the transaction is timed as a step of its own, since this is where the changes
        // are saved; left out, the comparison would miss the writes that the hand-written side
        // pays for in its COMMIT.
        steps[3] = korvaneBenchFastest(1, [&] { context->endTransaction(transaction); });
    });
    std::printf("  85 %.2f s, 86 %.2f s, 87 %.2f s, save %.2f s\n", steps[0], steps[1], steps[2], steps[3]);
    // Changes still pending here mean that the time above covers no complete save. The message
    // goes to stderr and the time is returned all the same.
    if (context->hasChanges())
        std::fprintf(stderr, "the post-migrations did not save\n");
    manager->deregisterManagedObjectContext(context);
    return seconds;
}

// The same changes by hand: the paths' pattern and display text, a processing info per clip,
// the plug-in identifier, the presets deleted, the share identities rewritten and their
// duplicates' resources, paths and projects moved to the staying volume before it goes.
double migrationBenchByHand(const QString& path)
{
    KXModelBenchDb raw(path);
    const int processingEnt = raw.entity("ProcessingInfo");
    // The join table's name contains a number given by the model, so it is looked up instead of
    // written out. The result is pasted into the statements below as a table name, so the pattern
    // has to match exactly one table.
    const QString volumesJoin =
        raw.text(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z_%VOLUMES'")).trimmed();
    // Declared outside the timed block and alive through all its steps, which is what allows the
    // blob to be bound with SQLITE_STATIC, without a copy.
    const QByteArray display(140, 'd');
    // Preparing, stepping and finalizing the statements and the COMMIT all count as hand-written
    // time; opening the file and the two schema lookups above do not, just as the model side does
    // not count opening its manager.
    return korvaneBenchFastest(1, [&] {
        // Without an explicit transaction SQLite would commit after each statement, and the times
        // would show the cost of the commits instead of the changes.
        raw.exec(QStringLiteral("BEGIN"));
        // 85: every path of the projects.
        sqlite3_stmt* paths = raw.prepare(QStringLiteral("SELECT Z_PK, ZRELATIVEPATH FROM ZDESTINATIONPATH"));
        // Z_OPT is the row's version counter in the store's schema. Each hand-written update
        // raises it by one, so the rows end up written as the store would write a changed object.
        sqlite3_stmt* setPath = raw.prepare(
            QStringLiteral("UPDATE ZDESTINATIONPATH SET ZRELATIVEPATH = ?, ZATTRIBUTEDRELATIVEPATH = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"));
        while (sqlite3_step(paths) == SQLITE_ROW) {
            // Copied into a QString at once, because SQLite's text pointer is valid only until the
            // statement is stepped, reset or finalized.
            const QString relative = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(paths, 1)));
            // The path /Footage/7 becomes
            // /Footage/7/$sourceFolderName%u%$/$sourceFolderStructure$/.
            kxModelBenchBindText(setPath, 1, relative + QStringLiteral("/$sourceFolderName%u%$/$sourceFolderStructure$/"));
            sqlite3_bind_blob(setPath, 2, display.constData(), int(display.size()), SQLITE_STATIC);
            sqlite3_bind_int64(setPath, 3, sqlite3_column_int64(paths, 0));
            sqlite3_step(setPath);
            // A statement has to be reset before it can take new bindings; the same pattern
            // returns in each loop below.
            sqlite3_reset(setPath);
        }
        sqlite3_finalize(paths);
        sqlite3_finalize(setPath);
        // 86: a processing info per clip, the identifier, the presets.
        sqlite3_stmt* clips = raw.prepare(QStringLiteral("SELECT Z_PK, ZIMPORTPLUGINIDENTIFIER FROM ZRESOURCEOWNER WHERE Z_ENT = %1")
                                              .arg(raw.entity("VideoClip")));
        // Keys are counted from 1, which requires an empty table; migrationBenchGenerate inserts
        // no ProcessingInfo.
        sqlite3_stmt* insertInfo = raw.prepare(
            QStringLiteral("INSERT INTO ZPROCESSINGINFO (Z_PK, Z_ENT, Z_OPT, ZVIDEOCLIP) VALUES (?, %1, 1, ?)").arg(processingEnt));
        // The relationship is stored on both sides: the info row points to its clip and the clip
        // row to its info. Writing the identifier in the same statement keeps it to one update per
        // clip.
        sqlite3_stmt* setClip = raw.prepare(QStringLiteral(
            "UPDATE ZRESOURCEOWNER SET ZPROCESSINGINFO = ?, ZIMPORTPLUGINIDENTIFIER = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"));
        qlonglong info = 0;
        while (sqlite3_step(clips) == SQLITE_ROW) {
            const qlonglong clip = sqlite3_column_int64(clips, 0);
            sqlite3_bind_int64(insertInfo, 1, ++info);
            sqlite3_bind_int64(insertInfo, 2, clip);
            sqlite3_step(insertInfo);
            sqlite3_reset(insertInfo);
            QString plugin = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(clips, 1)));
            // Only this exact identifier changes; any other is written back as it was read.
            if (plugin == QLatin1String("com.korvane.importPlugin.bolex.digitalbolex"))
                plugin = QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex");
            sqlite3_bind_int64(setClip, 1, info);
            kxModelBenchBindText(setClip, 2, plugin);
            sqlite3_bind_int64(setClip, 3, clip);
            sqlite3_step(setClip);
            sqlite3_reset(setClip);
        }
        sqlite3_finalize(clips);
        sqlite3_finalize(insertInfo);
        sqlite3_finalize(setClip);
        // The store hands out new keys from Z_MAX, and raw inserts do not touch it. After 100,000
        // clips info is 100000; with the old value the store would give out keys that are already
        // taken.
        raw.exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_ENT = %2").arg(info).arg(processingEnt));
        // Raw SQL knows none of the model's delete rules, so presets and configurations each need
        // a statement.
        raw.exec(QStringLiteral("DELETE FROM ZRENDERPRESET"));
        raw.exec(QStringLiteral("DELETE FROM ZRENDERCONFIGURATION"));
        // 87: the shares' identities, their duplicates merged into the first.
        sqlite3_stmt* shares = raw.prepare(QStringLiteral(
            "SELECT Z_PK, ZDISKUUID FROM ZVOLUME WHERE instr(ZDISKUUID, 'fsType=afpfs') > 0 OR instr(ZDISKUUID, 'fsType=smbfs') > 0"));
        sqlite3_stmt* setIdentity = raw.prepare(QStringLiteral("UPDATE ZVOLUME SET ZDISKUUID = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?"));
        sqlite3_stmt* moveResources = raw.prepare(QStringLiteral("UPDATE ZFILERESOURCE SET ZVOLUME = ?, Z_OPT = Z_OPT + 1 WHERE ZVOLUME = ?"));
        sqlite3_stmt* movePaths =
            raw.prepare(QStringLiteral("UPDATE ZDESTINATIONPATH SET ZVOLUMEINFO = ?, Z_OPT = Z_OPT + 1 WHERE ZVOLUMEINFO = ?"));
        sqlite3_stmt* projects = raw.prepare(QStringLiteral("SELECT Z_SOURCE FROM %1 WHERE Z_DEST = ?").arg(volumesJoin));
        // Gives the staying volume the duplicate's projects. A pair may exist already: shares 7
        // and 1007 both belong to the second project, as both numbers are odd, so OR IGNORE skips
        // that row instead of failing. Both places marked %1 are filled by the single arg call.
        sqlite3_stmt* addProject =
            raw.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SOURCE, Z_DEST) SELECT Z_SOURCE, ? FROM %1 WHERE Z_DEST = ?").arg(volumesJoin));
        sqlite3_stmt* dropJoins = raw.prepare(QStringLiteral("DELETE FROM %1 WHERE Z_DEST = ?").arg(volumesJoin));
        sqlite3_stmt* dropVolume = raw.prepare(QStringLiteral("DELETE FROM ZVOLUME WHERE Z_PK = ?"));
        // Maps a rewritten identity to the key of the first volume that the query returned with
        // it. That volume stays, and later ones with the same identity are merged into it.
        QHash<QString, qlonglong> staying;
        while (sqlite3_step(shares) == SQLITE_ROW) {
            const qlonglong volume = sqlite3_column_int64(shares, 0);
            // The rewriting is taken from the post-migration's own class, so the hand-written side
            // groups the shares by that class's rule and not by a second implementation.
            const QString identity = KDVolumeIdentifierOfFileSharesPostMigration::diskUUIDByRemovingCreationDateAndSizeFromDiskUUID(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(shares, 1))));
            const auto found = staying.constFind(identity);
            // First volume with this identity: it is remembered, gets the new identity and needs
            // no merge.
            if (found == staying.constEnd()) {
                staying.insert(identity, volume);
                kxModelBenchBindText(setIdentity, 1, identity);
                sqlite3_bind_int64(setIdentity, 2, volume);
                sqlite3_step(setIdentity);
                sqlite3_reset(setIdentity);
                continue;
            }
            // All three statements take the staying volume as parameter 1 and the duplicate as
            // parameter 2, which is what lets one loop bind them.
            for (sqlite3_stmt* move : {moveResources, movePaths, addProject}) {
                sqlite3_bind_int64(move, 1, *found);
                sqlite3_bind_int64(move, 2, volume);
                sqlite3_step(move);
                sqlite3_reset(move);
            }
            // Has to follow the moves: addProject reads the duplicate's join rows, which dropJoins
            // deletes, and resources and paths should no longer refer to the volume when its row
            // goes.
            for (sqlite3_stmt* drop : {dropJoins, dropVolume}) {
                sqlite3_bind_int64(drop, 1, volume);
                sqlite3_step(drop);
                sqlite3_reset(drop);
            }
        }
        for (sqlite3_stmt* s : {shares, setIdentity, moveResources, movePaths, projects, addProject, dropJoins, dropVolume})
            sqlite3_finalize(s);
        raw.exec(QStringLiteral("COMMIT"));
    });
}

// The rows of a table whose column is null, counted without its index: what one fetch costs
// that scans the table.
qlonglong migrationBenchScanNullRows(const KXModelBenchDb& raw, const char* table, const char* column)
{
    // NOT INDEXED forbids SQLite to answer from an index on the column, which would turn the count
    // into a quick search and make it useless as the price of a scan.
    return raw.text(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED WHERE %2 IS NULL").arg(QLatin1String(table), QLatin1String(column)))
        .trimmed()
        .toLongLong();
}
} // namespace

// Exits with 0 only if every goal was met, so a script can use the result.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MigrationBenchSize size;
    // Keeps the default proportions of one duplicate per ten volumes and ten clips per volume, and
    // 2,000 volumes leave room for the 400 shares and copies.
    if (argc > 1 && QByteArray(argv[1]) == "--small")
        size = {20000, 2000, 200, 200, 4};
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("migrationbench"));
    const QString model87 = kMigrationBenchFixtures + QStringLiteral("/Xandorack.momd/Xandorack87.mom");
    // Base is written once and only copied from afterwards; all measured work happens on Work,
    // which is replaced before each measurement.
    const QString base = QDir(folder).filePath(QStringLiteral("Base.kxdb"));
    const QString work = QDir(folder).filePath(QStringLiteral("Work.kxdb"));
    migrationBenchGenerate(base, model87, size);
    bool ok = true;

    // Fastest of three fresh copies each.
    double model = 1e9;
    double hand = 1e9;
    // Both sides start from a fresh copy, since each changes the file, and they take turns so that
    // a busy phase of the machine is likely to slow both. Copying lies outside the timed blocks.
    for (int run = 0; run < 3; ++run) {
        migrationBenchCopy(base, work);
        model = std::min(model, migrationBenchPostMigrations(work, model87));
        migrationBenchCopy(base, work);
        hand = std::min(hand, migrationBenchByHand(work));
    }
    std::printf("post-migrations of 85, 86 and 87 over %d clips, %d volumes (%d duplicates), %d paths: %.2f s, by hand %.2f s\n",
                size.clips, size.volumes, size.duplicates, size.paths, model, hand);
    // The &= keeps a failed goal on record and still evaluates the goals that follow, so one run
    // reports them all.
    ok &= korvaneBenchGoal("post-migrations 85 to 87 against hand-written statements in one transaction", model / hand, "<=", 3.0, "x");

    // The identity fetches on a library whose objects all have identities: one pass after
    // another over the migrated copy finds nothing and loads no row.
    migrationBenchCopy(base, work);
    migrationBenchPostMigrations(work, model87);
    {
        std::unique_ptr<KDModelManager> manager = KDModelManager::migrationPassManager(work, model87);
        const KDManagedObjectContextRef context = manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
        {
            // An untimed first pass fills in whatever identities are still absent and saves them,
            // so that the timed passes below find nothing to do.
            const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("postMigration"));
            KDAddMantadoryPropertiesPostMigration().migrateWithContext(*context);
            context->endTransaction(transaction);
        }
        // Drops the objects of the first pass; otherwise they would be counted as loaded by the
        // timed passes.
        context->reset();
        qsizetype loaded = 0;
        // Can run five times on one context because a pass without findings changes nothing. The
        // highest object count of the five is kept, so a single run that loads rows is enough to
        // miss the goal.
        const double identities = korvaneBenchFastest(5, [&] {
            const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("postMigration"));
            KDAddMantadoryPropertiesPostMigration().migrateWithContext(*context);
            context->endTransaction(transaction);
            loaded = std::max(loaded, context->registeredObjects().size());
        });
        manager->deregisterManagedObjectContext(context);
        KXModelBenchDb raw(work);
        // The counts are thrown away, only the time matters. The two tables scanned are those of
        // the clips and resources, the largest ones generated.
        const double scan = korvaneBenchFastest(5, [&] {
            migrationBenchScanNullRows(raw, "ZRESOURCEOWNER", "ZUID");
            migrationBenchScanNullRows(raw, "ZFILERESOURCE", "ZUID");
        });
        std::printf("mandatory properties on a library with identities: %.2f ms, %lld objects loaded (one unindexed scan of the "
                    "clip and resource tables by hand %.2f ms)\n",
                    identities * 1e3, qlonglong(loaded), scan * 1e3);
        ok &= korvaneBenchGoal("objects loaded by the uid and creationDate fetches", double(loaded), "<=", 0.0);
        // Two fetches per entity: scanning tables they would cost many times one scan.
        ok &= korvaneBenchGoal("mandatory-properties pass against one unindexed scan of clips and resources", identities / scan, "<=", 1.0,
                               "x");
    }
    // Comes after the inner block, whose end has closed the manager and the raw connection to the
    // work file.
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
