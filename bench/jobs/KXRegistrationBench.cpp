// The registration chain over a large card, from the scanned items to the scheduled offload job
// with two destinations, save and main-thread merge included, against a hand-written program
// that makes the same statx calls and writes the same rows with prepared INSERTs in one
// transaction; the main thread's merge of the chain's saves against registering the same
// objects by identifier as unfired faults; and the resident memory held at the chain's end over
// 2,000 clips against 1,000 (each measured in a child process of its own).
#include "bench/KorvaneBenchGoal.h"
#include "bench/model/KXModelBenchRows.h"

#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPSavedChanges.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRegBenchMovies = 2000;
constexpr int kRegBenchSidecars = 500; // each shared by four clips
constexpr int kRegBenchResiduals = 200;
constexpr int kRegBenchSequences = 20;
constexpr int kRegBenchFrames = 1000;

class KXRegBenchMovie : public XBMovieClip
{
public:
    qint32 duration() const override { return 24; }

protected:
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("A001")}}));
    }
};

void kxRegBenchWrite(const QString& path, qsizetype size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'k'));
}

// The card's files, made once: movies, shared sidecars, residual files and sequences; scale 2
// is the whole card, scale 1 the first half of each kind.
struct KXRegBenchCard
{
    QString root;
    QStringList movies, sidecars, residuals, sequenceFolders, allFiles;
};

KXRegBenchCard kxRegBenchMakeCard(const QString& root, int scale)
{
    KXRegBenchCard card;
    card.root = root;
    const bool make = !QDir(root).exists();
    QDir().mkpath(root + QStringLiteral("/CLIPS"));
    QDir().mkpath(root + QStringLiteral("/DOCS"));
    for (int i = 0; i < kRegBenchMovies * scale / 2; ++i)
        card.movies.append(root + QStringLiteral("/CLIPS/A001C%1.mov").arg(i + 1, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < kRegBenchSidecars * scale / 2; ++i)
        card.sidecars.append(root + QStringLiteral("/CLIPS/A001_%1.xml").arg(i + 1, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < kRegBenchResiduals * scale / 2; ++i)
        card.residuals.append(root + QStringLiteral("/DOCS/note%1.txt").arg(i + 1, 3, 10, QLatin1Char('0')));
    for (int s = 0; s < kRegBenchSequences * scale / 2; ++s)
        card.sequenceFolders.append(root + QStringLiteral("/SEQ%1").arg(s + 1, 2, 10, QLatin1Char('0')));
    card.allFiles = card.movies + card.sidecars + card.residuals;
    for (const QString& folder : card.sequenceFolders) {
        QDir().mkpath(folder);
        for (int f = 0; f < kRegBenchFrames; ++f)
            card.allFiles.append(folder + QStringLiteral("/F_%1.dpx").arg(f, 7, 10, QLatin1Char('0')));
    }
    if (make)
        for (const QString& path : card.allFiles)
            kxRegBenchWrite(path, 256);
    return card;
}

struct KXRegBenchItems
{
    QList<KIDClipImportItemRef> clips;
    QList<KIDFileImportItemRef> residuals;
};

// What the camera-import layer hands the chain (made outside the timed part).
KXRegBenchItems kxRegBenchItems(const KXRegBenchCard& card)
{
    KXRegBenchItems items;
    QList<std::shared_ptr<XBSidecarFile>> sidecars;
    for (const QString& path : card.sidecars)
        sidecars.append(XBFile::fileWithPath<XBSidecarFile>(path));
    for (qsizetype i = 0; i < card.movies.size(); ++i) {
        auto item = std::make_shared<KIDClipImportItem>();
        item->setClip(XBFile::fileWithPath<KXRegBenchMovie>(card.movies.at(i)));
        if (!sidecars.isEmpty())
            item->setSidecarFiles({sidecars.at((i / 4) % sidecars.size())});
        items.clips.append(item);
    }
    for (const QString& folder : card.sequenceFolders) {
        auto item = std::make_shared<KIDClipImportItem>();
        auto sequence = XBSequenceClip::clipWithFolder(folder);
        if (sequence && !sequence->headerInfo())
            sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("B001")}}));
        item->setClip(sequence);
        items.clips.append(item);
    }
    for (const QString& path : card.residuals) {
        auto item = std::make_shared<KIDFileImportItem>();
        item->setFile(XBFile::fileWithPath<XBResidualFileSingle>(path));
        items.residuals.append(item);
    }
    return items;
}

