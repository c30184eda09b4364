// The library services against hand-written SQL in the same run: the start-up statistics counts
// on a library of 100,000 objects, and unregistering a project of 10,000 clips; then the activity
// rows' texts (KXActivityBench.cpp).
#include "bench/KorvaneBenchGoal.h"
#include "bench/library/KXActivityBench.h"
#include "bench/model/KXModelBenchDb.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDTransactionGuard.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXModelManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

namespace {

// A total over the counted kinds of object: libraryBenchFillStatistics makes fixed numbers of the
// other kinds and then adds clips until this figure is reached.
constexpr int kLibraryBenchObjects = 100000;
constexpr int kLibraryBenchProjectClips = 10000;

QString libraryBenchModel()
{
    // Takes the last path in the list. last() has no fallback, so at least one model must be
    // installed.
    return KPManagedObjectModel::installedModelFilePaths().last();
}

// 100,000 objects over the counted entities: clips with scene texts, user infos, cue points,
// jobs, folders with their bins and projects.
void libraryBenchFillStatistics(const QString& path)
{
    KDModelManager manager(path, libraryBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    // Running total that decides how many clips are made at the end. A bin adds two, its folder
    // and its media bin info, so 300 bins make 600; the project itself is not counted.
    int made = 0;
    for (int i = 0; i < 300; ++i, made += 2)
        XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Bin %1").arg(i));
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5000; ++i, ++made) {
        KPManagedObjectRef job = c->insertNewObjectForEntityForName(QStringLiteral("ActivityJob"));
        job->setValueForKey(now, QStringLiteral("startDate"));
        job->setValueForKey(now, QStringLiteral("finishDate"));
        job->setValueForKey(finished, QStringLiteral("stateIdentifier"));
        // True for even i, which leaves 2,500 of the 5,000 jobs unread, well above the limit of
        // 201 in the hand query for unread jobs.
        job->setValueForKey(i % 2 == 0, QStringLiteral("readFlag"));
    }
    for (int i = 0; i < 15000; ++i, ++made)
        c->insertNewObjectForEntityForName(QStringLiteral("CuePoint"));
    for (int i = 0; i < 20000; ++i, ++made) {
        KPManagedObjectRef info = c->insertNewObjectForEntityForName(QStringLiteral("UserInfo"));
        // The different divisors spread the values over the 20,000 infos: 6,667 are flagged,
        // 15,000 have a label other than 0, 16,000 a rating other than 0 and 2,858 a comment. Each
        // of these exceeds 201, so the matching hand queries all stop at their limit.
        info->setValueForKey(i % 3 == 0, QStringLiteral("flag"));
        info->setValueForKey(qlonglong(i % 4), QStringLiteral("label"));
        info->setValueForKey(qlonglong(i % 5), QStringLiteral("rating"));
        if (i % 7 == 0)
            info->setValueForKey(QStringLiteral("note"), QStringLiteral("comment"));
    }
    // Clips fill up the rest. The total stands at 600 + 5,000 + 15,000 + 20,000 = 40,600 here, so
    // 59,400 clips follow, and the 11,880 of them made at a multiple of 5 get a scene.
    while (made < kLibraryBenchObjects) {
        KPManagedObjectRef clip = c->insertNewObjectForEntityForName(QStringLiteral("VideoClip"));
        if (made % 5 == 0)
            clip->setValueForKey(QStringLiteral("12"), QStringLiteral("scene"));
        ++made;
    }
    c->save();
}

// The same fourteen counts as hand-written SQL with the same limits.
int libraryBenchHandCounts(const KXModelBenchDb& db)
{
    // Clips share ZRESOURCEOWNER with whatever other owners the model has, so the scene query at
    // the end of the list needs the entity number to pick out clip rows.
    const int clip = db.entity("VideoClip");
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QStringList queries = {
        QStringLiteral("SELECT 1 FROM ZRESOURCEOWNER LIMIT 10001"),
        QStringLiteral("SELECT 1 FROM ZMEDIABININFO LIMIT 151"),
        QStringLiteral("SELECT 1 FROM ZFOLDER LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZPROJECTINFO LIMIT 9"),
        QStringLiteral("SELECT 1 FROM ZSMARTFOLDERINFO LIMIT 16"),
        QStringLiteral("SELECT 1 FROM ZACTIVITYJOB LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZACTIVITYJOB WHERE ZSTATEIDENTIFIER = '%1' LIMIT 201").arg(finished),
        QStringLiteral("SELECT 1 FROM ZACTIVITYJOB WHERE ZREADFLAG = 0 LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZCUEPOINT LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZUSERINFO WHERE ZFLAG = 1 LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZUSERINFO WHERE ZLABEL != 0 LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZUSERINFO WHERE ZRATING != 0 LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZUSERINFO WHERE ZCOMMENT IS NOT NULL LIMIT 201"),
        QStringLiteral("SELECT 1 FROM ZRESOURCEOWNER WHERE Z_ENT = %1 AND (ZSCENE IS NOT NULL OR ZSHOT IS NOT NULL OR "
                       "ZTAKE IS NOT NULL) LIMIT 201")
            .arg(clip),
    };
    int total = 0;
    for (const QString& query : queries) {
        // The LIMIT sits inside the subquery so that SQLite stops reading once it is reached:
        // 5,000 jobs come back as 201. Placed on the outer SELECT it would limit the single result
        // row and the whole table would be counted.
        sqlite3_stmt* s = db.prepare(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(query));
        if (sqlite3_step(s) == SQLITE_ROW)
            total += sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    return total;
}

// A project of 10,000 clips, each with one version in the project's one bin.
void libraryBenchFillProject(const QString& path)
{
    KDModelManager manager(path, libraryBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
    for (int i = 0; i < kLibraryBenchProjectClips; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A%1.mov").arg(i));
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    }
    c->save();
}

// Times the model's way of removing the project and returns seconds. Opening the store and
// registering the context happen before the timer starts; looking up the project is part of the
// measured time.
double libraryBenchUnregister(const QString& path)
{
    KDModelManager manager(path, libraryBenchModel());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    QElapsedTimer timer;
    timer.start();
    // A failed fetch becomes an empty list, and value(0) of an empty list is a null reference
    // rather than an out-of-range access.
    const KXProjectInfoRef project = XMManagedObjectContext::projectInfos(c).value_or(QList<KXProjectInfoRef>()).value(0);
    KDTransactionGuard transaction(c);
    KXDeletion::deleteProject(c, project);
    // Ended by hand before the clock is read, so that the work of closing the transaction is
    // measured too. Left to the guard's destructor it would run after the return value was
    // computed.
    transaction.end();
    return timer.nsecsElapsed() / 1e9;
}

// The same rows deleted by hand in one transaction: versions, clips, the project's folders,
// its infos and its bin's info.
double libraryBenchHandUnregister(const QString& path)
{
    // Opened before the timer starts, as the store is in libraryBenchUnregister, so neither side
    // pays for opening.
    KXModelBenchDb db(path);
    QElapsedTimer timer;
    timer.start();
    db.exec(QStringLiteral("BEGIN"));
    // Gathers the folders of type 20003 and their direct children. The join goes down one level,
    // which is enough for the filled project because its bin is inserted directly under it;
    // folders nested deeper would be missed.
    db.exec(
        QStringLiteral("CREATE TEMP TABLE f AS SELECT Z_PK FROM ZFOLDER WHERE ZFOLDERTYPE = 20003 UNION SELECT c.Z_PK FROM "
                       "ZFOLDER c JOIN ZFOLDER p ON c.ZPARENT = p.Z_PK WHERE p.ZFOLDERTYPE = 20003"));
    // Has to run before the deletes, because it finds the owners through the version, bin info and
    // folder rows that they remove. DISTINCT lists an owner once even when it has several
    // versions.
    db.exec(QStringLiteral(
        "CREATE TEMP TABLE o AS SELECT DISTINCT v.ZOWNER AS Z_PK FROM ZVERSION v JOIN ZMEDIABININFO b ON "
        "v.ZMEDIABIN = b.Z_PK JOIN ZFOLDER f ON f.ZMEDIABININFO = b.Z_PK WHERE f.Z_PK IN (SELECT Z_PK FROM f)"));
    db.exec(QStringLiteral("DELETE FROM ZVERSION WHERE ZOWNER IN (SELECT Z_PK FROM o)"));
    db.exec(QStringLiteral("DELETE FROM ZRESOURCEOWNER WHERE Z_PK IN (SELECT Z_PK FROM o)"));
    // The infos are found through the folders' ZMEDIABININFO column, so the folder rows must still
    // exist here and are deleted last.
    db.exec(
        QStringLiteral("DELETE FROM ZMEDIABININFO WHERE Z_PK IN (SELECT ZMEDIABININFO FROM ZFOLDER WHERE Z_PK IN (SELECT "
                       "Z_PK FROM f))"));
    // Reads its keys from ZPROJECTINFO and so comes before that table is emptied. Neither
    // statement filters by project, which fits a library filled with a single one.
    db.exec(QStringLiteral("DELETE FROM ZPRODUCTIONINFO WHERE Z_PK IN (SELECT ZPRODUCTIONINFO FROM ZPROJECTINFO)"));
    db.exec(QStringLiteral("DELETE FROM ZPROJECTINFO"));
    db.exec(QStringLiteral("DELETE FROM ZFOLDER WHERE Z_PK IN (SELECT Z_PK FROM f)"));
    db.exec(QStringLiteral("COMMIT"));
    return timer.nsecsElapsed() / 1e9;
}

// Gives a run its own untouched library, since both ways of unregistering change the file. The old
// copy is removed first because QFile::copy does not overwrite an existing file.
void libraryBenchCopy(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::copy(from, to);
}

} // namespace

// Runs the three groups in turn and returns 0 when all goals hold, otherwise 1. Results are joined
// with &=, which does not short-circuit, so a missed goal does not keep the later ones from being
// measured.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("librarybench"));
    bool ok = true;

    const QString statistics = QDir(folder).filePath(QStringLiteral("Statistics.kxdb"));
    libraryBenchFillStatistics(statistics);
    {
        KDModelManager manager(statistics, libraryBenchModel());
        const KDManagedObjectContextRef context =
            manager.registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("statistics"));
        KXModelBenchDb db(statistics);
        int handTotal = 0;
        // The times are in seconds, as the factor 1e3 in the printed milliseconds shows. Hand and
        // model use the same file in the same run, so their ratio depends less on the machine than
        // either time does.
        const double hand = korvaneBenchFastest(9, [&] { handTotal = libraryBenchHandCounts(db); });
        QStringList keys;
        const double counts = korvaneBenchFastest(9, [&] { keys = KXModelManager::modelStatisticsKeys(context.get()); });
        // The counts on a worker while the main thread turns its event loop.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            KXModelManager::modelStatisticsKeys(context.get());
            done = true;
        });
        QElapsedTimer turn;
        turn.start();
        qint64 longest = 0;
        // Measures how long one pass of the loop takes and keeps the longest. Passes of 0.2, 4 and
        // 0.3 ms report 4 ms, so a worker that holds up the main thread shows as one long pass.
        // The figure is printed but has no goal of its own.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, turn.nsecsElapsed());
            turn.restart();
        }
        // The worker uses the context and sets done through references to this block's locals, so
        // it must be joined before the block ends; destroying a joinable std::thread would also
        // terminate the program.
        worker.join();
        std::printf("statistics: %lld keys, hand counts %d rows, hand %.2f ms, model %.2f ms; longest main-thread stall "
                    "%.3f ms\n",
                    static_cast<long long>(keys.size()), handTotal, hand * 1e3, counts * 1e3, longest / 1e6);
        // The goal is on the ratio: with a hand time of 2 ms the model may take up to 3 ms.
        ok &= korvaneBenchGoal("statistics counts / hand-written SQL", counts / hand, "<=", 1.5, "x");
    }

    const QString project = QDir(folder).filePath(QStringLiteral("Project.kxdb"));
    libraryBenchFillProject(project);
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy.kxdb"));
    // Starts far above any real time in seconds, so the first run replaces it through std::min.
    double model = 1e9;
    double hand = 1e9;
    // A fresh copy comes before each measurement, because the one before it has already deleted
    // the project. Model and hand alternate, so a slow spell of the machine tends to touch both.
    for (int run = 0; run < 5; ++run) {
        libraryBenchCopy(project, copy);
        model = std::min(model, libraryBenchUnregister(copy));
        libraryBenchCopy(project, copy);
        hand = std::min(hand, libraryBenchHandUnregister(copy));
    }
    std::printf("unregister a project of %d clips: hand %.1f ms, model %.1f ms\n", kLibraryBenchProjectClips, hand * 1e3,
                model * 1e3);
    ok &= korvaneBenchGoal("unregister project / hand-written DELETEs", model / hand, "<=", 3.0, "x");
    // Writes into the same temporary folder, so it has to come before the folder is removed.
    ok &= kxActivityBench(folder);
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
