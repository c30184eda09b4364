// Clip thumbnails of a card against ffmpeg in the same run. The card: 2,000 clips registered in a
// library, hard links to 40 files of 1920 × 1080, 4 s (20 long-GOP H.264, 20 ProRes 422; one of
// each is encoded and copied, so the card costs 40 files of disk). The baseline is one ffmpeg
// grab of the poster frame per clip (-ss <poster time> -frames:v 1 -vf scale=512:-2 -q:v 3).
// Before timing, both sides read each of the 40 files once, so both read them from the page cache.
// - first thumbnail: adding the operation for all 2,000 versions to its first step notification,
//   at most 2 times the median of five grabs of the first clip, process start included;
// - all done: the operation's wall time, at most 1.5 times the grabs with -threads 1 run by
//   xargs -P with as many at once as the benchmark may use cores;
// - memory: peak resident memory of the 2,000-clip run at most 1.3 times a 200-clip run's, each
//   in a child process;
// - 100,000 requests to the thumbnail controller from four threads between two ticks: at most 2
//   times inserting the same identifiers into a hand-written mutex-guarded ordered set, and
//   one operation submitted.
#include "bench/KorvaneBenchClips.h"
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXThumbnailController.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kThumbnailsBenchClips = 2000;
constexpr int kThumbnailsBenchFiles = 40;
constexpr int kThumbnailsBenchFrames = 96; // 4 s at 24 frames per second
// The poster frame at the default position 0.5, and its time.
constexpr int kThumbnailsBenchPosterFrame = (kThumbnailsBenchFrames - 1) / 2;
const std::string kThumbnailsBenchPosterTime = std::to_string(kThumbnailsBenchPosterFrame / 24.0);

using KXBenchClock = std::chrono::steady_clock;

double kxSecondsSince(KXBenchClock::time_point start)
{
    return std::chrono::duration<double>(KXBenchClock::now() - start).count();
}

long kxPeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int kxAllowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A clip of the card: its version in the bin, the movie as its resource.
KXVideoVersionRef kxBenchClip(KDManagedObjectContext* c, const KXFolderRef& bin, const QString& movie, int i)
{
    const auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(QStringLiteral("A001C%1").arg(i, 4, 10, QLatin1Char('0')));
    clip->setPixelWidth(1920);
    clip->setPixelHeight(1080);
    clip->setDuration(kThumbnailsBenchFrames);
    clip->setFps(24);
    auto metadata = std::dynamic_pointer_cast<KXMetadata>(c->insertNewObjectForEntityForName(QStringLiteral("Metadata")));
    metadata->setHeaderType(4); // a movie
    clip->setMetadata(metadata);
    if (const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(c, movie, false))
        resource->setOwner(clip);
    return std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
}

// Runs the operation over the versions and waits: its wall time and that of its first step.
bool kxRunThumbnails(const KXObjectIDList& ids, double* first, double* all)
{
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), ids);
    std::atomic<double> firstStep{-1};
    const auto start = KXBenchClock::now();
    KPNotificationObservation step(KXCreateThumbnailsOperationStepFinished, dynamic_cast<const void*>(operation.get()),
                                   [&](const KPNotification&) {
                                       if (firstStep.load() < 0)
                                           firstStep = kxSecondsSince(start);
                                   });
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
    operation->waitUntilFinished();
    *all = kxSecondsSince(start);
    *first = firstStep.load();
    return !operation->isFailed();
}

// The hand-written collector the controller is measured against.
struct KXHandOrderedSet
{
    std::mutex mutex;
    QList<KPManagedObjectID> order;
    QSet<KPManagedObjectID> members;
    void insert(const KPManagedObjectID& id)
    {
        std::lock_guard lock(mutex);
        if (!members.contains(id)) {
            members.insert(id);
            order.append(id);
        }
    }
};

// 100,000 calls from four threads, each with one object; the seconds they took.
double kxFromFourThreads(const std::function<void(int)>& call)
{
    const auto start = KXBenchClock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25000; ++i)
                call(t * 25000 + i);
        });
    for (std::thread& thread : threads)
        thread.join();
    return kxSecondsSince(start);
}