// A library with a project and two destinations, saved; what the chain needs of it, as URIs (an
// identifier belongs to the model of the manager that made it).
struct KXRegBenchLibrary
{
    QUrl cameraRolls, projectInfo;
    QList<QUrl> destinations;
};

KXRegBenchLibrary kxRegBenchPrepareLibrary(const QString& path, const QString& model, const QString& folder)
{
    KXRegBenchLibrary library;
    QFile::remove(path);
    KDModelManager manager(path, model);
    auto main = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main.get(), QStringLiteral("Feature"));
    KXFolderRef cameraRolls;
    for (const KXFolderRef& child : project->children())
        if (child->folderType() == KXFolderTypeCameraRollRoot)
            cameraRolls = child;
    for (const char* name : {"RAID", "SHUTTLE"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(name));
        QDir().mkpath(target);
        const KPManagedObjectID id = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(target, main.get());
        auto destination = std::dynamic_pointer_cast<KXDestinationPath>(main->existingObjectWithPermanentID(id));
        destination->setRelativePath(destination->relativePath() + QStringLiteral("/$sourceFolderName$/"));
        library.destinations.append(id.URIRepresentation());
    }
    main->save();
    library.cameraRolls = cameraRolls ? cameraRolls->objectID().URIRepresentation() : QUrl();
    library.projectInfo = project->projectInfo()->objectID().URIRepresentation();
    return library;
}

struct KXRegBenchRun
{
    double seconds = 0;
    qsizetype tasks = 0;
    bool ok = false;
    std::vector<KPNotification> saves;
    std::vector<double> steps; // when each operation of the chain had finished
};

// The whole chain on a queue of width 1 while this (main) thread turns its event loop, on a copy
// of the prepared library.
KXRegBenchRun kxRegBenchRunChain(const QString& before, const QString& path, const QString& model, const KXRegBenchLibrary& library,
                                 const KXRegBenchCard& card, bool keepSaves, const std::function<void()>& whileOpen = {})
{
    KXRegBenchRun run;
    QFile::remove(path);
    QFile::copy(before, path);
    KDModelManager manager(path, model);
    KXJobsModelAccess::setModelManager(&manager);
    auto main = manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    const KXRegBenchItems items = kxRegBenchItems(card);
    const KPManagedObjectID cameraRolls = main->existingObjectWithPermanentIDURI(library.cameraRolls)->objectID();
    const KPManagedObjectID projectInfo = main->existingObjectWithPermanentIDURI(library.projectInfo)->objectID();
    KXObjectIDList destinations;
    for (const QUrl& uri : library.destinations)
        destinations.append(main->existingObjectWithPermanentIDURI(uri)->objectID());
    std::mutex savesMutex;
    KPNotificationObservation saves(KPManagedObjectContextDidSaveNotification, nullptr, [&](const KPNotification& n) {
        if (n.object == main.get() || !keepSaves)
            return;
        std::lock_guard lock(savesMutex);
        run.saves.push_back(n);
    });

    auto roll = std::make_shared<KXRegisterCameraRollOperation>(cameraRolls, QStringLiteral("A001"));
    auto clips = std::make_shared<KXRegisterClipsOperation>(items.clips, roll, QStringLiteral("/"));
    auto residuals = std::make_shared<KXRegisterResidualsOperation>(items.residuals, roll, QStringLiteral("/"));
    clips->addDependency(roll);
    residuals->addDependency(roll);
    auto aggregate = std::make_shared<KXAggregateResourceOwnersOperation>(QList<KPOperationRef>{residuals, clips});
    aggregate->addDependency(residuals);
    aggregate->addDependency(clips);
    auto options = std::make_shared<KXRegisterCopyOptionsOperation>(std::make_shared<KXGeneralCopyOptions>());
    auto job = std::make_shared<KXRegisterCopyJobsAndTasksOperation>(destinations, aggregate, aggregate, options, projectInfo);
    job->setAbsoluteScanPath(card.root);
    job->addDependency(aggregate);
    job->addDependency(options);
    const QList<KPOperationRef> chain{roll, clips, residuals, aggregate, options, job};

    auto queue = std::make_shared<KPOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    std::vector<double> finishedAt(size_t(chain.size()), 0.0);
    const auto start = std::chrono::steady_clock::now();
    run.seconds = korvaneBenchFastest(1, [&] {
        queue->addOperations(chain, false);
        while (!job->isFinished() && !job->isDropped()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            for (qsizetype i = 0; i < chain.size(); ++i)
                if (finishedAt[size_t(i)] == 0.0 && chain.at(i)->isFinished())
                    finishedAt[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    });
    finishedAt.back() = run.seconds;
    run.steps = finishedAt;
    const auto registered = job->jobID().isNull() ? nullptr : std::dynamic_pointer_cast<KXActivityJob>(main->existingObjectWithPermanentID(job->jobID()));
    run.tasks = registered ? registered->children().size() : 0;
    run.ok = registered && !job->isFailed();
    if (whileOpen)
        whileOpen();
    KXJobsModelAccess::setModelManager(nullptr);
    return run;
}

// The same statx calls the chain makes: each file of the card once.
double kxRegBenchStatx(const QStringList& files)
{
    return korvaneBenchFastest(1, [&] {
        long long sink = 0;
        for (const QString& path : files) {
            struct statx sx;
            if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &sx) == 0)
                sink += sx.stx_size;
        }
        if (sink < 0)
            std::printf("%lld\n", sink);
    });
}

long kxRegBenchResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The resident memory as it stands, and after the allocator has handed back the free memory it
// keeps (what is left is what the process still holds).
struct KXRegBenchResident
{
    long asItStands = 0;
    long held = 0;
};

KXRegBenchResident kxRegBenchResident()
{
    KXRegBenchResident resident;
    resident.asItStands = kxRegBenchResidentKiB();
    malloc_trim(0);
    resident.held = kxRegBenchResidentKiB();
    return resident;
}

// Child process: the resident memory gained by one chain over the card of the scale, printed as
// the memory held at its end with the library still open (the goal's figure: the library's
// objects, the chain's inputs and whatever the chain left behind), the same with the allocator's
// free memory, and what is still held once the library is closed.
int kxRegBenchMemoryChild(const QString& folder, int scale)
{
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    const QString model = models.isEmpty() ? QString() : models.last();
    const KXRegBenchCard card = kxRegBenchMakeCard(QDir(folder).filePath(QStringLiteral("CARD")), scale);
    const QString before = QDir(folder).filePath(QStringLiteral("Memory%1Before.kxdb").arg(scale));
    const KXRegBenchLibrary library = kxRegBenchPrepareLibrary(before, model, folder);
    const KXRegBenchResident start = kxRegBenchResident();
    KXRegBenchResident open;
    const KXRegBenchRun run = kxRegBenchRunChain(before, QDir(folder).filePath(QStringLiteral("Memory%1.kxdb").arg(scale)), model,
                                                 library, card, false, [&] { open = kxRegBenchResident(); });
    const KXRegBenchResident closed = kxRegBenchResident();
    std::printf("%ld %ld %ld %lld\n", open.held - start.held, open.asItStands - start.asItStands, closed.held - start.held,
                qlonglong(run.tasks));
    return run.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kxRegisterTestWildcardCategories();
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0)
        return kxRegBenchMemoryChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("registrationbench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    const QString model = models.isEmpty() ? QString() : models.last();
    const KXRegBenchCard card = kxRegBenchMakeCard(QDir(folder).filePath(QStringLiteral("CARD")), 2);
    const QString before = QDir(folder).filePath(QStringLiteral("Before.kxdb"));
    const QString library = QDir(folder).filePath(QStringLiteral("Library.kxdb"));
    const QString raw = QDir(folder).filePath(QStringLiteral("Raw.kxdb"));
    const KXRegBenchLibrary prepared = kxRegBenchPrepareLibrary(before, model, folder);
    const QHash<QString, sqlite3_int64> marks = folderBenchRowMarks(before);
    const qsizetype expectedTasks = kRegBenchMovies + kRegBenchSidecars + kRegBenchResiduals + kRegBenchSequences;
    bool ok = true;

    // The whole chain, three times on fresh copies; the last run's saves are kept for the merge.
    KXRegBenchRun best;
    best.seconds = 1e9;
    std::vector<KPNotification> saves;
    for (int run = 0; run < 3; ++run) {
        KXRegBenchRun again = kxRegBenchRunChain(before, library, model, prepared, card, run == 2);
        ok &= again.ok && again.tasks == expectedTasks;
        if (run == 2)
            saves = std::move(again.saves);
        if (again.seconds < best.seconds) {
            best.seconds = again.seconds;
            best.tasks = again.tasks;
            best.steps = again.steps;
        }
    }
    const FolderBenchRows rows = folderBenchRowsAfter(library, marks);
    double byHand = 1e9;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(raw);
        QFile::copy(before, raw);
        byHand = std::min(byHand, kxRegBenchStatx(card.allFiles) + folderBenchPreparedInserts(raw, rows));
    }
    std::printf("chain: %lld tasks for %lld files, %lld rows in %lld tables; chain %.0f ms, statx and prepared INSERTs %.0f ms\n",
                qlonglong(best.tasks), qlonglong(card.allFiles.size()), qlonglong(rows.count()), qlonglong(rows.tables.size()),
                best.seconds * 1e3, byHand * 1e3);
    std::printf("chain steps finished at (ms): roll %.0f, clips %.0f, residuals %.0f, aggregation %.0f, copy options %.0f, job %.0f\n",
                best.steps.at(0) * 1e3, best.steps.at(1) * 1e3, best.steps.at(2) * 1e3, best.steps.at(3) * 1e3, best.steps.at(4) * 1e3,
                best.steps.at(5) * 1e3);
    ok &= korvaneBenchGoal("card of 2,000 clips through the chain to a scheduled offload job / statx and prepared INSERTs",
                           best.seconds / byHand, "<=", 4.0);

    // The main thread's merge of those saves into a fresh main context, against registering the
    // objects they inserted by identifier as unfired faults.
    {
        KDModelManager manager(library, model);
        QList<KPManagedObjectID> inserted;
        for (const KPNotification& save : saves)
            if (const auto changes = std::dynamic_pointer_cast<KPSavedChanges>(save.userInfo.value(KPSavedChangesKey).value<KPObjectRef>()))
                for (const KPSavedChanges::SavedObject& object : changes->inserted)
                    inserted.append(object.id);
        int round = 0;
        auto fresh = [&] { return manager.registerNewManagedObjectContextWithName(QStringLiteral("main %1").arg(++round)); };
        double faults = 1e9, merge = 1e9;
        for (int run = 0; run < 3; ++run) {
            auto context = fresh();
            faults = std::min(faults, korvaneBenchFastest(1, [&] {
                                  for (const KPManagedObjectID& id : inserted)
                                      context->objectWithID(id);
                              }));
            manager.deregisterManagedObjectContext(context);
            auto target = fresh();
            merge = std::min(merge, korvaneBenchFastest(1, [&] {
                                 for (const KPNotification& save : saves)
                                     target->mergeChangesFromContextDidSaveNotification(save);
                             }));
            manager.deregisterManagedObjectContext(target);
        }
        std::printf("merge: %lld saves inserting %lld objects; merge %.1f ms, faults by identifier %.1f ms\n",
                    qlonglong(saves.size()), qlonglong(inserted.size()), merge * 1e3, faults * 1e3);
        ok &= !inserted.isEmpty();
        ok &= korvaneBenchGoal("main thread's merge of the chain's saves / registering the objects as unfired faults", merge / faults,
                               "<=", 2.0);
    }

    // Resident memory over 2,000 clips against 1,000, each chain in a child process of its own,
    // read at the chain's end with the library open. The goal counts the memory held then: the
    // allocator's free memory, which it keeps or hands back as its heaps happen to lie, is
    // returned (malloc_trim) before each reading; the figures with it are printed beside, and so
    // is what stays held once the library is closed (the per-item leftovers).
    long gained[3] = {0, 0, 0}, asItStands[3] = {0, 0, 0}, leftOver[3] = {0, 0, 0};
    for (int scale : {1, 2}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), folder, QString::number(scale)});
        child.waitForFinished(600000);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        gained[scale] = figures.value(0).toLong();
        asItStands[scale] = figures.value(1).toLong();
        leftOver[scale] = figures.value(2).toLong();
        ok &= child.exitCode() == 0;
    }
    std::printf("memory: %ld KiB held over 1,000 clips, %ld KiB over 2,000; with the allocator's free memory %ld and %ld KiB (%.2f); "
                "held after closing the library %ld and %ld KiB\n",
                gained[1], gained[2], asItStands[1], asItStands[2], asItStands[1] > 0 ? double(asItStands[2]) / double(asItStands[1]) : 0.0,
                leftOver[1], leftOver[2]);
    ok &= gained[1] > 0 && korvaneBenchGoal("resident memory gained over 2,000 clips / over 1,000", double(gained[2]) / double(gained[1]), "<=", 2.2);
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
