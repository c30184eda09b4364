// The store against hand-written SQLite on the same rows, pragmas and file system, in one run.
// Prints each figure and its ratio to the baseline.

#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "bench/KorvaneBenchGoal.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPPersistentStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <sqlite3.h>

namespace {

// Item, Clip and RawClip form one hierarchy, and the SQL below writes all three into the single
// table ZITEM. Tables and columns are spelled out there by hand, so a renamed or added attribute
// has to be changed in rawInsert and in both SELECTs as well. An item's name is not optional:
// whatever inserts an item must set one before the save.
const char* kModel = R"({"entities": [
 {"name": "Folder", "attributes": [{"name": "uid", "type": 700}, {"name": "name", "type": 700}],
  "relationships": [{"name": "items", "destination": "Item", "inverse": "folder", "toMany": true, "deleteRule": 2}]},
 {"name": "Tag", "attributes": [{"name": "name", "type": 700}],
  "relationships": [{"name": "items", "destination": "Item", "inverse": "tags", "toMany": true}]},
 {"name": "Item", "attributes": [{"name": "uid", "type": 700}, {"name": "creationDate", "type": 900},
   {"name": "name", "type": 700, "optional": false}, {"name": "fileSize", "type": 300}],
  "relationships": [{"name": "folder", "destination": "Folder", "inverse": "items"},
                    {"name": "tags", "destination": "Tag", "inverse": "items", "toMany": true}]},
 {"name": "Clip", "parent": "Item", "attributes": [{"name": "duration", "type": 300}, {"name": "fps", "type": 500}]},
 {"name": "RawClip", "parent": "Clip", "attributes": [{"name": "iso", "type": 200}]}
]})";

// The fetch lines rely on these counts: of 100,000 items 66,666 are a Clip or a RawClip, well
// above the 10,000 that one fetch must return. Each folder gets 1,000 items and each tag 10,000.
constexpr int kObjects = 100000;
constexpr int kFolders = 100;
constexpr int kTags = 10;

// Gives the fastest of the repeats, not their mean. A function that cannot be run twice on the
// same state has to be passed with repeats 1.
double seconds(const std::function<void()>& f, int repeats = 3)
{
    return korvaneBenchFastest(repeats, f);
}

// Cleared by any goal that does not hold: the program then exits 1.
bool gAllHold = true;

// The bound is inclusive and lower is better: 0.8 s against 0.4 s is a ratio of 2.00 and "ok" for
// a bound of 2.0, while 0.9 s gives 2.25 and "OVER". One miss clears gAllHold for good, since
// later results are only combined with it by "and".
void report(const char* what, double store, double baseline, double bound)
{
    const double ratio = store / baseline;
    std::printf("%-58s store %8.3f s  baseline %8.3f s  ratio %5.2f (goal <= %.1f) %s\n", what, store, baseline, ratio,
                bound, ratio <= bound ? "ok" : "OVER");
    gAllHold = gAllHold && ratio <= bound;
}

// Built at the first call and then shared by every coordinator and by the raw SQL, so the entity
// numbers and the join table read from it in rawInsert are those of the schema the store created.
KPManagedObjectModelRef model()
{
    static KPManagedObjectModelRef m = KPManagedObjectModel::modelWithJSON(kModel);
    return m;
}

// Opens the store at the path, creating it when there is none. A failure aborts the program, so
// callers use the result without a check.
KPPersistentStoreCoordinatorRef openStore(const QString& path)
{
    auto c = std::make_shared<KPPersistentStoreCoordinator>(model());
    KPError error;
    if (!c->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}, &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error.localizedDescription()));
        std::abort();
    }
    return c;
}

