// The ingest's own work against hand-written code in the same run: the ignore predicate over
// 100,000 card paths (at most 2 times fnmatch(3) with the same patterns), copying 2,000 versions
// into a media bin with its save (at most 3 times prepared INSERTs of the same rows in one
// transaction), and the graph from its first operation to the copy job's submission (at most 1.2
// times its registrations and the clip-thumbnail operation run alone on the same card).
#include "bench/KorvaneBenchGoal.h"
#include "bench/media/KXIngestBench.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXModalOperationFactory.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/media/KXFilePattern.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sys/resource.h>
#include <unistd.h>
#include <QStringList>
#include <fnmatch.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Card paths as a scan meets them: clip movies, frames of sequences, sidecars and the leftovers
// the patterns are for.
QStringList ingestBenchPaths(int count)
{
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; paths.size() < count; ++i) {
        const QString roll = QStringLiteral("/media/card%1/A%2").arg(i % 7).arg(i % 100, 3, 10, QLatin1Char('0'));
        switch (i % 10) {
        case 0:
            paths.append(roll + QStringLiteral("/.DS_Store"));
            break;
        case 1:
            paths.append(roll + QStringLiteral("/CLIPS/C%1.MOV").arg(i, 4, 10, QLatin1Char('0')));
            break;
        case 2:
            paths.append(roll + QStringLiteral("/x.kvncopy/part%1").arg(i));
            break;
        case 3:
            paths.append(roll + QStringLiteral("/.Spotlight-V100/Store-V2/%1").arg(i));
            break;
        default:
            paths.append(roll + QStringLiteral("/DPX/A001C003_%1.dpx").arg(i, 7, 10, QLatin1Char('0')));
        }
    }
    return paths;
}

bool ingestBenchIgnorePredicate()
{
    KXFilePatternPredicateFactory::setDefaultPatterns();
    const QList<KXFilePatternRef> patterns =
        KXFilePatternPredicateFactory::loadFilePatternsForDefaultsKey(KXFileIgnorePatternsKey);
    const KPBoundPredicate ignore(KXFilePatternPredicateFactory::predicateForPatterns(patterns));
    const QStringList paths = ingestBenchPaths(100000);
    std::vector<std::string> cPaths;
    cPaths.reserve(paths.size());
    for (const QString& path : paths)
        cPaths.push_back(path.toStdString());
    std::vector<std::pair<std::string, int>> cPatterns;
    for (const KXFilePatternRef& pattern : patterns)
        cPatterns.emplace_back(pattern->pattern().toStdString(), pattern->caseSensitive() ? 0 : FNM_CASEFOLD);
    volatile int sink = 0;
    int ours = 0;
    int theirs = 0;
    double predicate = 1e9;
    double fnmatches = 1e9;
    for (int round = 0; round < 5; ++round) { // alternating, so that both meet the same load
        predicate = std::min(predicate, korvaneBenchFastest(1, [&] {
                                 ours = 0;
                                 for (const QString& path : paths)
                                     ours += ignore.evaluate(path);
                             }));
        fnmatches = std::min(fnmatches, korvaneBenchFastest(1, [&] {
                                 theirs = 0;
                                 for (const std::string& path : cPaths)
                                     for (const auto& [pattern, flags] : cPatterns)
                                         if (::fnmatch(pattern.c_str(), path.c_str(), flags) == 0) {
                                             ++theirs;
                                             break;
                                         }
                             }));
    }
    sink = ours + theirs;
    std::printf("ignore predicate over %lld paths: %.1f ms (%d ignored), fnmatch %.1f ms (%d ignored)\n",
                static_cast<long long>(paths.size()), predicate * 1e3, ours, fnmatches * 1e3, theirs);
    return korvaneBenchGoal("ignore predicate over 100,000 paths / fnmatch", predicate / fnmatches, "<=", 2.0, "x") &&
           ours == theirs;
}

// The rows of every table with a primary key above the marks, as values in column order.
struct IngestBenchRows
{
    std::map<std::string, std::vector<std::string>> columns;
    std::map<std::string, std::vector<std::vector<sqlite3_value*>>> rows; // copies, freed with the rows
    ~IngestBenchRows()
    {
        for (auto& [table, list] : rows)
            for (auto& row : list)
                for (sqlite3_value* value : row)
                    sqlite3_value_free(value);
    }
};

