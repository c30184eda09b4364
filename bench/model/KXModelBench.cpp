// Lookups of the library model on a generated library (100,000 clips with versions, 1,000,000
// resources, 10,000 volumes, 200,000 copy tasks), each against hand-written SQLite on the same
// file in the same run.
#include "bench/model/KXModelBenchDb.h"
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDModelManager.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Clips times resources per clip gives the 1,000,000 resource rows. The generator and the lookups
// in main share these constants, so a changed count reaches both.
constexpr int kBenchClips = 100000;
constexpr int kBenchResourcesPerClip = 10;
constexpr int kBenchVolumes = 10000;
constexpr int kBenchCopyTasks = 200000;
// Used once for versions and once for tasks, so a run makes 20,000 lookups.
constexpr int kBenchLookups = 10000;

// The number appears twice, as 8 and as 12 hexadecimal digits: benchUid("a0", 0x123) is
// a000000123-0000-4000-8000-000000000123. The two-character kind keeps the tables' uids apart, and
// a prefix of the uid selects a contiguous range of numbers, which the prefix lookup relies on.
QString benchUid(const char* kind, int i)
{
    // Lower-case hexadecimal, as stored uids may be.
    return QStringLiteral("%1%2-0000-4000-8000-%3").arg(QLatin1String(kind)).arg(i, 8, 16, QLatin1Char('0')).arg(i, 12, 16, QLatin1Char('0'));
}