// The journal goes with the database: SQLite would otherwise take a leftover one for the
// unfinished transaction of the new file under the same name. A file that does not exist is simply
// passed over.
void removeStore(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Cycles Item, Clip, RawClip. The tests on i % 3 in insertItem and rawInsert repeat this mapping
// to choose the attributes, so the three places have to change together.
const char* entityOf(int i)
{
    return i % 3 == 0 ? "Item" : (i % 3 == 1 ? "Clip" : "RawClip");
}

// Fills both vectors, which insertItem indexes by remainder, so this has to run before it. The
// objects belong to the context given here; a second context needs its own set, as in bigSave.
void insertFoldersAndTags(KPManagedObjectContext& c, std::vector<KPManagedObjectRef>& folders,
                          std::vector<KPManagedObjectRef>& tags)
{
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(c.insertNewObjectForEntityForName(QStringLiteral("Folder")));
        folders.back()->setValueForKey(QStringLiteral("folder %1").arg(i), QStringLiteral("name"));
    }
    for (int i = 0; i < kTags; ++i) {
        tags.push_back(c.insertNewObjectForEntityForName(QStringLiteral("Tag")));
        tags.back()->setValueForKey(QStringLiteral("tag %1").arg(i), QStringLiteral("name"));
    }
}

// The i-th item: attributes of its entity, a folder and a tag.
void insertItem(KPManagedObjectContext& c, int i, const QDateTime& now, const std::vector<KPManagedObjectRef>& folders,
                const std::vector<KPManagedObjectRef>& tags)
{
    auto o = c.insertNewObjectForEntityForName(QString::fromLatin1(entityOf(i)));
    o->setValueForKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("uid"));
    o->setValueForKey(now, QStringLiteral("creationDate"));
    o->setValueForKey(QStringLiteral("A%1C001").arg(i), QStringLiteral("name"));
    o->setValueForKey(qlonglong(i) * 1000, QStringLiteral("fileSize"));
    // Duration and fps exist from Clip downwards, and iso only on RawClip. Item 1234, for example,
    // is a Clip (remainder 1) and gets duration 1234 and fps but no iso; it goes to folder 34 and
    // tag 4.
    if (i % 3 != 0) {
        o->setValueForKey(qlonglong(i % 5000), QStringLiteral("duration"));
        o->setValueForKey(23.976, QStringLiteral("fps"));
    }
    if (i % 3 == 2)
        o->setValueForKey(800, QStringLiteral("iso"));
    o->setObjectForKey(folders[size_t(i % kFolders)], QStringLiteral("folder"));
    o->addObjectForKey(tags[size_t(i % kTags)], QStringLiteral("tags"));
}

// Insert through the store: objects, attributes, relationships (inverses kept), one save
// with validation and observation.
void storeInsert(const QString& path)
{
    // Starting from no file lets the timing repeat this function: each run inserts into an empty
    // store instead of adding to the last one.
    removeStore(path);
    auto coordinator = openStore(path);
    KPManagedObjectContext c;
    c.setPersistentStoreCoordinator(coordinator);
    std::vector<KPManagedObjectRef> folders, tags;
    insertFoldersAndTags(c, folders, tags);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kObjects; ++i)
        insertItem(c, i, now, folders, tags);
    KPError error;
    if (!c.save(&error)) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error.localizedDescription()));
        std::abort();
    }
}

sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return db;
}

