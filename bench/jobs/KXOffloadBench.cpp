// An offload through the job engine (submit to the job's final state, registration excluded)
// against the same kvncopy command lines run by a plain driver with the same parallelism
// (xargs -P 4), both from cold caches in the same run; with the small-task queue on and off.
// During the engine's run: the longest main-thread stall and the number of applied batches.
//
// Sizes: KORVANE_OFFLOAD_BENCH_FILES files of 1 MB (default 5,000) and one file of
// KORVANE_OFFLOAD_BENCH_LARGE_MIB MiB (default 2,048), to two destinations. KORVANE_OFFLOAD_BENCH_SMALL_QUEUE
// "on" or "off" runs that line alone (both by default).
// Then a camera card (20 movie files and a 200-frame sequence, half the bytes each) at a tenth of
// 4 GiB, at 4 GiB and at 40 GiB where the disk has room, with the small-task queue on.
// KORVANE_OFFLOAD_BENCH_PART "files" or "cards" runs that part alone; KORVANE_OFFLOAD_BENCH_CARDS
// lists the card sizes to run ("tenth,full,ten", the default).

#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tools/KXTask.h"
#include "jobs/registration/KXTaskFactory.h"
#include "logging/KULogger.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPXPCConnection.h"
#include "platform/store/KPManagedObjectContext.h"
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// The xargs run builds the same layout by hand, as the card's folder name plus the path below it,
// so a change here needs the matching change there.
const QString kOffloadBenchPattern = QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/");

// The same offload with every task on the task queue (four wide): the small-task queue off.
class KXOffloadBenchNoSmallQueue : public KXOffloadJobOperation
{
public:
    using KXOffloadJobOperation::KXOffloadJobOperation;
    // The answer does not depend on the task. The inherited constructors let the factory build
    // this class from a job just like its base.
    bool takesSmallTaskQueue(const KXCopyTaskRef&) const override { return false; }
};

