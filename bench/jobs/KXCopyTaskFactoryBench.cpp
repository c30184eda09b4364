// Resolving naming patterns for 10,000 copy items against a hand-written resolver that
// substitutes the same values, read through the same accessors, into a pre-split pattern; and
// the copy task factory for 10,000 files and three destinations, save included, against
// hand-written prepared INSERTs of the same tasks, paths and join rows into the library as it was.
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchRows.h"
#include "extensions/strings/KUStringPathHelper.h"
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/registration/KXCopyTaskFactory.h"
#include "model/KXCopyJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPathString.h"
#include "platform/store/KPPersistentStore.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardDateFormat.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// The counts depend on each other. 8,000 + 1,000 + 1,000 make up the 10,000 items, and 8,000 clips
// in folders of 8 make 1,000 folders, one for each sidecar and each residual. With more sidecars
// than folders, the constructor would index past the end of its clips.
constexpr int kCopyBenchItems = 10000;
constexpr int kCopyBenchClips = 8000;
constexpr int kCopyBenchSidecars = 1000;
constexpr int kCopyBenchResiduals = 1000;
constexpr int kCopyBenchClipsPerFolder = 8;

// Both patterns are written out a second time as pieces in copyBenchResolution. A change here
// needs the same change there, or the two sides no longer resolve the same text.
const QString kCopyBenchDefaultPattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/");
const QString kCopyBenchSixTokenPattern = QStringLiteral(
    "$scene$_$fileName$/$pathComponents%includingLast2%$/$reelNameCharacters%usingFirst4%$/$currentDate%rfc%$/"
    "$destinationFolderName$");

// The library that both measurements work on. resources and versions are filled in step, so the
// same index in each belongs to the same owner: clips at 0 to 7,999, then sidecars up to 8,999,
// then residuals up to 9,999. copyBenchResolution relies on the clips coming first.
struct CopyBenchLibrary
{
    KXLibraryFixture library;
    KXVolumeRef card;
    std::vector<KXVideoResourceRef> resources;
    std::vector<KXVersionRef> versions;
    std::vector<KXDestinationPathRef> destinations;
    KXGeneralCopyOptionsBlobRef blob;
    KXCopyJobRef job;

    // Puts each file on the one card volume, so card has to be set before the first call.
    // Appending to resources here and to versions in addVersion keeps the two lists parallel,
    // provided that the two are called in pairs for each owner.
    KXVideoResourceRef addResource(const KXResourceOwnerRef& owner, const QString& path)
    {
        auto r = library.insert<KXVideoResource>("VideoResource");
        r->setVolume(card);
        r->setRelativePath(path);
        r->setRelativeScanPath("/");
        r->setResourceType(1);
        r->setFileSize(1000);
        r->setOwner(owner);
        resources.push_back(r);
        return r;
    }
    void addVersion(const KXResourceOwnerRef& owner, const QString& entity)
    {
        // The entity is chosen by name, "VideoVersion" for clips and "Version" for the others, and
        // the new object is then held through the common type KXVersion.
        auto v = std::dynamic_pointer_cast<KXVersion>(library.context->insertNewObjectForEntityForName(entity));
        v->setOwner(owner);
        versions.push_back(v);
    }