// The same rows with prepared INSERTs in one transaction, into the same (empty) schema.
void rawInsert(const QString& path, int objects)
{
    removeStore(path);
    // The coordinator returned is a temporary, so this reference to it is gone before the raw
    // connection opens the file.
    openStore(path); // creates the schema
    sqlite3* db = openRaw(path);
    // Takes the write lock at once and puts all rows in one transaction; without it every INSERT
    // would commit and sync by itself, and the baseline would be far too slow to compare with one
    // save.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const auto* m = model().get();
    const int folderEnt = m->entityNamed(QStringLiteral("Folder"))->entityNumber();
    const int tagEnt = m->entityNamed(QStringLiteral("Tag"))->entityNumber();
    // The model decides the name of the join table and which side of the relationship is its
    // source, so both are asked for instead of being written into the SQL.
    const QString joinTable = m->entityNamed(QStringLiteral("Item"))->relationshipNamed(QStringLiteral("tags"))->joinTable();
    const bool reversed = m->entityNamed(QStringLiteral("Item"))->relationshipNamed(QStringLiteral("tags"))->joinReversed();
    sqlite3_stmt *folder, *tag, *item, *join;
    sqlite3_prepare_v2(db, "INSERT INTO ZFOLDER (Z_PK, Z_ENT, Z_OPT, ZNAME) VALUES (?, ?, 1, ?)", -1, &folder, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO ZTAG (Z_PK, Z_ENT, Z_OPT, ZNAME) VALUES (?, ?, 1, ?)", -1, &tag, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZITEM (Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, ZFILESIZE, ZFOLDER, ZDURATION, ZFPS, ZISO) "
                       "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &item, nullptr);
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 (Z_SOURCE, Z_SOURCE_ENT, Z_DEST, Z_DEST_ENT, Z_POSITION) VALUES (?, ?, ?, ?, 0)")
                               .arg(joinTable).toUtf8().constData(), -1, &join, nullptr);
    for (int i = 0; i < kFolders; ++i) {
        const QByteArray name = QStringLiteral("folder %1").arg(i).toUtf8();
        sqlite3_bind_int64(folder, 1, i + 1);
        sqlite3_bind_int(folder, 2, folderEnt);
        // SQLITE_TRANSIENT makes SQLite copy the text. A binding survives sqlite3_reset, whereas
        // name is destroyed at the end of each iteration.
        sqlite3_bind_text(folder, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(folder);
        sqlite3_reset(folder);
    }
    for (int i = 0; i < kTags; ++i) {
        const QByteArray name = QStringLiteral("tag %1").arg(i).toUtf8();
        sqlite3_bind_int64(tag, 1, i + 1);
        sqlite3_bind_int(tag, 2, tagEnt);
        sqlite3_bind_text(tag, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(tag);
        sqlite3_reset(tag);
    }
    // The date column counts seconds from an origin 978307200000 ms after the Unix epoch: a clock
    // at 978307201500 ms is stored as 1.5. The raw fetch in main turns it back with the same
    // constant.
    const double now = double(QDateTime::currentMSecsSinceEpoch() - 978307200000LL) / 1000.0;
    for (int i = 0; i < objects; ++i) {
        const int ent = m->entityNamed(QString::fromLatin1(entityOf(i)))->entityNumber();
        const QByteArray uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        const QByteArray name = QStringLiteral("A%1C001").arg(i).toUtf8();
        sqlite3_bind_int64(item, 1, i + 1);
        sqlite3_bind_int(item, 2, ent);
        sqlite3_bind_text(item, 3, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(item, 4, now);
        sqlite3_bind_text(item, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(item, 6, qlonglong(i) * 1000);
        sqlite3_bind_int64(item, 7, i % kFolders + 1);
        if (i % 3 != 0) {
            sqlite3_bind_int64(item, 8, i % 5000);
            sqlite3_bind_double(item, 9, 23.976);
        }
        if (i % 3 == 2)
            sqlite3_bind_int(item, 10, 800);
        sqlite3_step(item);
        sqlite3_reset(item);
        // sqlite3_reset keeps the bindings. Without this call the Item at i = 3 would inherit
        // duration, fps and iso 800 from the RawClip at i = 2, where it should have NULL.
        sqlite3_clear_bindings(item);
        // Item keys and tag keys both start at 1. For i = 12 the item is 13 and the tag 3, so the
        // row is (13, 3), or (3, 13) when the join is reversed; the entity numbers bound below
        // swap sides in the same way.
        const qint64 a = reversed ? i % kTags + 1 : i + 1, b = reversed ? i + 1 : i % kTags + 1;
        sqlite3_bind_int64(join, 1, a);
        sqlite3_bind_int(join, 2, reversed ? tagEnt : ent);
        sqlite3_bind_int64(join, 3, b);
        sqlite3_bind_int(join, 4, reversed ? ent : tagEnt);
        sqlite3_step(join);
        sqlite3_reset(join);
    }
    // The item keys 1 to objects were given out by hand, so the counter in Item's row is moved up
    // to the highest of them.
    sqlite3_exec(db, QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_ENT = %2")
                         .arg(objects).arg(m->entityNamed(QStringLiteral("Item"))->entityNumber()).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Statements must be finalized first: sqlite3_close refuses to close a connection that still
    // has one.
    for (sqlite3_stmt* s : {folder, tag, item, join})
        sqlite3_finalize(s);
    sqlite3_close(db);
}

const QStringList kColumns{QStringLiteral("ZUID"), QStringLiteral("ZCREATIONDATE"), QStringLiteral("ZNAME"),
                           QStringLiteral("ZFILESIZE"), QStringLiteral("ZFOLDER"), QStringLiteral("ZDURATION"),
                           QStringLiteral("ZFPS"), QStringLiteral("ZISO")};

// Follows the type of the stored value, not that of the column, as SQLite may keep a different
// type in each row. NULL, and a blob too, gives an invalid QVariant.
QVariant column(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
    default:
        return {};
    }
}

// Resident and peak resident memory in bytes (/proc/self/status); the peak is reset by
// writing "5" to /proc/self/clear_refs.
qint64 procStatusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The field must include its colon. From "VmRSS:   2048 kB" the prefix is cut, the rest
    // trimmed and its first word taken: 2048 * 1024 = 2,097,152 bytes. An unreadable file or a
    // missing field gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

void resetPeakMemory()
{
    // Where this file cannot be opened the peak is left alone, and VmHWM then still covers the
    // whole life of the process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// 10,000 inserts into one folder's to-many of `members` members, in 100 rounds that each first
// merge another context's save of one more item of that folder, as a main thread that inserts
// merges its workers' saves. The saves are made beforehand; the rounds are timed, `windows`
// times over (the to-many growing by 10,100 members each time), and the fastest counts, so that
// one window escapes the other engineers' load. `beforeWindow` runs before each window.
double toManyInserts(const QString& path, int members, int windows, const std::function<void()>& beforeWindow = {})
{
    removeStore(path);
    auto coordinator = openStore(path);
    KPManagedObjectContext main;
    main.setPersistentStoreCoordinator(coordinator);
    auto folder = main.insertNewObjectForEntityForName(QStringLiteral("Folder"));
    // The name is set because the model requires it for a save. Only the item's to-one side is
    // set; the folder's to-many grows through the inverse, and that is the work being timed.
    auto insertInto = [](KPManagedObjectContext& c, const KPManagedObjectRef& target, int i) {
        auto o = c.insertNewObjectForEntityForName(QStringLiteral("Item"));
        o->setValueForKey(QStringLiteral("A%1C001").arg(i), QStringLiteral("name"));
        o->setObjectForKey(target, QStringLiteral("folder"));
    };
    for (int i = 0; i < members; ++i)
        insertInto(main, folder, i);
    auto save = [](KPManagedObjectContext& c) {
        KPError error;
        if (!c.save(&error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error.localizedDescription()));
            std::abort();
        }
    };
    // The folder has to be in the store before the worker can find it there by its object ID.
    save(main);
    constexpr int kRounds = 100;
    constexpr int kInsertsPerRound = 100;
    std::vector<KPNotification> saves;
    {
        KPManagedObjectContext worker;
        worker.setPersistentStoreCoordinator(coordinator);
        const KPManagedObjectRef workerFolder = worker.existingObjectWithID(folder->objectID());
        // Observes the worker alone, so saves of the main context are not recorded. The
        // notifications are kept in the order of the saves, which the timed rounds use as their
        // index.
        KPNotificationObservation catcher(KPManagedObjectContextDidSaveNotification, &worker,
                                          [&](const KPNotification& n) { saves.push_back(n); });
        for (int round = 0; round < windows * kRounds; ++round) {
            // For 10,000 members and one window the names are numbered 0 to 9,999 for the first
            // members, 10,000 to 10,099 for the worker and from 20,000 for the timed inserts, so
            // they do not repeat.
            insertInto(worker, workerFolder, members + round);
            save(worker);
        }
    }
    double fastest = 1e9;
    for (int window = 0; window < windows; ++window) {
        // Runs outside the timed part, so whatever the caller does here adds nothing to the
        // window's figure.
        if (beforeWindow)
            beforeWindow();
        // Timed with a single repeat: each window merges its own 100 saves (window 2 takes 200 to
        // 299), and a second pass would merge the same ones again.
        fastest = std::min(fastest, seconds([&] {
            for (int round = window * kRounds; round < (window + 1) * kRounds; ++round) {
                main.mergeChangesFromContextDidSaveNotification(saves[size_t(round)]);
                for (int i = 0; i < kInsertsPerRound; ++i)
                    insertInto(main, folder, 2 * members + round * kInsertsPerRound + i);
            }
        }, 1));
    }
    // Every round must add one merged item and 100 inserted ones. For 1,000,000 members and six
    // windows that is 1,000,000 + 600 * 101 = 1,060,600; any other size means that a merge or an
    // inverse was lost, and the time would be worthless.
    if (folder->objectsForKey(QStringLiteral("items")).size() != members + windows * kRounds * (1 + kInsertsPerRound))
        std::abort();
    return fastest;
}

// Filled by bigSave. When only the inserts are asked for, everything from save downwards keeps its
// zero.
struct BigSaveFigures
{
    double firstBatch = 0;  // inserting 10,000 objects into a context of 10,000
    double lastBatch = 0;   // inserting the last 10,000 (a context of 1,000,000)
    double save = 0;
    qint64 before = 0;      // resident bytes with every object built, before the save
    qint64 peak = 0;        // peak resident bytes during the save
    double longestFetch = 0; // longest fetch of a concurrent thread during the save
    int fetches = 0;         // fetches of that thread during the save
    int spilledPages = 0;    // pages SQLite wrote out of its cache before the save's COMMIT
};

// One save of many objects (three entities, indexes, relationships), with a thread fetching
// through the same coordinator while it runs.
BigSaveFigures bigSave(const QString& path, int objects, bool insertOnly = false)
{
    BigSaveFigures f;
    removeStore(path);
    auto coordinator = openStore(path);
    KPManagedObjectContext c;
    c.setPersistentStoreCoordinator(coordinator);
    std::vector<KPManagedObjectRef> folders, tags;
    insertFoldersAndTags(c, folders, tags);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto insertRange = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            insertItem(c, i, now, folders, tags);
    };
    const int batch = 10000;
    // Everything but the last batch goes in untimed: for 1,000,000 objects that is 0 to 989,999.
    // The count must therefore be at least one batch, 10,000.
    insertRange(0, objects - batch);
    {
        // The baseline: the same inserts into a context of 10,000, timed in the same state of the
        // process (memory taken fresh from the system, as the big context's last inserts do), so
        // that the ratio shows only what grows with the context.
        KPManagedObjectContext small;
        small.setPersistentStoreCoordinator(coordinator);
        std::vector<KPManagedObjectRef> smallFolders, smallTags;
        insertFoldersAndTags(small, smallFolders, smallTags);
        f.firstBatch = seconds([&] {
            for (int i = 0; i < batch; ++i)
                insertItem(small, i, now, smallFolders, smallTags);
        }, 1);
        // Timed while the small context is still alive and directly after its inserts. The small
        // context is then dropped without a save, so none of its objects reach the store.
        f.lastBatch = seconds([&] { insertRange(objects - batch, objects); }, 1);
    }
    if (insertOnly)
        return f;

    // Two flags with separate jobs: saving keeps the thread's loop going, and started makes its
    // fetches count, so that those made while the thread warms up stay out of the figures.
    std::atomic<bool> saving{true};
    std::atomic<bool> started{false};
    std::thread fetcher([&] {
        // The thread has a context of its own and shares only the coordinator, where its fetches
        // meet the save.
        KPManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        KPFetchRequest r(QStringLiteral("Folder"));
        r.setFetchLimit(1);
        while (saving.load()) {
            const auto start = std::chrono::steady_clock::now();
            reader.executeFetchRequest(r);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Tested after the fetch, so one that was already under way when the save began is
            // counted as well. Until the join only this thread touches longestFetch and fetches,
            // so they need no lock.
            if (started.load()) {
                f.longestFetch = std::max(f.longestFetch, took);
                ++f.fetches;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The order matters: the resident size is read with all objects built, then the peak is reset,
    // and only then does the save start. A peak that was not reset could date from the inserts.
    f.before = procStatusBytes("VmRSS:");
    resetPeakMemory();
    started = true;
    f.save = seconds([&] {
        KPError error;
        if (!c.save(&error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error.localizedDescription()));
            std::abort();
        }
    }, 1);
    f.peak = procStatusBytes("VmHWM:");
    // Ends the thread's loop; after the join its figures can be read from this thread.
    saving = false;
    fetcher.join();
    // A spill takes SQLite's exclusive lock for the rest of the transaction: fetches would wait.
    int current = 0, highest = 0;
    // The counter belongs to the store's own connection, whose one large write is this save. The
    // last argument, 0, leaves the counter as it is.
    sqlite3_db_status(coordinator->persistentStore()->database(), SQLITE_DBSTATUS_CACHE_SPILL, &current, &highest, 0);
    f.spilledPages = current;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each result as it comes even when the output goes to a file or pipe,
    // and keeps the finished lines if a later check aborts.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "KPStoreBench bigsave [N [insert-only]]" runs the 1,000,000-object save alone (or only
    // its inserts into the context); "KPStoreBench insert" profiles the store's insert alone;
    // "KPStoreBench open" runs the open line alone.
    if (argc > 1 && std::string(argv[1]) == "bigsave") {
        const QString path = KPFolders::makeTemporaryFolder(QStringLiteral("storebench")) + QStringLiteral("/big.kxdb");
        // Any third argument, whatever its text, limits the run to the inserts; the figures of the
        // save are then printed as zeros.
        const BigSaveFigures f = bigSave(path, argc > 2 ? std::atoi(argv[2]) : 1000000, argc > 3);
        std::printf("insert first %.3f s last %.3f s save %.3f s before %lld peak %lld longest fetch %.3f s of %d, %d pages "
                    "spilled\n",
                    f.firstBatch, f.lastBatch, f.save, f.before, f.peak, f.longestFetch, f.fetches, f.spilledPages);
        removeStore(path);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "insert") {
        const QString path = KPFolders::makeTemporaryFolder(QStringLiteral("storebench")) + QStringLiteral("/store.kxdb");
        std::printf("store insert %.3f s\n", seconds([&] { storeInsert(path); }, 1));
        return 0;
    }
    // Opening a 1,000,000-row store against a 1,000-row store (the last line, alone with "open").
    auto openLine = [](const QString& folder) {
        const QString bigPath = folder + QStringLiteral("/big.kxdb");
        const QString smallPath = folder + QStringLiteral("/small.kxdb");
        rawInsert(bigPath, 1000000);
        rawInsert(smallPath, 1000);
        // A single open is short, so each sample makes 20. The coordinator is released at the end
        // of each iteration, so the next one opens the file again.
        auto openOnce = [&](const QString& path) {
            for (int i = 0; i < 20; ++i) {
                auto c = openStore(path);
                benchmark::DoNotOptimize(c);
            }
        };
        // Divides the big store's time by the small one's: the goal is that opening hardly depends
        // on the number of rows, so 1,000 times as many may cost at most half as much again.
        const double openBig = seconds([&] { openOnce(bigPath); }, 5);
        const double openSmall = seconds([&] { openOnce(smallPath); }, 5);
        report("open a 1,000,000-row store (vs a 1,000-row store, x20)", openBig, openSmall, 1.5);
        QDir(folder).removeRecursively();
    };
    if (argc > 1 && std::string(argv[1]) == "open") {
        openLine(KPFolders::makeTemporaryFolder(QStringLiteral("storebench")));
        return gAllHold ? 0 : 1;
    }
    // The to-many line (alone with "tomany [N]", N members in place of 1,000,000 for trials).
    auto toManyLine = [&](const QString& folder) {
        const QString path = folder + QStringLiteral("/tomany.kxdb");
        const QString smallPath = folder + QStringLiteral("/tomany-small.kxdb");
        // Testing argc first keeps argv[1] from being read when the program runs without
        // arguments. "tomany" without a number also gets the full 1,000,000.
        const bool alone = argc > 2 && std::string(argv[1]) == "tomany";
        // Six windows over the large to-many, each after a run over a small one made anew (so
        // that it stays at 10,000) beside it: both take their memory from a heap in the same
        // state (the small context just freed), rather than the small ones reusing what the
        // large context left behind while the large one grows the heap. A window lasts some
        // 20 ms, so that on a loaded machine a few of them lose their core for part of it: six
        // of each leave a fastest that did not.
        double small = 1e9;
        const double large = toManyInserts(path, alone ? std::atoi(argv[2]) : 1000000, 6, [&] {
            // The callback runs before each of the six large windows, so small ends as the fastest
            // of six runs that alternate with them.
            small = std::min(small, toManyInserts(smallPath, 10000, 1));
        });
        report("10,000 inserts into a to-many of 1,000,000 after 100 merges (vs 10,000)", large, small, 1.5);
        removeStore(path);
        removeStore(smallPath);
    };
    if (argc > 1 && std::string(argv[1]) == "tomany") {
        toManyLine(KPFolders::makeTemporaryFolder(QStringLiteral("storebench")));
        return gAllHold ? 0 : 1;
    }
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("storebench"));
    const QString storePath = folder + QStringLiteral("/store.kxdb");
    const QString rawPath = folder + QStringLiteral("/raw.kxdb");

    const double insertStore = seconds([&] { storeInsert(storePath); }, 2);
    // Both files stay on disk after their last run, since the fetch lines below read them.
    const double insertRaw = seconds([&] { rawInsert(rawPath, kObjects); }, 2);
    report("insert 100,000 objects (3-entity hierarchy, joins, indexes)", insertStore, insertRaw, 3.0);

    // One fetch of 10,000 objects, every attribute read.
    auto coordinator = openStore(storePath);
    // Each run makes a new context, so no run finds its objects already registered by the one
    // before. The open coordinator is shared, which keeps the cost of opening out of the figure.
    const double fetchStore = seconds([&] {
        KPManagedObjectContext c;
        c.setPersistentStoreCoordinator(coordinator);
        KPFetchRequest r(QStringLiteral("Clip"));
        r.setFetchLimit(10000);
        const auto objects = c.executeFetchRequest(r);
        for (const auto& o : objects)
            for (const KPAttributeDescription* a : o->entity()->attributes())
                benchmark::DoNotOptimize(o->valueForKey(a->name()));
        if (objects.size() != 10000)
            std::abort();
    });
    sqlite3* db = openRaw(rawPath);
    const double fetchRaw = seconds([&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, ZFILESIZE, ZFOLDER, ZDURATION, ZFPS, ZISO "
                           "FROM ZITEM WHERE Z_ENT IN (?, ?) ORDER BY Z_PK LIMIT 10000",
                           -1, &s, nullptr);
        // A fetch of Clip also returns its subentity RawClip, so the raw query has to ask for both
        // entity numbers to read the same kind of rows.
        sqlite3_bind_int(s, 1, model()->entityNamed(QStringLiteral("Clip"))->entityNumber());
        sqlite3_bind_int(s, 2, model()->entityNamed(QStringLiteral("RawClip"))->entityNumber());
        std::vector<std::vector<QVariant>> rows;
        rows.reserve(10000);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<QVariant> row(11);
            for (int i = 0; i < 11; ++i)
                row[size_t(i)] = column(s, i);
            // Index 4 is ZCREATIONDATE in the SELECT. The stored 1.5 becomes 978307201500 ms, so
            // the baseline builds a QDateTime for each row and not just a number.
            row[4] = QDateTime::fromMSecsSinceEpoch(qint64(row[4].toDouble() * 1000) + 978307200000LL);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(rows);
    });
    report("one fetch of 10,000 objects, every attribute read", fetchStore, fetchRaw, 2.0);

    // 10,000 single-object fetches by uid.
    auto uidsOf = [](sqlite3* from) {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(from, "SELECT ZUID FROM ZITEM ORDER BY Z_PK LIMIT 10000", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return out;
    };
    // The uids are random and differ between the two files, so each side needs the list read from
    // its own file.
    const QStringList rawUids = uidsOf(db);
    sqlite3* storeDB = openRaw(storePath);
    const QStringList uids = uidsOf(storeDB);
    sqlite3_close(storeDB);
    const double byUidStore = seconds([&] {
        // One context serves all 10,000 fetches of a run. Every uid comes from this store, so a
        // result other than one object stops the program.
        KPManagedObjectContext c;
        c.setPersistentStoreCoordinator(coordinator);
        for (const QString& uid : uids) {
            KPFetchRequest r(QStringLiteral("Item"));
            r.setPredicate(KPStorePredicate::comparison(QStringLiteral("uid"), KPComparisonOperator::EqualTo, uid));
            r.setFetchLimit(1);
            if (c.executeFetchRequest(r).size() != 1)
                std::abort();
        }
    });
    const double byUidRaw = seconds([&] {
        sqlite3_stmt* s = nullptr;
        // Prepared once and reused for every uid, so the baseline pays for parsing the SQL a
        // single time.
        sqlite3_prepare_v2(db,
                           "SELECT Z_PK, Z_ENT, Z_OPT, ZUID, ZCREATIONDATE, ZNAME, ZFILESIZE, ZFOLDER, ZDURATION, ZFPS, ZISO "
                           "FROM ZITEM WHERE ZUID = ? LIMIT 1",
                           -1, &s, nullptr);
        for (const QString& uid : rawUids) {
            const QByteArray u = uid.toUtf8();
            sqlite3_bind_text(s, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            std::vector<QVariant> row;
            if (sqlite3_step(s) == SQLITE_ROW)
                for (int i = 0; i < 11; ++i)
                    row.push_back(column(s, i));
            // Needed before the next round: SQLite rejects a bind on a statement that has been
            // stepped and not reset.
            sqlite3_reset(s);
            benchmark::DoNotOptimize(row);
        }
        sqlite3_finalize(s);
    });
    report("10,000 single-object fetches by uid", byUidStore, byUidRaw, 3.0);
    sqlite3_close(db);
    coordinator.reset();

    // One save of 1,000,000 objects ($KPSTOREBENCH_BIG_OBJECTS sets another count for trials;
    // the goals are stated for 1,000,000).
    {
        // An unset, non-numeric or negative variable gives 1,000,000, and 5,000 is raised to
        // 20,000. That minimum leaves 10,000 objects in the context before bigSave times its last
        // batch of 10,000.
        const int big = std::max(20000, qEnvironmentVariableIntValue("KPSTOREBENCH_BIG_OBJECTS") > 0
                                            ? qEnvironmentVariableIntValue("KPSTOREBENCH_BIG_OBJECTS")
                                            : 1000000);
        const QString count = QLocale(QLocale::English).toString(big);
        auto label = [&](const char* format) { return QString::fromLatin1(format).arg(count).toStdString(); };
        const QString savePath = folder + QStringLiteral("/bigsave.kxdb");
        const QString rawSavePath = folder + QStringLiteral("/bigraw.kxdb");
        const BigSaveFigures f = bigSave(savePath, big);
        const double raw = seconds([&] { rawInsert(rawSavePath, big); }, 1);
        // The string that label returns lives until the end of the full statement, so its c_str()
        // stays valid during the call.
        report(label("one save of %1 objects (vs prepared INSERTs)").c_str(), f.save, raw, 4.0);
        // A rise of 512,000,000 bytes over 1,000,000 objects is 512 bytes each and passes. A peak
        // below the starting size counts as 0 and not as a negative figure.
        const double perObject = double(std::max<qint64>(0, f.peak - f.before)) / big;
        std::printf("%-58s %8.0f bytes per object (goal <= 1024) %s\n", "peak memory of that save above the objects' values",
                    perObject, perObject <= 1024 ? "ok" : "OVER");
        gAllHold = gAllHold && perObject <= 1024;
        report(label("insert 10,000 objects into a context of %1 (vs 10,000)").c_str(), f.lastBatch, f.firstBatch, 1.5);
        // The lock is held while the save's SQL runs, never while objects are prepared or settled.
        std::printf("%-58s %8.3f s  of the save's %8.3f s (goal: below half the save) %s\n",
                    "longest wait of a concurrent fetch during that save", f.longestFetch, f.save,
                    f.longestFetch < 0.5 * f.save ? "ok" : "OVER");
        // This goal and the memory goal are not ratios against a baseline, so they skip report()
        // and have to clear the flag themselves. A save of 8 s allows a fetch of just under 4 s.
        gAllHold = gAllHold && f.longestFetch < 0.5 * f.save;
        // Printed as an explanation of a long wait; spilled pages alone do not fail the run.
        if (f.spilledPages > 0)
            std::printf("%-58s %8d pages spilled before COMMIT (fetches waited for them)\n", "", f.spilledPages);
        removeStore(savePath);
        removeStore(rawSavePath);
    }

    toManyLine(folder);
    // Has to come last, because openLine removes the whole folder, with the files of the earlier
    // lines in it.
    openLine(folder);
    return gAllHold ? 0 : 1;
}