std::map<std::string, qint64> ingestBenchMarks(sqlite3* db)
{
    std::map<std::string, qint64> marks;
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'Z%'", -1, &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        sqlite3_stmt* max = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT max(Z_PK) FROM \"" + table + "\"").c_str(), -1, &max, nullptr) == SQLITE_OK &&
            sqlite3_step(max) == SQLITE_ROW)
            marks[table] = sqlite3_column_int64(max, 0);
        sqlite3_finalize(max);
    }
    sqlite3_finalize(tables);
    return marks;
}

// The rows above the marks and up to the ends.
IngestBenchRows ingestBenchNewRows(sqlite3* db, const std::map<std::string, qint64>& marks,
                                   const std::map<std::string, qint64>& ends)
{
    IngestBenchRows out;
    for (const auto& [table, mark] : marks) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" WHERE Z_PK > ? AND Z_PK <= ?").c_str(), -1, &select,
                               nullptr) != SQLITE_OK)
            continue;
        sqlite3_bind_int64(select, 1, mark);
        sqlite3_bind_int64(select, 2, ends.count(table) ? ends.at(table) : mark);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const int n = sqlite3_column_count(select);
            if (out.columns[table].empty())
                for (int c = 0; c < n; ++c)
                    out.columns[table].push_back(sqlite3_column_name(select, c));
            std::vector<sqlite3_value*> row;
            for (int c = 0; c < n; ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
            out.rows[table].push_back(row);
        }
        sqlite3_finalize(select);
    }
    return out;
}

// The process's CPU time so far, in seconds.
double ingestBenchCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same rows inserted again (new keys) with one prepared statement per table in one
// transaction, committed; the fastest of the runs, and its CPU time in cpu.
double ingestBenchHandInserts(const QString& path, const IngestBenchRows& rows, int runs, double& cpu)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    double seconds = 1e9;
    for (int r = 0; r < runs; ++r) {
        const double cpuBefore = ingestBenchCPUSeconds();
        const double run = korvaneBenchFastest(1, [&] {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const auto& [table, list] : rows.rows) {
                const std::vector<std::string>& columns = rows.columns.at(table);
                std::string names, marks;
                for (size_t c = 1; c < columns.size(); ++c) { // Z_PK is given anew
                    names += (c > 1 ? "," : "") + ("\"" + columns[c] + "\"");
                    marks += c > 1 ? ",?" : "?";
                }
                sqlite3_stmt* insert = nullptr;
                sqlite3_prepare_v2(db, ("INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")").c_str(), -1,
                                   &insert, nullptr);
                for (const std::vector<sqlite3_value*>& row : list) {
                    for (size_t c = 1; c < row.size(); ++c)
                        sqlite3_bind_value(insert, int(c), row[c]);
                    sqlite3_step(insert);
                    sqlite3_reset(insert);
                }
                sqlite3_finalize(insert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        });
        if (run < seconds) {
            seconds = run;
            cpu = ingestBenchCPUSeconds() - cpuBefore;
        }
    }
    sqlite3_close(db);
    return seconds;
}