// Fills the library with raw rows in the store's own schema.
void benchGenerate(const QString& path)
{
    KXModelBenchDb b(path);
    // Entity numbers belong to the model, so they are read from the library and not written into
    // the statements.
    const int clip = b.entity("VideoClip"), version = b.entity("VideoVersion"), resource = b.entity("VideoResource"),
              volume = b.entity("Volume"), copyTask = b.entity("CopyTask"), verifyTask = b.entity("VerifyTask");
    b.exec(QStringLiteral("BEGIN"));
    // Prepares the statement once and runs it for i = 1 to count; i doubles as primary key, which
    // is how rows of different tables find each other. Bindings survive a reset, so each bind
    // function has to set all parameters for every row.
    auto rows = [&](const QString& sql, int count, const std::function<void(sqlite3_stmt*, int)>& bind) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(b.db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(b.db));
        for (int i = 1; i <= count; ++i) {
            bind(s, i);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    };
    rows(QStringLiteral("INSERT INTO ZVOLUME (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZDISKUUID, ZLABEL, ZMOUNTPATH, ZISOFFLINE) "
                        "VALUES (?, %1, 1, ?, ?, ?, ?, ?, 0)").arg(volume),
         kBenchVolumes, [](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             kxModelBenchBindText(s, 2, benchUid("f0", i));
             sqlite3_bind_double(s, 3, 8e8 + i);
             // main builds the same text to look volumes up by identity; a change to one format
             // without the other would turn those lookups into misses.
             kxModelBenchBindText(s, 4, QStringLiteral("label=CARD%1_created=2024-01-01_size=64000000000_fsType=exfat").arg(i));
             kxModelBenchBindText(s, 5, QStringLiteral("CARD%1").arg(i));
             // The mount points lie in a folder that is not there, which gives the playback
             // section at the end its resources without files.
             kxModelBenchBindText(s, 6, QStringLiteral("/nonexistent/bench/CARD%1").arg(i));
         });
    rows(QStringLiteral("INSERT INTO ZRESOURCEOWNER (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME) VALUES (?, %1, 1, ?, ?, ?)").arg(clip),
         kBenchClips, [](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             kxModelBenchBindText(s, 2, benchUid("c0", i));
             sqlite3_bind_double(s, 3, 8e8 + i);
             kxModelBenchBindText(s, 4, QStringLiteral("A%1").arg(i));
         });
    rows(QStringLiteral("INSERT INTO ZVERSION (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZOWNER, ZOWNER_ENT) VALUES (?, %1, 1, ?, ?, ?, %2)")
             .arg(version)
             .arg(clip),
         kBenchClips, [](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             kxModelBenchBindText(s, 2, benchUid("e0", i));
             sqlite3_bind_double(s, 3, 8e8 + i);
             // One version per clip: version i belongs to clip i. The owner's entity is part of
             // the SQL, as it is the same for all rows.
             sqlite3_bind_int(s, 4, i);
         });
    rows(QStringLiteral("INSERT INTO ZFILERESOURCE (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZOWNER, ZOWNER_ENT, ZVOLUME, ZRELATIVEPATH, "
                        "ZRESOURCETYPE) VALUES (?, %1, 1, ?, ?, ?, %2, ?, ?, 1)")
             .arg(resource)
             .arg(clip),
         kBenchClips * kBenchResourcesPerClip, [](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             kxModelBenchBindText(s, 2, benchUid("d0", i));
             sqlite3_bind_double(s, 3, 8e8 + i / kBenchResourcesPerClip);
             // Resources 1 to 10 belong to clip 1, 11 to 20 to clip 2, and the last, 1,000,000, to
             // clip 100,000.
             sqlite3_bind_int(s, 4, (i - 1) / kBenchResourcesPerClip + 1);
             // Walks through the volumes in turn: resource 10,000 lies on volume 10,000 and
             // resource 10,001 on volume 1 again. Each volume holds 100 resources, and the ten of
             // one clip lie on ten different volumes.
             sqlite3_bind_int(s, 5, (i - 1) % kBenchVolumes + 1);
             kxModelBenchBindText(s, 6, QStringLiteral("/DCIM/A%1.mov").arg(i));
         });
    rows(QStringLiteral("INSERT INTO ZACTIVITYTASK (Z_PK, Z_ENT, Z_OPT, ZUID, ZSTATEIDENTIFIER) VALUES (?, ?, 1, ?, "
                        "'com.korvane.workState.finishedSuccessfully')"),
         kBenchCopyTasks, [&](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             // The entity is bound per row here, because two kinds of task share the table: every
             // tenth is a VerifyTask, which leaves 180,000 copy tasks and makes the entity
             // condition of the prefix query matter.
             sqlite3_bind_int(s, 2, i % 10 == 0 ? verifyTask : copyTask);
             kxModelBenchBindText(s, 3, benchUid("a0", i));
         });
    // Raw inserts leave the store's key table untouched, so the highest keys are entered by hand;
    // the store takes the next keys from there.
    for (const auto& [ent, max] : {std::pair{volume, kBenchVolumes}, {clip, kBenchClips}, {version, kBenchClips},
                                   {resource, kBenchClips * kBenchResourcesPerClip}, {copyTask, kBenchCopyTasks}})
        b.exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_ENT = %2").arg(max).arg(ent));
    b.exec(QStringLiteral("COMMIT"));
    // Gathers the statistics from which SQLite's planner chooses indexes. It runs after the rows
    // are in, so that it sees the real table sizes.
    b.exec(QStringLiteral("ANALYZE"));
}