// The child: registers the clips (links in the folder) in a library of its own and renders their
// posters, then prints "first all peakKiB" and, with the controller asked for, "schedule hand
// operations".
int kxChild(const QString& links, int clips, bool controller)
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    KDManagedObjectContext* main = manager ? manager->managedObjectContext().get() : nullptr;
    if (!main)
        return 2;
    KXJobsModelAccess::setModelManager(manager.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Card"));
    QList<KXVideoVersionRef> versions;
    for (int i = 0; i < clips; ++i)
        versions.append(kxBenchClip(main, bin, QDir(links).filePath(QStringLiteral("clip-%1.mov").arg(i)), i));
    if (!main->save())
        return 3;
    KXObjectIDList ids;
    for (const KXVideoVersionRef& version : versions)
        ids.append(version->objectID());

    // As in the application, the filters are loaded and the logging has started before any
    // thumbnail is asked for; each distinct file is read once.
    KUFilterFactory::sharedFactory();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    double first = 0, all = 0;
    if (!kxRunThumbnails(ids.mid(0, kThumbnailsBenchFiles), &first, &all))
        return 4;
    if (!kxRunThumbnails(ids, &first, &all))
        return 5;
    int written = 0;
    for (const KXVideoVersionRef& version : versions)
        written += QFileInfo(KXVersionThumbnail::posterPath(*version)).size() > 0 ? 1 : 0;
    if (written != clips) {
        std::fprintf(stderr, "%d of %d posters written\n", written, clips);
        return 6;
    }
    std::printf("%.6f %.6f %ld\n", first, all, kxPeakResidentKiB());
    if (!controller)
        return 0;

    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    queue.setSuspended(true);
    QList<KPObjectRef> objects;
    for (const KXVideoVersionRef& version : versions)
        objects.append(version);
    // The callers' lists, made beforehand: a request names objects a caller already holds.
    std::vector<QList<KPObjectRef>> requests;
    requests.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        requests.push_back({objects[i % objects.size()]});
    KXThumbnailController thumbnails;
    double scheduled = 1e9, byHand = 1e9;
    // Alternating rounds; the fastest of each.
    for (int round = 0; round < 5; ++round) {
        scheduled = std::min(
            scheduled, kxFromFourThreads([&](int i) { thumbnails.scheduleUpdateOfThumbnailables(requests[size_t(i)]); }));
        // A tick between rounds: the next round's requests are new again.
        if (round < 4)
            thumbnails.updateThumbnailsNow();
        KXHandOrderedSet hand;
        byHand = std::min(byHand, kxFromFourThreads([&](int i) {
                              hand.insert(std::static_pointer_cast<KPManagedObject>(objects[i % objects.size()])->objectID());
                          }));
    }
    const qsizetype pending = thumbnails.pendingThumbnailableIDs().size();
    const qsizetype submittedBefore = queue.operations().size();
    thumbnails.updateThumbnailsNow();
    const qsizetype operations = queue.operations().size() - submittedBefore;
    std::printf("%.6f %.6f %lld %lld\n", scheduled, byHand, static_cast<long long>(operations),
                static_cast<long long>(pending));
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    return 0;
}