// Copies of the same versions into as many bins as runs: the fastest copy against the fastest
// of as many runs of the hand-written inserts of the first copy's rows.
bool ingestBenchMediaBinCopy(KDModelManager& manager, KDManagedObjectContext* main, const QString& dataBasePath)
{
    constexpr int kVersions = 2000;
    constexpr int kRuns = 3;
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Ingest bench"));
    const KXFolderRef roll = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Roll"));
    QList<KXFolderRef> bins;
    for (int r = 0; r < kRuns; ++r)
        bins.append(
            XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Dailies %1").arg(r + 1)));
    QList<KXVideoVersionRef> versions;
    for (int i = 0; i < kVersions; ++i) {
        const auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C%1").arg(i, 4, 10, QLatin1Char('0')));
        versions.append(std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, roll->mediaBinInfo())));
    }
    if (!main->save())
        return false;
    KXObjectIDList ids;
    for (const KXVideoVersionRef& version : versions)
        ids.append(version->objectID());

    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dataBasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::map<std::string, qint64> marks = ingestBenchMarks(db);
    // The hand-written side inserts into a copy of the library as it is now, never into the
    // library itself, whose key counters it would leave behind.
    const QString scratch = dataBasePath + QStringLiteral(".inserts");
    sqlite3* copyDb = nullptr;
    sqlite3_open(QFile::encodeName(scratch).constData(), &copyDb);
    sqlite3_backup* backup = sqlite3_backup_init(copyDb, "main", db, "main");
    if (backup) {
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
    sqlite3_close(copyDb);
    KXJobsModelAccess::setModelManager(&manager);
    // Its CPU time and fresh pages too, for a reading on a loaded machine.
    double copied = 1e9, copiedCPU = 0;
    long copiedFaults = 0;
    bool copiedAll = true;
    std::map<std::string, qint64> firstEnds;
    for (int r = 0; r < kRuns; ++r) {
        auto copy = std::make_shared<KXCopyVersionsToMediaBinOperation>(ids, bins[r]->mediaBinInfo()->objectID());
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const double cpuBefore = ingestBenchCPUSeconds();
        const double seconds = korvaneBenchFastest(1, [&] { copy->start(); });
        const double cpuAfter = ingestBenchCPUSeconds();
        getrusage(RUSAGE_SELF, &after);
        if (seconds < copied) {
            copied = seconds;
            copiedCPU = cpuAfter - cpuBefore;
            copiedFaults = after.ru_minflt - before.ru_minflt;
        }
        copiedAll = copiedAll && !copy->isFailed() && copy->versionIDs().size() == kVersions;
        if (r == 0)
            firstEnds = ingestBenchMarks(db);
    }
    KXJobsModelAccess::setModelManager(nullptr);
    const IngestBenchRows rows = ingestBenchNewRows(db, marks, firstEnds);
    sqlite3_close(db);
    size_t rowCount = 0;
    for (const auto& [table, list] : rows.rows)
        rowCount += list.size();
    double handCPU = 0;
    const double hand = ingestBenchHandInserts(scratch, rows, kRuns, handCPU);
    QFile::remove(scratch);
    std::printf("copy of %d versions into a media bin, saved (fastest of %d): %.1f ms (CPU %.1f ms, %ld page faults, %zu "
                "rows), prepared INSERTs %.1f ms (CPU %.1f ms)\n",
                kVersions, kRuns, copied * 1e3, copiedCPU * 1e3, copiedFaults, rowCount, hand * 1e3, handCPU * 1e3);
    return korvaneBenchGoal("2,000 versions copied into a media bin / prepared INSERTs", copied / hand, "<=", 3.0, "x") &&
           copiedAll;
}

// A 1920 × 1080 movie of 4 s at 24 fps, as the generated card's files are.
class IngestBenchMovie : public XBMovieClip
{
protected:
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>({{QStringLiteral("QTWidth"), 1920},
                                                                                   {QStringLiteral("QTHeight"), 1080},
                                                                                   {QStringLiteral("QTMediaFPS"), 24},
                                                                                   {QStringLiteral("QTDurationFrames"), 96}}));
    }
};

// The card: clips made as hard links to 40 generated files (20 H.264 long-GOP, 20 ProRes 422),
// so that it costs 40 files of disk; empty when ffmpeg cannot make them.
QStringList ingestBenchCard(const QString& folder, int clips)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    QDir().mkpath(folder + QStringLiteral("/sources"));
    QDir().mkpath(folder + QStringLiteral("/CLIPS"));
    QStringList sources;
    for (int i = 0; i < 40; ++i) {
        const QString path = folder + QStringLiteral("/sources/S%1.mov").arg(i, 2, 10, QLatin1Char('0'));
        QStringList arguments{
            "-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=1920x1080:r=24,hue=h=%1").arg(i * 9),
            "-t", "4"};
        arguments += i % 2 ? QStringList{"-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"}
                           : QStringList{"-c:v", "prores_ks", "-profile:v", "2"};
        QProcess process;
        process.start(ffmpeg, arguments + QStringList{path});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            return {};
        sources.append(path);
    }
    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        const QString path = folder + QStringLiteral("/CLIPS/A%1.mov").arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(sources[i % 40]).constData(), QFile::encodeName(path).constData()) != 0)
            return {};
        paths.append(path);
    }
    for (const QString& source : sources) { // both sides read the files from the page cache
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
    return paths;
}

QList<KIDClipImportItemRef> ingestBenchItems(const QStringList& paths)
{
    QList<KIDClipImportItemRef> items;
    for (const QString& path : paths) {
        auto clip = XBFile::fileWithPath<IngestBenchMovie>(path);
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
        auto item = std::make_shared<KIDClipImportItem>();
        item->setClip(clip);
        items.append(item);
    }
    return items;
}