    // 8,000 clips in folders of eight, 1,000 sidecars each shared by a folder's clips, and one
    // residual in each folder.
    CopyBenchLibrary()
    {
        // The whole fill is one transaction. Its end saves the rows, and the database file has to
        // hold them before copyBenchFactory copies that file.
        auto transaction = library.context->beginTransactionWithName("fill");
        card = library.insert<KXVolume>("Volume");
        card->setLabel("CARD");
        card->setMountPath("/media/CARD");
        std::vector<KXVideoClipRef> clips;
        for (int i = 0; i < kCopyBenchClips; ++i) {
            const int folder = i / kCopyBenchClipsPerFolder;
            auto clip = library.insert<KXVideoClip>("VideoClip");
            // Clip 17 falls in folder 17 / 8 = 2 and is named A002C0017, with its file at
            // /DCIM/F2/A002C0017.mov. The padding fits the largest values, folder 999 and clip
            // 7999.
            const QString name = QStringLiteral("A%1C%2").arg(folder, 3, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0'));
            clip->setName(name);
            // Scenes repeat every 50 folders, so the clips of folders 2 and 52 both have scene 2.
            clip->setScene(QString::number(folder % 50));
            clip->setImportPluginIdentifier("com.korvane.importPlugin.bench");
            addResource(clip, QStringLiteral("/DCIM/F%1/%2.mov").arg(folder).arg(name));
            addVersion(clip, "VideoVersion");
            clips.push_back(clip);
        }
        for (int s = 0; s < kCopyBenchSidecars; ++s) {
            auto sidecar = library.insert<KXSidecar>("Sidecar");
            sidecar->setName(QStringLiteral("meta%1.xml").arg(s));
            sidecar->setReferenceMultipleClips(true);
            QList<KXVideoClipRef> shared;
            // Sidecar 2 takes clips 16 to 23, which are exactly the clips of folder F2, where its
            // own file meta2.xml is placed.
            for (int k = 0; k < kCopyBenchClipsPerFolder; ++k)
                shared.append(clips[size_t(s * kCopyBenchClipsPerFolder + k)]);
            sidecar->setVideoClips(shared);
            addResource(sidecar, QStringLiteral("/DCIM/F%1/meta%1.xml").arg(s));
            addVersion(sidecar, "Version");
        }
        for (int r = 0; r < kCopyBenchResiduals; ++r) {
            auto residual = library.insert<KXResidual>("Residual");
            residual->setName(QStringLiteral("notes%1.txt").arg(r));
            // The single arg fills both places of %1, so residual 2 is /DCIM/F2/notes2.txt, beside
            // clips 16 to 23.
            addResource(residual, QStringLiteral("/DCIM/F%1/notes%1.txt").arg(r));
            addVersion(residual, "Version");
        }
        // One destination is made from each pattern, so the factory has three paths to resolve per
        // file. All three name the card's own volume, and their relative paths are stored with the
        // tokens still unresolved.
        const QString patterns[] = {QStringLiteral("Shoot/") + kCopyBenchDefaultPattern,
                                    QStringLiteral("Day$scene$/$fileName$"),
                                    QStringLiteral("$reelNameCharacters%usingFirst4%$/$fileName$")};
        for (const QString& pattern : patterns) {
            auto d = library.insert<KXDestinationPath>("DestinationPath");
            d->setVolumeInfo(card);
            d->setRelativePath(pattern);
            destinations.push_back(d);
        }
        // The options blob and the job are made inside the transaction too, so they belong to the
        // library's starting state and not to the rows counted as the factory's work.
        blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(KXGeneralCopyOptions(), library.context.get());
        job = library.insert<KXCopyJob>("CopyJob");
        library.context->endTransaction(transaction); // saves
    }
};

// The hand-written resolver of a pattern: literal pieces and key paths, the values read through
// key-value coding and substituted with the same formatting.
struct CopyBenchPiece
{
    // What text holds depends on the kind: the output itself for Literal and Marker, a key path
    // for Plain, PathLast and First, and the date format for Date. count is read for PathLast and
    // First alone, as a number of path components or of characters.
    enum Kind { Literal, Plain, Marker, PathLast, First, Date } kind;
    QString text;
    quint64 count = 0;
};

// Appends the pieces in order without parsing anything. The date is passed in, so that this side
// and the parser format the same moment.
QString copyBenchHandResolve(const std::vector<CopyBenchPiece>& pieces, const QVariant& item, const QDateTime& date)
{
    QString out;
    for (const CopyBenchPiece& p : pieces) {
        switch (p.kind) {
        case CopyBenchPiece::Literal:
        case CopyBenchPiece::Marker:
            out += p.text;
            break;
        case CopyBenchPiece::Plain:
            out += kpValueForKeyPath(item, p.text).toString();
            break;
        case CopyBenchPiece::PathLast:
            // The file name is dropped first, so count applies to folders alone: for a file in
            // DCIM/F0 and a count of 2, the components kept are DCIM and F0.
            out += KUStringPathHelper::stringByPreservingLastPathComponents(
                kpStringByDeletingLastPathComponent(kpValueForKeyPath(item, p.text).toString()), p.count);
            break;
        case CopyBenchPiece::First:
            // A002C0017 with a count of 4 gives A002. left() returns the whole string when it is
            // shorter than that.
            out += kpValueForKeyPath(item, p.text).toString().left(qsizetype(p.count));
            break;
        case CopyBenchPiece::Date:
            out += kxFormatWildcardDate(date, p.text);
            break;
        }
    }
    return out;
}

// Times two patterns, each resolved for the same 10,000 items by the parser and by
// copyBenchHandResolve, and sets a goal on the ratio. It inserts nothing into the library, so
// copyBenchFactory afterwards still finds the rows as the constructor saved them.
void copyBenchResolution(CopyBenchLibrary& bench)
{
    KXTokenParser& parser = KXTokenParser::sharedParser();
    std::vector<KXCopyItemRef> items;
    for (int i = 0; i < kCopyBenchItems; ++i) {
        auto item = std::make_shared<KXCopyItem>();
        // The remainder keeps the index among the clips, so items 8,000 to 9,999 use clips 0 to
        // 1,999 a second time. Version and resource share the index and so describe the same clip.
        item->setVersion(bench.versions[size_t(i % kCopyBenchClips)]);
        item->setVideoResource(bench.resources[size_t(i % kCopyBenchClips)]);
        item->setSourceFolderName("CARD01");
        item->setDestinationFolderName("Shuttle");
        items.push_back(item);
    }
    // Read once and handed to both sides; a date taken per call could differ between them around
    // midnight.
    const QDateTime date = QDateTime::currentDateTime();
    const KXTokenRef structure = parser.tokenForString("sourceFolderStructure");
    // The folder name token is a Marker because the parser's pass is expected to leave it in the
    // text as it stands. The folder structure is read directly here, where the parser's side needs
    // a second lookup and a replacement.
    const std::vector<CopyBenchPiece> defaultPieces = {
        {CopyBenchPiece::Marker, "$sourceFolderName%u%$"}, {CopyBenchPiece::Literal, "/"},
        {CopyBenchPiece::Plain, "version.owner.sourceRelativeFolderStructure"}, {CopyBenchPiece::Literal, "/"}};
    const std::vector<CopyBenchPiece> sixPieces = {
        {CopyBenchPiece::Plain, "version.owner.scene"},         {CopyBenchPiece::Literal, "_"},
        {CopyBenchPiece::Plain, "videoResource.fileName"},      {CopyBenchPiece::Literal, "/"},
        {CopyBenchPiece::PathLast, "videoResource.absolutePath", 2}, {CopyBenchPiece::Literal, "/"},
        {CopyBenchPiece::First, "version.owner.name", 4},       {CopyBenchPiece::Literal, "/"},
        {CopyBenchPiece::Date, "%Y-%m-%d"},                     {CopyBenchPiece::Literal, "/"},
        {CopyBenchPiece::Plain, "destinationFolderName"}};
    // The patterns are split into tokens outside the timed parts, matching the hand-written side,
    // whose pieces are ready made as well.
    const QList<KXTokenRef> defaultTokens = parser.tokensForString(kCopyBenchDefaultPattern);
    const QList<KXTokenRef> sixTokens = parser.tokensForString(kCopyBenchSixTokenPattern);

    // The lengths are added up and tested at the end, so that the optimiser can't drop the
    // resolved strings as unused.
    qsizetype sink = 0;
    bool same = true;
    // tokens and pieces are references to the lists above, which have to outlive this array.
    const struct
    {
        const char* name;
        const QList<KXTokenRef>& tokens;
        const std::vector<CopyBenchPiece>& pieces;
        bool structure;
    } patterns[] = {{"default pattern", defaultTokens, defaultPieces, true}, {"six-token pattern", sixTokens, sixPieces, false}};
    for (const auto& pattern : patterns) {
        // The parser: the pattern's markers, and (as the task factory does) the folder structure per file.
        const double parsed = korvaneBenchFastest(3, [&] {
            for (const KXCopyItemRef& item : items) {
                // For the default pattern the first pass leaves $sourceFolderStructure$ in the
                // text, and the replacement then fills it in for this item. The marker's spelling
                // has to match the pattern exactly, or nothing is replaced.
                QString text = parser.resolvedStringForTokens(pattern.tokens, item, nullptr, date);
                if (pattern.structure)
                    text.replace("$sourceFolderStructure$", parser.resolvedStringForToken(structure, item, date));
                sink += text.size();
            }
        });
        const double hand = korvaneBenchFastest(3, [&] {
            for (const KXCopyItemRef& item : items)
                sink += copyBenchHandResolve(pattern.pieces, kpObjectValue(item), date).size();
        });
        // An untimed check on the first item that both sides give the same text, since the ratio
        // means little if they do different work.
        QString a = parser.resolvedStringForTokens(pattern.tokens, items.front(), nullptr, date);
        if (pattern.structure)
            a.replace("$sourceFolderStructure$", parser.resolvedStringForToken(structure, items.front(), date));
        // Once one pattern differs, same stays false for the rest of the loop, so the message
        // after it covers both patterns.
        same = same && a == copyBenchHandResolve(pattern.pieces, kpObjectValue(items.front()), date);
        std::printf("%s: parser %.1f ms, hand-written %.1f ms for %d items\n", pattern.name, parsed * 1000, hand * 1000,
                    kCopyBenchItems);
        char what[128];
        std::snprintf(what, sizeof what, "resolving the %s, parser / hand-written", pattern.name);
        korvaneBenchGoal(what, parsed / hand, "<=", 3.0, "x");
    }
    if (!same)
        std::printf("the resolutions differ\n");
    if (sink == 42)
        std::printf(" ");
}

// The baseline: the same rows (tasks, resolved paths, restore paths, the two join tables) with
// prepared statements in one transaction of a plain database.
double copyBenchPreparedInserts(const QString& folder, qint64 tasks, qint64 destinations)
{
    const QByteArray path = QDir(folder).filePath("baseline.sqlite").toUtf8();
    // A file left under this name would already hold the tables, and CREATE TABLE would then fail.
    QFile::remove(QString::fromUtf8(path));
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE task (pk INTEGER PRIMARY KEY, uid TEXT, name TEXT, size INTEGER, version INTEGER, "
                 "source INTEGER, options INTEGER, state TEXT, created REAL);"
                 "CREATE TABLE path (pk INTEGER PRIMARY KEY, uid TEXT, relative TEXT, volume INTEGER, origin INTEGER, "
                 "enabled INTEGER, placeholder INTEGER, job INTEGER, created REAL);"
                 "CREATE TABLE task_destinations (task INTEGER, path INTEGER);"
                 "CREATE TABLE task_resolved (task INTEGER, path INTEGER);",
                 nullptr, nullptr, nullptr);
    // Run once only: a second pass would insert the same primary keys into the same tables.
    // Preparing the statements and the COMMIT are both inside the timed part.
    return korvaneBenchFastest(1, [&] {
        // Without an explicit transaction SQLite would commit after each INSERT, and the time
        // would be mostly that of the commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* task = nullptr;
        sqlite3_stmt* pathInsert = nullptr;
        sqlite3_stmt* destinationsJoin = nullptr;
        sqlite3_stmt* resolvedJoin = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO task VALUES (?,?,?,?,?,?,?,?,?)", -1, &task, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO path VALUES (?,?,?,?,?,?,?,?,?)", -1, &pathInsert, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO task_destinations VALUES (?,?)", -1, &destinationsJoin, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO task_resolved VALUES (?,?)", -1, &resolvedJoin, nullptr);
        // Raised before each use, so task 1 gets paths 101 to 103 and task 2 gets 104 to 106 with
        // three destinations. Path keys therefore never repeat, which the primary key requires.
        qint64 pathKey = 100;
        for (qint64 t = 1; t <= tasks; ++t) {
            const QByteArray uid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            const QByteArray name = QStringLiteral("A%1C%2.mov").arg(t).arg(t).toUtf8();
            sqlite3_bind_int64(task, 1, t);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The state below is a
            // string literal that outlives the statement, so SQLITE_STATIC spares the copy there.
            sqlite3_bind_text(task, 2, uid.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(task, 3, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(task, 4, 1000);
            sqlite3_bind_int64(task, 5, t);
            sqlite3_bind_int64(task, 6, t);
            sqlite3_bind_int64(task, 7, 1);
            sqlite3_bind_text(task, 8, "com.korvane.workState.unscheduled", -1, SQLITE_STATIC);
            sqlite3_bind_double(task, 9, double(t));
            sqlite3_step(task);
            // A statement has to be reset before it can be bound and stepped again. Reset keeps
            // the old bindings, which does no harm as each parameter is bound anew for the next
            // row.
            sqlite3_reset(task);
            for (qint64 d = 1; d <= destinations; ++d) {
                // Task 9 with destination 2 gives Day2/F1/A9C9.mov, as 9 / 8 is 1 in whole
                // numbers.
                const QByteArray relative = QStringLiteral("Day%1/F%2/%3").arg(d).arg(t / 8).arg(QString::fromUtf8(name)).toUtf8();
                const QByteArray pathUid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
                ++pathKey;
                sqlite3_bind_int64(pathInsert, 1, pathKey);
                sqlite3_bind_text(pathInsert, 2, pathUid.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pathInsert, 3, relative.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(pathInsert, 4, 1);
                sqlite3_bind_int64(pathInsert, 5, d);
                sqlite3_bind_int64(pathInsert, 6, 0);
                sqlite3_bind_null(pathInsert, 7);
                sqlite3_bind_null(pathInsert, 8);
                sqlite3_bind_double(pathInsert, 9, double(t));
                sqlite3_step(pathInsert);
                sqlite3_reset(pathInsert);
                // Each destination adds two join rows: one to the destination itself (d) and one
                // to the path just inserted for it (pathKey). With its path row that is three
                // rows, so a task with three destinations comes to 1 + 3 x 3 = 10 rows.
                sqlite3_bind_int64(destinationsJoin, 1, t);
                sqlite3_bind_int64(destinationsJoin, 2, d);
                sqlite3_step(destinationsJoin);
                sqlite3_reset(destinationsJoin);
                sqlite3_bind_int64(resolvedJoin, 1, t);
                sqlite3_bind_int64(resolvedJoin, 2, pathKey);
                sqlite3_step(resolvedJoin);
                sqlite3_reset(resolvedJoin);
            }
        }
        sqlite3_finalize(task);
        sqlite3_finalize(pathInsert);
        sqlite3_finalize(destinationsJoin);
        sqlite3_finalize(resolvedJoin);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
}

// Measures the factory against plain INSERTs of the very rows it wrote. The order matters: copy
// the library, note its row marks, run the factory and its save, collect the rows added since the
// marks, then insert those into fresh copies of the earlier library.
void copyBenchFactory(CopyBenchLibrary& bench)
{
    // The library as it was before the factory, for the prepared INSERTs of the rows it wrote.
    const QString before = QDir(bench.library.folder).filePath(QStringLiteral("Before.kxdb"));
    const QString raw = QDir(bench.library.folder).filePath(QStringLiteral("Raw.kxdb"));
    // QFile::copy refuses to overwrite, so a file already there has to go first.
    QFile::remove(before);
    QFile::copy(bench.library.dataBasePath, before);
    const QHash<QString, sqlite3_int64> marks = folderBenchRowMarks(before);
    // The factory is given IDs and not objects. Resources and versions are listed in the same
    // order, so equal positions still belong to the same file.
    QList<KPManagedObjectID> resourceIDs, versionIDs, destinationIDs;
    for (const KXVideoResourceRef& r : bench.resources)
        resourceIDs.append(r->objectID());
    for (const KXVersionRef& v : bench.versions)
        versionIDs.append(v->objectID());
    for (const KXDestinationPathRef& d : bench.destinations)
        destinationIDs.append(d->objectID());
    // The counter belongs to the class and not to one call, so the factory's own share is the
    // difference between two readings.
    const quint64 comparisonsBefore = KXCopyTaskFactory::residualFolderComparisonCount();
    qsizetype made = 0;
    double save = 0;
    // Timed once, because each run adds its tasks to the library: a second would start from a
    // larger one, and the rows after the marks would include both.
    const double factory = korvaneBenchFastest(1, [&] {
        // An outer transaction, so that the save is timed on its own.
        auto outer = bench.library.context->beginTransactionWithName("bench");
        const auto ids = KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(
            destinationIDs, "CARD01", "Shuttle", resourceIDs, versionIDs, bench.blob->objectID(), bench.job->objectID(),
            bench.library.context.get());
        // No result is recorded as -1, which keeps it apart from an empty one.
        // copyBenchPreparedInserts then writes no tasks, as its loop counts up from 1.
        made = ids ? ids->size() : -1;
        // This timing is nested in the outer one, so factory already includes the save: 900 ms
        // with a save of 300 ms means 600 ms for making the tasks. Adding the two would count the
        // save twice.
        save = korvaneBenchFastest(1, [&] { bench.library.context->endTransaction(outer); }); // saves
    });
    const quint64 comparisons = KXCopyTaskFactory::residualFolderComparisonCount() - comparisonsBefore;
    // The baseline: the rows the save wrote (tasks, paths, join rows, with the library's indexes),
    // by prepared INSERTs into the library as it was, on a connection with the page cache that the
    // store gives a save of as many objects; with SQLite's default cache and into tables without
    // indexes are shown beside it.
    const FolderBenchRows rows = folderBenchRowsAfter(bench.library.dataBasePath, marks);
    const qint64 cacheKiB = KPPersistentStore::saveCacheKiB(rows.objectCount());
    // Both start far above any real time, so the first run replaces them and the fastest of three
    // remains.
    double baseline = 1e9, defaultCache = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Each run needs a new copy of the earlier library, as the rows are already in the one
        // just used. The two cache settings take turns, so a slow spell of the machine is less
        // likely to fall on one alone.
        QFile::remove(raw);
        QFile::copy(before, raw);
        baseline = std::min(baseline, folderBenchPreparedInserts(raw, rows, cacheKiB));
        QFile::remove(raw);
        QFile::copy(before, raw);
        defaultCache = std::min(defaultCache, folderBenchPreparedInserts(raw, rows));
    }
    const double plain = copyBenchPreparedInserts(bench.library.folder, made, qint64(bench.destinations.size()));
    std::printf("copy task factory: %lld tasks in %.0f ms (of which the save %.0f ms); prepared INSERTs of the %lld rows it "
                "wrote into the library %.0f ms with the store's page cache of %lld KiB for %lld objects (SQLite's default "
                "cache %.0f ms: %.2fx; into tables without indexes %.0f ms: %.2fx)\n",
                (long long)made, factory * 1000, save * 1000, (long long)rows.count(), baseline * 1000, (long long)cacheKiB,
                (long long)rows.objectCount(), defaultCache * 1000, factory / defaultCache, plain * 1000, factory / plain);
    // 1,000 residuals x 8,000 clips is 8,000,000, the number to hold the measured comparisons
    // against. The cast comes first so that the product is computed in 64 bits.
    std::printf("residual fallback: %llu folder comparisons for %d residuals (residuals x clips would be %lld)\n",
                (unsigned long long)comparisons, kCopyBenchResiduals, (long long)kCopyBenchResiduals * kCopyBenchClips);
    // The time with the save is divided by the baseline with the store's cache size: 800 ms
    // against 250 ms is 3.2x, within the goal of 4. The two other baselines are printed but have
    // no goal.
    korvaneBenchGoal("copy task factory, 10,000 files x 3 destinations with save / prepared INSERTs", factory / baseline,
                     "<=", 4.0, "x");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The wildcard categories are registered before the first pattern is parsed, as both
    // measurements depend on tokens being recognised.
    kxRegisterTestWildcardCategories();
    CopyBenchLibrary bench;
    // Goes before the factory, which adds tasks and paths to the library that both share.
    copyBenchResolution(bench);
    copyBenchFactory(bench);
    return 0;
}