int offloadBenchEnvironmentNumber(const char* name, int fallback)
{
    // An unset, unreadable or negative value gives the fallback, while 0 is kept: with
    // KORVANE_OFFLOAD_BENCH_FILES at 0 the card holds just the large file.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

void offloadBenchWrite(const QString& path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The same seed gives the same bytes in another run. Random content also gains nothing on a
    // file system that compresses.
    QRandomGenerator generator(seed);
    QByteArray chunk(4 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        // The range is counted in 32-bit numbers, so the 4 MiB chunk takes 1,048,576 of them. It
        // is filled anew for each write, so a large file does not repeat one chunk.
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        // The last write is cut to what is left: a file of 10 MiB is written as 4, 4 and 2 MiB.
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        file.write(chunk.constData(), n);
        written += n;
    }
}

// The sources leave the page cache (and everything written so far reaches the disk).
void offloadBenchDropCaches(const QStringList& files)
{
    ::sync();
    // POSIX_FADV_DONTNEED does not discard pages still waiting to be written, which is why the
    // sync has to come first. Offset and length 0 stand for the whole file.
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The scene is filled in a fixed order. The caller sets root, then adds files and sequences, and
// offloadBenchRegisterClips turns the clips into library objects and fills card, resources and
// versions. Both the engine's run and the xargs run read it afterwards, so they work on the same
// card.
struct OffloadBenchScene
{
    KXLibraryFixture library;
    QString root;
    KXVolumeRef card;
    QStringList files; // every file of the card, frames included
    // One clip each: a file, or a sequence by its identifier with its frames' bytes.
    struct Clip
    {
        // For a sequence this is the identifier and not a file on disk, so code that opens files
        // has to go through the scene's files list.
        QString path;
        bool sequence = false;
        qint64 bytes = 0;
    };
    QList<Clip> clips;
    // The two lists run in parallel: the entries at one index belong to the same clip.
    QList<KPManagedObjectID> resources, versions;

    // One file adds one entry to both lists. A sequence adds all its frames to files but a single
    // entry to clips.
    void addFile(const QString& path, qint64 bytes, quint32 seed)
    {
        offloadBenchWrite(path, bytes, seed);
        files.append(path);
        clips.append({path, false, bytes});
    }
    // Frames prefix0001postfix and on, as a camera writes them.
    void addSequence(const QString& prefix, const QString& postfix, int frames, qint64 frameBytes, quint32 seed)
    {
        for (int i = 1; i <= frames; ++i) {
            files.append(prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + postfix);
            // Adding the frame number to the seed gives the frames different content.
            offloadBenchWrite(files.last(), frameBytes, seed + quint32(i));
        }
        // With the prefix "A002C001.", 200 frames and the postfix ".ari" the identifier reads
        // "A002C001.1-200####.ari", and the clip's size is the sum of its frames.
        clips.append({prefix + QStringLiteral("1-%1####").arg(frames) + postfix, true, frameBytes * frames});
    }
};

// One clip (version and resource) per file of the card, saved.
void offloadBenchRegisterClips(OffloadBenchScene& scene)
{
    KDManagedObjectContext* context = scene.library.context.get();
    // The inserts of all clips form one transaction, which is ended before the save.
    auto transaction = context->beginTransactionWithName(QStringLiteral("clips"));
    scene.card = scene.library.insert<KXVolume>(QStringLiteral("Volume"));
    scene.card->setLabel(QStringLiteral("CARD"));
    // The volume is mounted at the card folder inside root, so the paths stored for the resources
    // start below that folder.
    scene.card->setMountPath(scene.root + QStringLiteral("/card"));
    QList<KXVideoClipRef> clips;
    for (const OffloadBenchScene::Clip& file : scene.clips) {
        auto clip = scene.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QFileInfo(file.path).completeBaseName());
        auto version = scene.library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setOwner(clip);
        auto resource = scene.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setVolume(scene.card);
        // Cutting off the mount path leaves the leading slash: the first small file becomes
        // "/Card/CLIPS/0/C00000.mov".
        resource->setRelativePath(file.path.mid(scene.card->mountPath().size()));
        resource->setRelativeScanPath(QStringLiteral("/Card"));
        resource->setResourceType(file.sequence ? 0 : 1);
        resource->setFileSize(file.bytes);
        resource->setOwner(clip);
        clips.append(clip);
    }
    context->endTransaction(transaction);
    context->save();
    // The IDs are read after the save and in the order of scene.clips, which keeps resources and
    // versions in step.
    for (const KXVideoClipRef& clip : clips) {
        scene.resources.append(clip->videoResources().first()->objectID());
        scene.versions.append(clip->versions().first()->objectID());
    }
}

// The job is built in two saved steps, first the job with its source and destinations, then the
// copy tasks. The task factory is given IDs and not objects, so what it refers to is in the
// library before it runs.
KXOffloadJobRef offloadBenchMakeJob(OffloadBenchScene& scene, const QStringList& destinations)
{
    KDManagedObjectContext* context = scene.library.context.get();
    auto transaction = context->beginTransactionWithName(QStringLiteral("job"));
    KXGeneralCopyOptions options;
    // The hash has to match the "-t sha1" of the xargs run, or the two sides would do different
    // work.
    options.hashMode()->setSelectedElement(XBEnumHashModeSHA1());
    const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(options, context);
    QList<KXDestinationPathRef> paths;
    for (const QString& folder : destinations) {
        QDir().mkpath(folder);
        auto volume = scene.library.insert<KXVolume>(QStringLiteral("Volume"));
        volume->setLabel(QFileInfo(folder).fileName());
        // Each destination folder poses as a volume of its own, labelled with the folder's name,
        // so the pattern below is resolved from that folder.
        volume->setMountPath(folder);
        auto path = scene.library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(QStringLiteral("/") + kOffloadBenchPattern);
        paths.append(path);
    }
    // This source path is the same "/Card" that the resources carry as their scan path.
    auto source = XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(context, scene.card, QStringLiteral("/Card"));
    auto job = XMManagedObjectContext::insertNewOffloadJobWithSourcePath(context, source, paths);
    job->setState(KXWorkState::scheduledWorkState());
    context->endTransaction(transaction);
    context->save();
    QList<KPManagedObjectID> pathIDs;
    for (const KXDestinationPathRef& path : paths)
        pathIDs.append(path->objectID());
    transaction = context->beginTransactionWithName(QStringLiteral("tasks"));
    const auto tasks = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(pathIDs, QStringLiteral("Card"), QString(), scene.resources,
                                                                          scene.versions, blob->objectID(), job->objectID(), context);
    // If the factory gives no result, the empty list skips the loop and the function returns null
    // at its end. An ID whose object is not an activity task is passed over.
    for (const KPManagedObjectID& id : tasks.value_or(QList<KPManagedObjectID>()))
        if (auto task = std::dynamic_pointer_cast<KXActivityTask>(context->existingObjectWithPermanentID(id))) {
            // The tasks get the scheduled state that the job already has, and become its children
            // before the second save.
            task->setState(KXWorkState::scheduledWorkState());
            job->addChildrenObject(task);
        }
    context->endTransaction(transaction);
    context->save();
    return tasks ? job : nullptr;
}

// A run that could not start is returned with these defaults, so succeeded stays false and the
// comparison reports it as failed.
struct OffloadBenchRun
{
    double seconds = 0;
    double longestStallMs = 0;
    double longestStallAt = 0; // seconds after the submit
    quint64 batches = 0;
    // The main context's saves on the main thread (will-save to did-save), seconds after the submit.
    QList<std::pair<double, double>> mainThreadSaves;
    bool succeeded = false;

    // Without a save on the main thread the result is 0.
    double longestSaveMs() const
    {
        double longest = 0;
        for (const auto& [begin, end] : mainThreadSaves)
            longest = std::max(longest, (end - begin) * 1e3);
        return longest;
    }
    double allSavesSeconds() const
    {
        double sum = 0;
        for (const auto& [begin, end] : mainThreadSaves)
            sum += end - begin;
        return sum;
    }
    // How much of the longest stall the main thread spent saving the library.
    double longestStallInSavesMs() const
    {
        // Both spans are on the clock started at the submit, so they can be cut against each
        // other. For a stall from 2.0 s to 2.3 s, a save from 1.9 s to 2.1 s adds 0.1 s and one
        // from 2.2 s to 2.5 s adds another 0.1 s, 200 ms together. A save outside the stall would
        // give a negative length, which is raised to 0.
        const double from = longestStallAt, to = longestStallAt + longestStallMs / 1e3;
        double sum = 0;
        for (const auto& [begin, end] : mainThreadSaves)
            sum += std::max(0.0, std::min(end, to) - std::max(begin, from));
        return sum * 1e3;
    }
};

OffloadBenchRun offloadBenchThroughEngine(OffloadBenchScene& scene, const QString& runFolder, bool smallTaskQueue)
{
    OffloadBenchRun run;
    // The flag is captured by value, because the factory keeps the function beyond this statement.
    // Both branches give a pointer to the base operation.
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXOffloadJob"), [smallTaskQueue](const KXActivityJob& job) {
        return smallTaskQueue ? std::make_shared<KXOffloadJobOperation>(job) : std::make_shared<KXOffloadBenchNoSmallQueue>(job);
    });
    // With the small-task queue off, the task queue alone has to match the four runs of xargs -P
    // 4, so it gets width 4 instead of 2. This is set before the job is submitted.
    KPUserDefaults::standardUserDefaults().setInteger(smallTaskQueue ? 2 : 4, KXMaxConcurrentTaskCountKey);
    const KXOffloadJobRef job = offloadBenchMakeJob(scene, {runFolder + QStringLiteral("/A"), runFolder + QStringLiteral("/B")});
    if (!job)
        return run;
    // The caches are dropped after the job has been built and saved, and before the clock starts,
    // so neither the preparation nor warm sources enter the time.
    offloadBenchDropCaches(scene.files);
    KXWorkDispatcher& dispatcher = KXWorkDispatcher::sharedDispatcher();
    // The dispatcher is shared by all runs and its counter goes on counting, so a run's batches
    // are a difference.
    const quint64 batchesBefore = dispatcher.appliedBatchCount();
    QElapsedTimer clock, tick;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    // The timer is due every 10 ms, so what a gap has beyond that is the time the main thread was
    // held up. A gap of 85 ms is a stall of 75 ms which began 75 ms before now. The first tick has
    // nothing to compare with and just starts the measurement.
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        if (tick.isValid() && double(tick.nsecsElapsed()) / 1e6 - 10.0 > run.longestStallMs) {
            run.longestStallMs = double(tick.nsecsElapsed()) / 1e6 - 10.0;
            run.longestStallAt = double(clock.nsecsElapsed()) / 1e9 - run.longestStallMs / 1e3;
        }
        tick.start();
    });
    const auto* mainContext = static_cast<const KPManagedObjectContext*>(KXJobsModelAccess::mainContext().get());
    // A negative value means that no save is under way on the main thread.
    double saveBegan = -1;
    KPNotificationObservation willSave(KPManagedObjectContextWillSaveNotification, mainContext, [&](const KPNotification&) {
        if (KPMainThread::isMainThread())
            saveBegan = double(clock.nsecsElapsed()) / 1e9;
    });
    // A save is recorded only when its beginning was seen on the main thread. The mark is then
    // reset, so one beginning cannot be paired with two ends.
    KPNotificationObservation didSave(KPManagedObjectContextDidSaveNotification, mainContext, [&](const KPNotification&) {
        if (KPMainThread::isMainThread() && saveBegan >= 0)
            run.mainThreadSaves.append({saveBegan, double(clock.nsecsElapsed()) / 1e9});
        saveBegan = -1;
    });
    // The clock starts ahead of the probe and the submit, because the probe and the save observers
    // read it for their times.
    clock.start();
    stallProbe.start(10);
    auto submit = std::make_shared<KXSubmitJobOperation>(job->objectID());
    // Calling main directly runs the submission on this thread, inside the measured time, without
    // a queue in between.
    submit->main();
    // The wait below needs both an empty queue and a finished job. The probe must run until it is
    // over, since its ticks make sure that the condition is looked at again.
    KPOperationQueue& queue = KXOperationManager::sharedManager().genericJobOperationQueue();
    // The main event loop waits for events as the application's does (the stall probe wakes it every
    // 10 ms): the timed form of processEvents never waits, and its spinning took a core from the tools.
    while (!(queue.operationCount() == 0 && job->isFinished()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The time is taken before the last flush, while the batches are counted after it, so a final
    // batch shows in the count but not in the seconds.
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    stallProbe.stop();
    dispatcher.updateTaskTimerFired();
    run.batches = dispatcher.appliedBatchCount() - batchesBefore;
    // Any other final state counts as a failed run, however fast it was.
    run.succeeded = job->state() == KXWorkState::finishedSuccessfullyWorkState();
    return run;
}

// The result is in seconds, and -1 stands for a run that could not be made or that failed.
double offloadBenchThroughXargs(const OffloadBenchScene& scene, const QString& runFolder)
{
    // The engine's command lines: one run per clip, a sequence in one run with its frames' folders.
    QByteArray arguments;
    int lines = 0;
    for (const OffloadBenchScene::Clip& clip : scene.clips) {
        // The card's own folder is cut off as well, so the path reads "/CLIPS/0/C00000.mov" and
        // can follow "/A/Card".
        const QString relative = clip.path.mid(scene.root.size() + QStringLiteral("/card/Card").size());
        // A sequence is copied into a folder, so its destination ends in a slash
        // ("/Frames/A002C001/"), while a file's destination names the file.
        const QString destination =
            clip.sequence ? kpStringByDeletingLastPathComponent(relative) + QLatin1Char('/') : relative;
        // The six arguments here, one more for either kind of clip and the three paths make ten,
        // the count given to xargs with "-n". A new option has to change both places.
        QStringList line{QStringLiteral("-v"), QStringLiteral("-p"), QStringLiteral("0"),
                         QStringLiteral("-f"), QStringLiteral("-t"), QStringLiteral("sha1")};
        if (clip.sequence)
            line.append(QStringLiteral("-s"));
        line << clip.path << runFolder + QStringLiteral("/A/Card") + destination
             << runFolder + QStringLiteral("/B/Card") + destination;
        // xargs takes a fixed count of arguments per run: a file's line gets a no-op "-v" more.
        if (!clip.sequence)
            line.prepend(QStringLiteral("-v"));
        // A zero byte cannot occur in a path, so with "-0" no name needs quoting.
        for (const QString& argument : line)
            arguments += QFile::encodeName(argument) + '\0';
        ++lines;
    }
    // With an empty list xargs would still run kvncopy once, without paths, so a scene without
    // clips ends here.
    if (lines == 0)
        return -1;
    // The list lies beside the run folder, which has not been created at this point. Removing that
    // folder does not remove the list, so the caller deletes it separately.
    const QString listPath = runFolder + QStringLiteral(".args");
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly))
        return -1;
    list.write(arguments);
    list.close();
    // The engine's run has read the sources into the cache, so they are dropped again to give
    // xargs the same cold start.
    offloadBenchDropCaches(scene.files);
    QElapsedTimer clock;
    clock.start();
    QProcess xargs;
    xargs.setStandardOutputFile(QProcess::nullDevice());
    xargs.setStandardInputFile(listPath);
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-n"), QStringLiteral("10"), QStringLiteral("-P"), QStringLiteral("4"),
                 KPXPC::toolsFolder() + QStringLiteral("/kvncopy")});
    // There is no time limit, since a large card can take long. xargs ends with a non-zero code
    // when one of its runs failed, which makes the whole measurement invalid.
    if (!xargs.waitForFinished(-1) || xargs.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// The engine's run and xargs' in turn, for each mode asked; false when a run failed or a goal is OVER.
bool offloadBenchCompare(OffloadBenchScene& scene, const QList<bool>& smallQueueModes, const char* goalPrefix)
{
    bool passed = true;
    for (const bool small : smallQueueModes) {
        const QString engineFolder = scene.root + (small ? QStringLiteral("/engine-small") : QStringLiteral("/engine-plain"));
        const OffloadBenchRun engine = offloadBenchThroughEngine(scene, engineFolder, small);
        // The engine's copies go before xargs writes its own, so two copies at most lie beside the
        // card. The free-space check in main counts on this, and neither removal falls into a
        // measured time.
        QDir(engineFolder).removeRecursively();
        const QString plainFolder = scene.root + QStringLiteral("/xargs");
        const double plain = offloadBenchThroughXargs(scene, plainFolder);
        QDir(plainFolder).removeRecursively();
        QFile::remove(plainFolder + QStringLiteral(".args"));
        // A failed run has no meaningful ratio, so the goal is left out and the next mode still
        // gets its turn. If both sides failed, the engine is the one named.
        if (!engine.succeeded || plain <= 0) {
            std::printf("the %s run failed\n", engine.succeeded ? "xargs" : "engine");
            passed = false;
            continue;
        }
        std::printf("small-task queue %s: engine %.2f s, xargs -P 4 %.2f s; longest main-thread stall %.1f ms "
                    "(from %.1f s, %.1f ms of it saving the library); %llu batches (%.2f a second); "
                    "%lld library saves on the main thread, longest %.1f ms, %.2f s in all\n",
                    small ? "on" : "off", engine.seconds, plain, engine.longestStallMs, engine.longestStallAt,
                    engine.longestStallInSavesMs(), static_cast<unsigned long long>(engine.batches),
                    double(engine.batches) / engine.seconds, static_cast<long long>(engine.mainThreadSaves.size()),
                    engine.longestSaveMs(), engine.allSavesSeconds());
        const std::string goal = std::string(goalPrefix) + (small ? ", small-task queue on" : ", small-task queue off");
        // The engine may take a fifth longer than xargs: 12 s against 10 s is just within the
        // goal.
        if (!korvaneBenchGoal(goal.c_str(), engine.seconds / plain, "<=", 1.2))
            passed = false;
    }
    return passed;
}

qint64 offloadBenchFreeBytes(const QString& folder)
{
    struct statvfs facts
    {
    };
    // If the file system cannot be asked, 0 bytes count as free, and the card is skipped instead
    // of filling an unknown disk.
    if (::statvfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before the multiplication, so large disks do not overflow.
    return qint64(facts.f_bavail) * qint64(facts.f_frsize);
}
} // namespace

int main(int argc, char** argv)
{
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-offload-bench-XXXXXX";
    // The X characters are replaced in place, so home is the name of a new, empty folder
    // afterwards.
    if (!mkdtemp(home.data()))
        return 1;
    // The environment is set before the application object is created, so that settings and caches
    // are looked up under the temporary folder from the start.
    setenv("XDG_CONFIG_HOME", home.constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-korvane-bench-bus", 1);
    QCoreApplication app(argc, argv);
    // The application's logger runs long before any offload: its thread's start-up pause passes
    // while the cards are written, not inside a measured run's first log call.
    KULogger::sharedLogger();
    // This comes before any job is built, because the destination pattern consists of wildcards.
    kxRegisterTestWildcardCategories();
    const int fileCount = offloadBenchEnvironmentNumber("KORVANE_OFFLOAD_BENCH_FILES", 5000);
    const int largeMiB = offloadBenchEnvironmentNumber("KORVANE_OFFLOAD_BENCH_LARGE_MIB", 2048);
    const QByteArray part = qgetenv("KORVANE_OFFLOAD_BENCH_PART");
    int result = 0;
    if (part.isEmpty() || part == "files") {
        OffloadBenchScene scene;
        scene.root = scene.library.folder;
        // The scene owns the manager, and the access class gets a plain pointer to it. The pointer
        // is set before a job runs and cleared before the scene goes out of scope.
        KXJobsModelAccess::setModelManager(scene.library.manager.get());
        // A folder takes 500 files: file 1234 becomes CLIPS/2/C01234.mov and is written with seed
        // 1235.
        for (int i = 0; i < fileCount; ++i)
            scene.addFile(scene.root +
                              QStringLiteral("/card/Card/CLIPS/%1/C%2.mov").arg(i / 500).arg(i, 5, 10, QLatin1Char('0')),
                          1000000, quint32(i + 1));
        // The size is widened before the shift, because the default of 2,048 MiB is 2,147,483,648
        // bytes, one more than an int can hold.
        scene.addFile(scene.root + QStringLiteral("/card/Card/LARGE/L0001.mov"), qint64(largeMiB) << 20, 7);
        offloadBenchRegisterClips(scene);
        std::printf("offload of %d files of 1 MB and one of %d MiB to two destinations\n", fileCount, largeMiB);
        const QByteArray only = qgetenv("KORVANE_OFFLOAD_BENCH_SMALL_QUEUE");
        QList<bool> modes;
        // Without the variable both modes run, the small-task queue first. With it, "on" selects
        // the first mode and any other text the second.
        for (const bool small : {true, false})
            if (only.isEmpty() || (only == "on") == small)
                modes.append(small);
        if (!offloadBenchCompare(scene, modes, "offload through the job engine against xargs"))
            result = 1;
        KXJobsModelAccess::setModelManager(nullptr);
    }
    if (part.isEmpty() || part == "cards") {
        // An unset variable gives an empty list, which the loop below takes as all sizes.
        const QStringList sizes =
            QString::fromUtf8(qgetenv("KORVANE_OFFLOAD_BENCH_CARDS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        struct Card
        {
            const char* name;
            // At full size 20 movies of 100 MiB and 200 frames of 10 MiB are 2,000 MiB each, so a
            // few large files and many smaller ones weigh the same.
            qint64 movieBytes, frameBytes;
        };
        // 20 movie files and 200 frames, half of 4 GiB each at full size.
        for (const Card& card : {Card{"tenth", 10 << 20, 1 << 20}, Card{"full", 100 << 20, 10 << 20},
                                 Card{"ten", qint64(1000) << 20, qint64(100) << 20}}) {
            if (!sizes.isEmpty() && !sizes.contains(QLatin1String(card.name)))
                continue;
            OffloadBenchScene scene;
            scene.root = scene.library.folder;
            const qint64 cardBytes = 20 * card.movieBytes + 200 * card.frameBytes;
            // The card, the engine's two copies; then xargs' two copies once the engine's are gone.
            const qint64 needed = 3 * cardBytes + (qint64(1) << 30);
            // The full card has 4,000 MiB, so 3 x 4,000 + 1,024 = 13,024 MiB must be free. The
            // check runs before anything is written for this card.
            if (const qint64 free = offloadBenchFreeBytes(scene.root); free < needed) {
                std::printf("card at %s size (%.1f GiB) skipped: %.1f GiB free, %.1f GiB needed\n", card.name,
                            double(cardBytes) / double(1 << 30), double(free) / double(1 << 30),
                            double(needed) / double(1 << 30));
                // A skipped card leaves the result as it is, so a small disk does not make the
                // program fail.
                continue;
            }
            KXJobsModelAccess::setModelManager(scene.library.manager.get());
            // The movies use the seeds 1 to 20 and the frames 1001 to 1200, so no two files of the
            // card have the same seed.
            for (int i = 0; i < 20; ++i)
                scene.addFile(scene.root + QStringLiteral("/card/Card/Clip/A001C%1.mov").arg(i + 1, 3, 10, QLatin1Char('0')),
                              card.movieBytes, quint32(i + 1));
            scene.addSequence(scene.root + QStringLiteral("/card/Card/Frames/A002C001/A002C001."), QStringLiteral(".ari"),
                              200, card.frameBytes, 1000);
            // Registration reads scene.clips, so it has to follow the last file and sequence
            // added.
            offloadBenchRegisterClips(scene);
            std::printf("offload of a card at %s size (%.1f GiB): 20 movie files of %lld MiB and 200 frames of %lld MiB "
                        "to two destinations\n",
                        card.name, double(cardBytes) / double(1 << 30), static_cast<long long>(card.movieBytes >> 20),
                        static_cast<long long>(card.frameBytes >> 20));
            const std::string goal = std::string("offload of a card at ") + card.name + " size against xargs";
            if (!offloadBenchCompare(scene, {true}, goal.c_str()))
                result = 1;
            // The next card builds its own library, so the pointer is cleared before this one goes
            // away at the end of the pass.
            KXJobsModelAccess::setModelManager(nullptr);
        }
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    // The exit code is 1 when a run failed or a goal was missed in either part, which lets a
    // script tell the outcome without reading the output.
    return result;
}