// Runs of one prepared statement with one text binding; the rows it stepped over.
qint64 benchPrepared(sqlite3* db, const char* sql, const QStringList& values)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    qint64 rows = 0;
    // Compiling the statement is paid once per call and spread over all values. The reset ends
    // each run, so the next value can be bound.
    for (const QString& v : values) {
        kxModelBenchBindText(s, 1, v);
        while (sqlite3_step(s) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("modelbench"));
    const QString path = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    const QString model = KPManagedObjectModel::installedModelFilePaths().last();
    {
        // Saving an empty context creates the file with the model's schema. The block closes this
        // manager before benchGenerate writes behind the store's back; the manager that is
        // measured opens the file only when rows and key table are complete.
        KDModelManager create(path, model);
        create.registerNewManagedObjectContextWithName(QStringLiteral("main"))->save();
    }
    benchGenerate(path);
    KDModelManager manager(path, model);
    KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    // A separate connection to the same file, so both sides read the same rows.
    KXModelBenchDb raw(path);
    bool ok = true;

    // Single lookups by uid, sub-entities included.
    QStringList versionUids, taskUids;
    for (int i = 0; i < kBenchLookups; ++i) {
        // Scatters the lookups over the table instead of walking it in key order: i = 0, 1, 2 give
        // rows 1, 7920 and 15839. 7919 shares no factor with 100,000 or 200,000, so the 10,000
        // rows are all different, and the largest product, about 79 million, fits an int.
        versionUids.append(benchUid("e0", (i * 7919) % kBenchClips + 1));
        taskUids.append(benchUid("a0", (i * 7919) % kBenchCopyTasks + 1));
    }
    // A uid lookup for a base entity also has to find its sub-entities, so the hand-written query
    // lists their numbers too; otherwise it would do less than the model.
    const QString versionEnts = QString::number(raw.entity("Version")) + QLatin1Char(',') + QString::number(raw.entity("VideoVersion"));
    QStringList taskEntList;
    for (const char* e : {"ActivityTask", "CopyTask", "VerifyTask", "ArchiveTask", "RestoreTask", "RelinkTask", "RenderTask"})
        taskEntList.append(QString::number(raw.entity(e)));
    const QByteArray versionSql = QStringLiteral("SELECT Z_PK FROM ZVERSION WHERE ZUID = ? AND Z_ENT IN (%1)").arg(versionEnts).toUtf8();
    const QByteArray taskSql =
        QStringLiteral("SELECT Z_PK FROM ZACTIVITYTASK WHERE ZUID = ? AND Z_ENT IN (%1)").arg(taskEntList.join(QLatin1Char(','))).toUtf8();
    const double rawLookups = korvaneBenchFastest(3, [&] {
        benchPrepared(raw.db, versionSql.constData(), versionUids);
        benchPrepared(raw.db, taskSql.constData(), taskUids);
    });
    int found = 0;
    const double modelLookups = korvaneBenchFastest(3, [&] {
        // Reset in each run, so that the check below compares the count of one run and not the sum
        // of three.
        found = 0;
        for (const QString& uid : versionUids)
            found += XMManagedObjectContext::versionWithUID(context.get(), uid) ? 1 : 0;
        for (const QString& uid : taskUids)
            found += XMManagedObjectContext::activityTaskWithUID(context.get(), uid) ? 1 : 0;
    });
    if (found != 2 * kBenchLookups)
        std::printf("lookups found %d of %d\n", found, 2 * kBenchLookups);
    // The limit is a ratio to SQLite on the same file in the same run, which makes it largely
    // independent of the machine's speed.
    ok &= korvaneBenchGoal("versionWithUID and activityTaskWithUID, 2 x 10000 lookups vs prepared SELECT", modelLookups / rawLookups,
                           "<=", 3.0, "x");

    // Copy tasks by uid prefix.
    const QString prefix = benchUid("a0", 0x123).left(8).toUpper();
    QString high = prefix;
    // Raising the last character gives the exclusive upper end of the range: A0000001 becomes
    // A0000002. The range covers numbers 0x100 to 0x1FF, 256 tasks, of which 26 are multiples of
    // ten and thus verify tasks, so 230 copy tasks remain.
    high.back() = QChar(high.back().unicode() + 1);
    // Compares upper(ZUID) because the stored uids are lower-case and the prefix is upper-case; a
    // plain comparison of ZUID would find none of them.
    const QByteArray rangeSql = QStringLiteral("SELECT Z_PK FROM ZACTIVITYTASK WHERE upper(ZUID) >= '%1' AND upper(ZUID) < '%2' AND Z_ENT = %3")
                                    .arg(prefix, high)
                                    .arg(raw.entity("CopyTask"))
                                    .toUtf8();
    // Both sides take well under a millisecond: the fastest of many runs, so that one run of
    // each escapes the other engineers' load.
    constexpr int kBenchPrefixRuns = 25;
    qint64 rawCount = 0;
    // The bounds are already in the SQL, so the one-element list serves only to run the statement
    // once.
    const double rawPrefix = korvaneBenchFastest(kBenchPrefixRuns, [&] { rawCount = benchPrepared(raw.db, rangeSql.constData(), {QString()}); });
    qsizetype modelCount = 0;
    const double modelPrefix = korvaneBenchFastest(kBenchPrefixRuns, [&] {
        const auto tasks = XMManagedObjectContext::copyTasksWithUIDPrefix(context.get(), prefix);
        modelCount = tasks ? tasks->size() : 0;
    });
    if (modelCount != rawCount)
        std::printf("prefix found %lld, hand query %lld\n", qlonglong(modelCount), qlonglong(rawCount));
    ok &= korvaneBenchGoal("copyTasksWithUIDPrefix, 8 characters, vs hand range over upper(ZUID)", modelPrefix / rawPrefix, "<=", 3.0, "x");
    {
        // Checks the plan of the SQL written here, so it has to be kept in step with the query of
        // copyTasksWithUIDPrefix. The second arm picks uids with a character outside printable
        // ASCII, because SQLite's built-in upper() folds ASCII letters only. Explaining a query
        // does not run it, so the parameters can stay unbound.
        const QByteArray plan = QStringLiteral("EXPLAIN QUERY PLAN SELECT t0.Z_PK FROM ZACTIVITYTASK t0 WHERE t0.Z_ENT IN (%1) AND t0.Z_PK IN "
                                               "(SELECT Z_PK FROM ZACTIVITYTASK WHERE upper(ZUID) >= ? AND upper(ZUID) < ? UNION ALL "
                                               "SELECT Z_PK FROM ZACTIVITYTASK WHERE ZUID GLOB '*[^ -~]*')")
                                    .arg(raw.entity("CopyTask"))
                                    .toUtf8();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw.db, plan.constData(), -1, &s, nullptr);
        bool scan = false, upperIndex = false;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Column 3 of EXPLAIN QUERY PLAN holds the readable description of the step.
            const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
            std::printf("  plan: %s\n", qPrintable(detail));
            // SQLite also writes SCAN when it walks an index from end to end, but then names the
            // INDEX. Only a pass over the table itself counts here.
            scan |= detail.startsWith(QLatin1String("SCAN ZACTIVITYTASK")) && !detail.contains(QLatin1String("INDEX"));
            upperIndex |= detail.contains(QLatin1String("UPPER_INDEX"));
        }
        sqlite3_finalize(s);
        // The conditional applies to the whole condition: the value is 1 if the table is scanned
        // or the index is not used, and only 0 meets the goal.
        ok &= korvaneBenchGoal("copyTasksWithUIDPrefix plan uses the upper(uid) index, table scans", scan || !upperIndex ? 1 : 0, "<=", 0);
    }

    // Volumes by identity: 100,000 lookups over 100 identities.
    QStringList identities;
    // Takes volumes 97, 194 and so on up to 9,700, all within the 10,000 generated, so every
    // identity exists.
    for (int i = 1; i <= 100; ++i)
        identities.append(QStringLiteral("label=CARD%1_created=2024-01-01_size=64000000000_fsType=exfat").arg(i * 97));
    // Fills the cache before the fetch counter is read; without this round the first 100 timed
    // lookups would go to the store and spoil the goal of zero fetches.
    for (const QString& id : identities)
        XMManagedObjectContext::volumeWithUUID(context.get(), id);
    const quint64 fetchesBefore = XMManagedObjectContext::volumeFetchCount();
    const double hits = korvaneBenchFastest(3, [&] {
        for (int i = 0; i < 100000; ++i)
            XMManagedObjectContext::volumeWithUUID(context.get(), identities.at(i % 100));
    });
    const quint64 hitFetches = XMManagedObjectContext::volumeFetchCount() - fetchesBefore;
    // The yardstick for a cache hit: the same identities and volumes in a plain hash, without the
    // context lookup around it.
    QHash<QString, KXVolumeRef> table;
    for (const QString& id : identities)
        table.insert(id, XMManagedObjectContext::volumeWithUUID(context.get(), id));
    // Collects a result from the loop and is printed at the end, so the optimizer cannot drop the
    // loop as having no effect.
    qsizetype sink = 0;
    const double hashHits = korvaneBenchFastest(3, [&] {
        for (int i = 0; i < 100000; ++i)
            sink += table.value(identities.at(i % 100)) ? 1 : 0;
    });
    ok &= korvaneBenchGoal("volumeWithUUID cache hits, store fetches", double(hitFetches), "<=", 0);
    ok &= korvaneBenchGoal("volumeWithUUID cache hits vs QHash lookup", hits / hashHits, "<=", 10.0, "x");
    // Misses: each run of 100 lookups takes about a millisecond, so that the fastest of many
    // runs escapes the other engineers' load. The runs alternate with the hand query's on the
    // same thread, so that both sides meet the same phases of that load.
    KPMutableDictionary* cache = context->objectCacheWithID(QStringLiteral("volumeByUUID"));
    double misses = 1e9, rawMisses = 1e9;
    for (int run = 0; run < kBenchPrefixRuns; ++run) {
        misses = std::min(misses, korvaneBenchFastest(1, [&] {
            for (const QString& id : identities) {
                // Removing the entry forces the next lookup to go to the store. That lookup may
                // fill the cache again, so the entry is removed before each one and not once per
                // run.
                cache->removeObjectForKey(id);
                XMManagedObjectContext::volumeWithUUID(context.get(), id);
            }
        }));
        rawMisses = std::min(rawMisses, korvaneBenchFastest(1, [&] {
            benchPrepared(raw.db, "SELECT Z_PK FROM ZVOLUME WHERE ZDISKUUID = ? LIMIT 1", identities);
        }));
    }
    ok &= korvaneBenchGoal("volumeWithUUID misses vs prepared SELECT on ZDISKUUID", misses / rawMisses, "<=", 3.0, "x");

    // The resource to play: 10,000 owners with three resources each (volumes offline: no file).
    KPFetchRequest owners(QStringLiteral("VideoClip"));
    owners.setFetchLimit(10000);
    QList<KXVideoClipRef> clips = kxCastObjects<KXVideoClip>(context->executeFetchRequest(owners));
    QList<QStringList> paths;
    // Cuts each clip down to its first three resources and notes their paths. The removals stay in
    // the context, as nothing is saved after this point. Building the paths beforehand keeps that
    // work out of the hand loop's time.
    for (const KXVideoClipRef& c : clips) {
        QList<KXVideoResourceRef> resources = c->videoResources();
        while (resources.size() > 3)
            resources.removeLast();
        for (const KXVideoResourceRef& r : c->videoResources())
            if (!resources.contains(r))
                c->removeResourcesObject(r);
        QStringList p;
        for (const KXVideoResourceRef& r : resources)
            p.append(r->absoluteFilePath());
        paths.append(p);
    }
    const quint64 checksBefore = KXVideoResource::existenceCheckCount();
    int chosen = 0;
    // Run once on its own, so that the counter difference read next covers exactly one pass over
    // the clips. The two further runs below then complete the fastest of three.
    const double model1 = korvaneBenchFastest(1, [&] {
        for (const KXVideoClipRef& c : clips)
            chosen += c->primaryOnlineResource() ? 1 : 0;
    });
    const quint64 modelChecks = KXVideoResource::existenceCheckCount() - checksBefore;
    const double modelPrimary = std::min(model1, korvaneBenchFastest(2, [&] {
        for (const KXVideoClipRef& c : clips)
            chosen += c->primaryOnlineResource() ? 1 : 0;
    }));
    quint64 handChecks = 0;
    const double handPrimary = korvaneBenchFastest(3, [&] {
        // Starts again in each run and so ends as the number for one pass: three paths for each of
        // 10,000 owners, 30,000 checks.
        handChecks = 0;
        for (const QStringList& p : paths)
            for (const QString& file : p) {
                struct stat st;
                ++handChecks;
                // lstat does not follow symbolic links, so a link counts as present even if its
                // target is gone. The loop checks all paths of an owner and does not stop at a
                // hit.
                chosen += ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? 1 : 0;
            }
    });
    ok &= korvaneBenchGoal("primaryOnlineResource of 10000 owners vs hand lstat loop", modelPrimary / handPrimary, "<=", 1.5, "x");
    // Both counters are unsigned; converting before the subtraction lets the difference turn
    // negative when the model makes fewer checks, instead of wrapping to a huge number.
    ok &= korvaneBenchGoal("primaryOnlineResource lstat calls beyond the hand loop", double(modelChecks) - double(handChecks), "<=", 0);
    std::printf("(%lld %d)\n", qlonglong(sink), chosen);
    // Lets go of main's reference to the context, which is not the same as context->reset(); the
    // manager itself lives until main returns.
    context.reset();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
