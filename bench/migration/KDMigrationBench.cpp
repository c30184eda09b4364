// The progressive migration of one inferred step against the platform's migration of the same
// store alone, each run in a child process of its own (time and peak memory), and the final
// replacement of the database for stores of 1 MB and 1 GB. Prints each figure and its ratio.

#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDMigrationManager.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPMigrationManager.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>

namespace {
// The program plays two roles. As parent it writes a version 1 store and the model folder, then
// starts itself with "--child" for each measured migration and reads two numbers from the child's
// output. As child it copies the generated store, migrates the copy one way and prints its time
// and peak memory. The generated store and the models must therefore exist before the first child
// starts. The replacement figures are taken afterwards, in the parent.
constexpr int kBenchBatches = 10;
constexpr int kBenchVolumesPerBatch = 200;
// With the volumes this makes (200 + 19,800) x 10 = 200,000.
constexpr int kBenchClipsPerBatch = 19800; // 200,000 objects in all

const QString kBenchFixtures = QStringLiteral(KORVANE_MIGRATION_FIXTURES);

QString benchModel(int version)
{
    return kBenchFixtures + QStringLiteral("/KDMigrationTest.momd/KDMigrationTest%1.mom").arg(version);
}

bool benchCopy(const QString& from, const QString& to)
{
    // QFile::copy refuses to write over an existing file, so an old target has to go first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool benchGenerateStore(const QString& path)
{
    auto model = KPManagedObjectModel::modelWithContentsOfFile(benchModel(1));
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    if (!model || !coordinator->addPersistentStoreWithType(KPSQLiteStoreType, QString(), path, {}))
        return false;
    for (int batch = 0; batch < kBenchBatches; ++batch) {
        // Each batch has a context of its own, and its volume list ends with the batch, so the
        // parent need not hold all 200,000 objects at once.
        KPManagedObjectContext context;
        context.setPersistentStoreCoordinator(coordinator);
        QList<KPManagedObjectRef> volumes;
        for (int v = 0; v < kBenchVolumesPerBatch; ++v) {
            auto volume = context.insertNewObjectForEntityForName(QStringLiteral("Volume"));
            volume->setValueForKey(QStringLiteral("Card %1-%2").arg(batch).arg(v), QStringLiteral("name"));
            volumes.append(volume);
        }
        for (int c = 0; c < kBenchClipsPerBatch; ++c) {
            auto clip = context.insertNewObjectForEntityForName(QStringLiteral("Clip"));
            clip->setValueForKey(QStringLiteral("A%1C%2").arg(batch).arg(c), QStringLiteral("name"));
            clip->setValueForKey(double(c) / 24.0, QStringLiteral("duration"));
            // Clips go round the batch's volumes: clips 0 and 200 both land on volume 0, and each
            // volume ends up with 99 clips.
            clip->setObjectForKey(volumes[c % kBenchVolumesPerBatch], QStringLiteral("volume"));
        }
        if (!context.save())
            return false;
    }
    return true;
}

// VmHWM is the highest resident size the process has reached so far. It does not fall when memory
// is freed, which is why two ways measured in one process would share the larger figure. Returns 0
// if the line cannot be read.
long benchPeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Child: one run of either way on a fresh copy of the store; prints "<seconds> <peak kB>".
int benchChild(const QString& mode, const QString& folder)
{
    const QString models = QDir(folder).filePath(QStringLiteral("Models"));
    const QString db = QDir(folder).filePath(QStringLiteral("Bench.kxdb"));
    const QString migrations = QDir(folder).filePath(QStringLiteral("Migrations"));
    // All children work in the same folder, so what the previous run left is removed before the
    // fresh copy is made. None of this is inside the timed part.
    QDir(migrations).removeRecursively();
    QFile::remove(db);
    QFile::remove(db + QStringLiteral(".migrated"));
    if (!benchCopy(QDir(folder).filePath(QStringLiteral("Generated.kxdb")), db))
        return 1;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    // Any mode other than "chain" takes the platform branch.
    if (mode == QLatin1String("chain")) {
        KDMigrationManager migration(migrations, db, QDir(models).filePath(QStringLiteral("KDMigrationTest.momd")));
        ok = migration.progressivelyMigrateURL(QUrl::fromLocalFile(db));
    } else {
        // Loading the models and inferring the mapping count towards the platform's time, just as
        // the other branch includes constructing its manager.
        auto source = KPManagedObjectModel::modelWithContentsOfFile(benchModel(1));
        auto target = KPManagedObjectModel::modelWithContentsOfFile(benchModel(2));
        auto mapping = KPMappingModel::inferredMappingModelForSourceModel(source, target);
        KPMigrationManager manager(source, target);
        ok = manager.migrateStoreFromPath(db, KPSQLiteStoreType, {}, mapping, db + QStringLiteral(".migrated"),
                                          KPSQLiteStoreType, {});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed run prints no figures; the parent learns of it from the exit code.
    if (!ok)
        return 1;
    std::printf("%.6f %ld\n", seconds, benchPeakKilobytes());
    return 0;
}

// On failure it returns false and leaves seconds and peak as they were, so the caller must not use
// them then. The wait has no time limit, since a migration may take long.
bool benchRunChild(const QString& mode, const QString& folder, double& seconds, long& peak)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s run failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return false;
    }
    // The output "1.250000 204800" gives 1.25 seconds and 204800 kB.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    seconds = fields.value(0).toDouble();
    peak = fields.value(1).toLong();
    return true;
}

// The final replacement: a current store in the migration folder renamed over the database.
double benchReplacementSeconds(const QString& folder, const QString& store, qint64 size)
{
    const QString models = QDir(folder).filePath(QStringLiteral("Models/KDMigrationTest.momd"));
    const QString db = QDir(folder).filePath(QStringLiteral("Replaced.kxdb"));
    const QString migrations = QDir(folder).filePath(QStringLiteral("ReplacedMigrations"));
    QDir().mkpath(migrations);
    // This is the path handed to the manager, while the manager itself was constructed with the
    // database path, the place the file is to be moved to.
    const QString last = QDir(migrations).filePath(QStringLiteral("Replaced_inferred_1_to_2_AfterMigration.kxdb"));
    KDMigrationManager migration(migrations, db, models);
    double fastest = 1e9;
    for (int run = 0; run < 5; ++run) {
        // Copied again for every run, because the rename takes the file out of the migration
        // folder.
        benchCopy(store, last);
        QFile file(last);
        // Growing the file happens before the clock starts, so only the migration call is
        // measured.
        if (file.open(QIODevice::ReadWrite))
            file.resize(size); // sparse: the file's size, not its blocks
        file.close();
        const auto start = std::chrono::steady_clock::now();
        if (!migration.progressivelyMigrateURL(QUrl::fromLocalFile(last)))
            std::fprintf(stderr, "the replacement failed\n");
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Checked before any folder is made, so a child works only in the folder it was given. The
    // four arguments are the program, "--child", the mode and that folder.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return benchChild(arguments[2], arguments[3]);

    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("migration-bench"));
    const QString momd = QDir(folder).filePath(QStringLiteral("Models/KDMigrationTest.momd"));
    QDir().mkpath(momd);
    // Both versions go into the one model folder, which is where the chain run looks for its
    // source and target models.
    for (int v : {1, 2})
        benchCopy(benchModel(v), QDir(momd).filePath(QStringLiteral("KDMigrationTest%1.mom").arg(v)));
    const QString generated = QDir(folder).filePath(QStringLiteral("Generated.kxdb"));
    if (!benchGenerateStore(generated))
        return 1;
    std::printf("store: 200000 objects, %.1f MB\n", double(QFileInfo(generated).size()) / 1e6);

    // The times start above any real run and the peaks at zero: over the three rounds the shortest
    // time and the highest memory are kept.
    double chainBest = 1e9, platformBest = 1e9;
    long chainPeak = 0, platformPeak = 0;
    for (int run = 0; run < 3; ++run) {
        double seconds = 0;
        long peak = 0;
        // The two ways alternate within each round, so that a change in the machine's load is
        // likely to touch both.
        if (!benchRunChild(QStringLiteral("platform"), folder, seconds, peak))
            return 1;
        platformBest = std::min(platformBest, seconds);
        platformPeak = std::max(platformPeak, peak);
        if (!benchRunChild(QStringLiteral("chain"), folder, seconds, peak))
            return 1;
        chainBest = std::min(chainBest, seconds);
        chainPeak = std::max(chainPeak, peak);
    }
    std::printf("platform step alone: %.3f s, peak %ld kB; progressive migration: %.3f s, peak %ld kB\n", platformBest,
                platformPeak, chainBest, chainPeak);
    // With a platform step of 2.0 s, the progressive migration may take up to 2.6 s.
    bool ok = korvaneBenchGoal("progressive migration / platform step, time", chainBest / platformBest, "<=", 1.3);
    ok &= korvaneBenchGoal("progressive migration / platform step, peak memory", double(chainPeak) / double(platformPeak),
                           "<=", 1.2);

    // A current version 2 store to rename over the database.
    const QString current = QDir(folder).filePath(QStringLiteral("Current.kxdb"));
    {
        // The block ends the coordinator's life before the store file is copied by the replacement
        // runs.
        auto model = KPManagedObjectModel::modelWithContentsOfFile(benchModel(2));
        KPPersistentStoreCoordinator coordinator(model);
        if (!coordinator.addPersistentStoreWithType(KPSQLiteStoreType, QString(), current, {}))
            return 1;
    }
    const double small = benchReplacementSeconds(folder, current, 1000000);
    const double large = benchReplacementSeconds(folder, current, 1000000000);
    std::printf("final replacement: 1 MB %.6f s, 1 GB %.6f s\n", small, large);
    // A rename does not move the file's contents, so a store a thousand times larger may cost at
    // most twice the time.
    ok &= korvaneBenchGoal("final replacement, 1 GB / 1 MB store", large / small, "<=", 2.0);
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