// Runs this program as a child over the card; its printed lines, empty on a failure.
QList<QByteArray> kxRunChild(const QString& self, const QString& links, int clips, bool controller)
{
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("figures.txt"));
    const std::vector<std::string> command = {"/usr/bin/env",
                                              "HOME=" + home.path().toStdString(),
                                              "XDG_CONFIG_HOME=" + home.path().toStdString(),
                                              "XDG_DATA_HOME=" + home.path().toStdString(),
                                              "XDG_CACHE_HOME=" + home.path().toStdString(),
                                              "XDG_STATE_HOME=" + home.path().toStdString(),
                                              "KORVANE_THUMBNAILS_BENCH_OUT=" + out.toStdString(),
                                              self.toStdString(),
                                              "--child",
                                              links.toStdString(),
                                              std::to_string(clips),
                                              controller ? "controller" : "posters"};
    if (korvaneBenchRunProgram(command) != 0)
        return {};
    QFile figures(out);
    return figures.open(QIODevice::ReadOnly) ? figures.readAll().trimmed().split('\n') : QList<QByteArray>();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child") {
        // The figures go to a file: the child's standard output is dropped.
        if (!std::freopen(qgetenv("KORVANE_THUMBNAILS_BENCH_OUT").constData(), "w", stdout))
            return 1;
        QCoreApplication application(argc, argv);
        const int status = kxChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::string(argv[4]) == "controller");
        std::fflush(stdout);
        // The process ends here: the shared singletons are not taken apart.
        _exit(status);
    }
    QCoreApplication application(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir folder;
    if (ffmpeg.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const QDir dir(folder.path());
    dir.mkpath(QStringLiteral("files"));
    dir.mkpath(QStringLiteral("card"));
    dir.mkpath(QStringLiteral("grabs"));
    // The 40 files: one H.264 and one ProRes encoded, each copied 19 times.
    const QStringList files = korvaneBenchPatternMovies(ffmpeg, dir.filePath(QStringLiteral("files")), QStringLiteral("file"),
                                                        kThumbnailsBenchFiles, kThumbnailsBenchFrames, 12);
    if (files.isEmpty())
        return 1;
    // The card: hard links, clip i to file i mod 40.
    QStringList clips;
    for (int i = 0; i < kThumbnailsBenchClips; ++i) {
        clips.append(dir.filePath(QStringLiteral("card/clip-%1.mov").arg(i)));
        if (::link(QFile::encodeName(files[i % kThumbnailsBenchFiles]).constData(),
                   QFile::encodeName(clips[i]).constData()) != 0) {
            std::fprintf(stderr, "the card's links could not be made\n");
            return 1;
        }
    }
    const auto grab = [&](int i, bool oneThread) {
        std::vector<std::string> command = {QFile::encodeName(ffmpeg).toStdString(), "-v", "error", "-y"};
        if (oneThread)
            command.insert(command.end(), {"-threads", "1"});
        command.insert(command.end(), {"-ss", kThumbnailsBenchPosterTime, "-i", QFile::encodeName(clips[i]).toStdString(),
                                       "-frames:v", "1", "-vf", "scale=512:-2", "-q:v", "3",
                                       QFile::encodeName(dir.filePath(QStringLiteral("grabs/%1.jpg").arg(i))).toStdString()});
        return command;
    };
    for (int k = 0; k < kThumbnailsBenchFiles; ++k)
        if (korvaneBenchRunProgram(grab(k, false)) != 0) {
            std::fprintf(stderr, "ffmpeg could not grab a poster\n");
            return 1;
        }
    std::vector<double> firstGrabs;
    for (int r = 0; r < 5; ++r) {
        const auto start = KXBenchClock::now();
        korvaneBenchRunProgram(grab(0, false));
        firstGrabs.push_back(kxSecondsSince(start));
    }
    std::sort(firstGrabs.begin(), firstGrabs.end());
    const double firstGrab = firstGrabs[2];

    // Every grab, one thread each, as many at once as there are cores.
    const QString list = dir.filePath(QStringLiteral("grabs.txt"));
    {
        QFile lines(list);
        if (!lines.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < kThumbnailsBenchClips; ++i) {
            std::vector<std::string> command = grab(i, true);
            command.erase(command.begin());
            std::string line;
            for (const std::string& argument : command)
                line += (line.empty() ? "" : " ") + argument;
            lines.write(QByteArray::fromStdString(line + "\n"));
        }
    }
    const int cores = kxAllowedCores();
    const auto grabsStart = KXBenchClock::now();
    const int xargs = korvaneBenchRunProgram({"xargs", "-a", QFile::encodeName(list).toStdString(), "-P",
                                              std::to_string(cores), "-L", "1", QFile::encodeName(ffmpeg).toStdString()});
    const double allGrabs = kxSecondsSince(grabsStart);
    if (xargs != 0) {
        std::fprintf(stderr, "the grabs failed\n");
        return 1;
    }

    std::printf("ffmpeg on %d cores: median grab of the first clip %.0f ms, all %d grabs %.1f s\n", cores, firstGrab * 1e3,
                kThumbnailsBenchClips, allGrabs);
    std::fflush(stdout);
    const QString self = QCoreApplication::applicationFilePath();
    const QList<QByteArray> small = kxRunChild(self, dir.filePath(QStringLiteral("card")), kThumbnailsBenchClips / 10, false);
    const QList<QByteArray> large = kxRunChild(self, dir.filePath(QStringLiteral("card")), kThumbnailsBenchClips, true);
    if (small.size() < 1 || large.size() < 2) {
        std::fprintf(stderr, "a child run failed (the library's model is found beside the build's libraries)\n");
        return 1;
    }
    const QList<QByteArray> smallFigures = small[0].split(' ');
    const QList<QByteArray> figures = large[0].split(' ');
    const QList<QByteArray> controller = large[1].split(' ');
    const double first = figures[0].toDouble(), all = figures[1].toDouble();
    const double peakSmall = smallFigures[2].toDouble(), peakLarge = figures[2].toDouble();
    const double scheduled = controller[0].toDouble(), byHand = controller[1].toDouble();
    std::printf("%d clips on %d cores: first thumbnail %.0f ms (ffmpeg grab %.0f ms), all %.1f s (ffmpeg grabs %.1f s), "
                "peak %.0f MiB (200 clips %.0f MiB), 100,000 requests %.1f ms (by hand %.1f ms, %s operation, %s pending)\n",
                kThumbnailsBenchClips, cores, first * 1e3, firstGrab * 1e3, all, allGrabs, peakLarge / 1024,
                peakSmall / 1024, scheduled * 1e3, byHand * 1e3, controller[2].constData(), controller[3].constData());
    bool ok = korvaneBenchGoal("first thumbnail / median ffmpeg grab", first / firstGrab, "<=", 2.0, "x");
    ok &= korvaneBenchGoal("all thumbnails / ffmpeg grabs by xargs -P", all / allGrabs, "<=", 1.5, "x");
    ok &= korvaneBenchGoal("peak memory 2,000 / 200 clips", peakLarge / peakSmall, "<=", 1.3, "x");
    ok &= korvaneBenchGoal("100,000 requests / hand-written ordered set", scheduled / byHand, "<=", 2.0, "x");
    ok &= korvaneBenchGoal("operations submitted for them", controller[2].toDouble(), "<=", 1.0);
    return ok ? 0 : 1;
}