// Turns the main loop until every operation ended; its wall time in seconds.
double ingestBenchRun(const QList<KPOperationRef>& operations, const KPOperationRef& last)
{
    QElapsedTimer timer;
    timer.start();
    KXOperationManager::sharedManager().mainOperationQueue().addOperations(operations, false);
    while (!last->isFinished() && !last->isDropped())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double seconds = timer.nsecsElapsed() / 1e9;
    KPOperation::waitUntilFinished(operations);
    return seconds;
}

// From adding the graph (no media-bin copy) to the copy job's submission, against the camera
// roll and clip registrations and then the clip-thumbnail operation run alone on the same card.
bool ingestBenchGraph(KDModelManager& manager, KDManagedObjectContext* main)
{
    const int clips = qEnvironmentVariableIsSet("KORVANE_INGEST_BENCH_CLIPS")
                          ? qEnvironmentVariableIntValue("KORVANE_INGEST_BENCH_CLIPS")
                          : 2000;
    if (clips <= 0) { // skipped, so that the other goals can be measured alone
        std::printf("graph of a card: skipped (KORVANE_INGEST_BENCH_CLIPS=%d)\n", clips);
        return true;
    }
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("ingest-bench"));
    const QStringList paths = ingestBenchCard(folder, clips);
    if (paths.isEmpty()) {
        std::printf("graph of a %d-clip card: ffmpeg could not make the card\n", clips);
        return false;
    }
    KXJobsModelAccess::setModelManager(&manager);
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Graph bench"));
    // The shuttle is a folder: each file keeps its own name in it (a pattern without the final
    // "/" would name one file, which the copy registration refuses for a card of many).
    const KPManagedObjectID destination =
        KXJobFactory::offloadDestinationPathIDWithAbsolutePath(folder + QStringLiteral("/SHUTTLE"), main);
    if (auto path = std::dynamic_pointer_cast<KXDestinationPath>(main->existingObjectWithPermanentID(destination)))
        path->setRelativePath(path->relativePath() + QLatin1Char('/'));
    QDir().mkpath(folder + QStringLiteral("/SHUTTLE"));
    main->save();
    // The jobs are submitted, never run: the card would fill the disk.
    KXOperationManager::sharedManager().genericJobOperationQueue().setSuspended(true);

    auto roll =
        std::make_shared<KXRegisterCameraRollOperation>(project->cameraRollFolder()->objectID(), QStringLiteral("Alone"));
    auto registration = std::make_shared<KXRegisterClipsOperation>(ingestBenchItems(paths), roll, QStringLiteral("/"));
    registration->addDependency(roll);
    const double registrations = ingestBenchRun({roll, registration}, registration);
    auto thumbnails =
        std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), registration->videoVersionIDs());
    const double thumbnailing = ingestBenchRun({thumbnails}, thumbnails);

    KXModalOperationFactory factory;
    factory.setProjectFolder(project);
    factory.setCameraRollFolder(project->cameraRollFolder());
    factory.setCameraRollName(QStringLiteral("Graph"));
    factory.setClipImportItems(ingestBenchItems(paths));
    factory.setDestinationPathIDs(KXObjectIDList{destination});
    factory.setTheCopyOptions(std::make_shared<KXGeneralCopyOptions>());
    factory.setAbsoluteScanDirectory(folder);
    const QList<KPOperationRef> operations = factory.allOperations();
    const double graph = ingestBenchRun(operations, operations.last());
    KXJobsModelAccess::setModelManager(nullptr);
    const bool submitted = operations.last()->isFinished() && !factory.registerCopyJobsAndTasksOperation()->jobID().isNull();
    std::printf("graph of a %d-clip card to the submission: %.1f s; registrations %.1f s, clip thumbnails %.1f s\n", clips,
                graph, registrations, thumbnailing);
    QDir(folder).removeRecursively();
    return korvaneBenchGoal("graph to submission / registrations + clip thumbnails", graph / (registrations + thumbnailing),
                            "<=", 1.2, "x") &&
           submitted;
}

} // namespace

bool kxIngestBenchmarks(KDModelManager& manager, KDManagedObjectContext* main)
{
    bool ok = ingestBenchIgnorePredicate();
    ok &= ingestBenchMediaBinCopy(manager, main, manager.dataBasePath());
    ok &= ingestBenchGraph(manager, main);
    return ok;
}
