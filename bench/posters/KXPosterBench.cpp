// The poster layer against hand-written code and the ffmpeg command in the same run:
// - 1,000,000 cache hits from 4 threads on a full 500-entry cache, at most 3 times a hand-written
//   unordered_map and list LRU under one mutex;
// - posters of 2,000 versions with a 500-entry cache, each drawn once (a child process each):
//   resident memory after 2,000 at most 1.2 times that after 500, the growth at most 1.5 times
//   that of 500 QImages of 512 × 288 held in a list; a cached poster drawn at most 2 times
//   drawing the same QImage;
// - residual posters of 200 camera stills (4000 × 3000 JPEG) and 20 movies, at most 1.2 times
//   the ffmpeg command making the same 512-pixel JPEGs one after another.
// Usage: XandorackPosterBench [--quick] (fewer stills and movies for a smoke run).
#include "bench/KorvaneBenchGoal.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResidual.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXItemCache.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <list>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using namespace XMManagedObjectContext;

namespace {

// Takes the second field of statm, the resident pages, times the page size: 25,600 pages of 4,096
// bytes are 100 MiB. Gives 0 when the file cannot be opened or has too few fields.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The hand-written baseline of the cache.
class HandLRU
{
public:
    // A hit moves the key to the back of mOrder, the most recently used end. splice relinks the
    // node without allocating or copying, and the iterator kept in mItems stays valid. A miss
    // returns an invalid QVariant.
    QVariant get(const QString& key)
    {
        std::lock_guard lock(mMutex);
        const auto found = mItems.find(key);
        if (found == mItems.end())
            return {};
        mOrder.splice(mOrder.end(), mOrder, found->second.second);
        return found->second.first;
    }
    // The map entry keeps an iterator to the key's node in the list, which lets get() move it
    // without a search. Nothing is evicted here; the bench puts its 500 keys once each and then
    // only reads.
    void put(const QString& key, const QVariant& value)
    {
        std::lock_guard lock(mMutex);
        mOrder.push_back(key);
        mItems.emplace(key, std::make_pair(value, std::prev(mOrder.end())));
    }

private:
    // Guards the list and the map together. Reads need it too, since a hit reorders the list.
    std::mutex mMutex;
    std::list<QString> mOrder;
    std::unordered_map<QString, std::pair<QVariant, std::list<QString>::iterator>> mItems;
};

// Fills both caches with the same 500 keys and values, then times reads alone, so every
// hand-written read is a hit.
bool cacheBench()
{
    QStringList keys;
    for (int i = 0; i < 500; ++i)
        keys << QStringLiteral("version-uid-%1").arg(i);
    KXItemCache cache;
    HandLRU hand;
    for (const QString& key : keys) {
        cache.setValueForKey(QVariant::fromValue(key), key);
        hand.put(key, QVariant::fromValue(key));
    }
    // Both caches are read through the same std::function and the same thread start and join, so
    // these costs weigh on both sides of the ratio.
    auto run = [&](const std::function<void(const QString&)>& read) {
        return korvaneBenchFastest(3, [&] {
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    // 7 and 500 have no common factor, so each thread goes through all 500 keys in
                    // every 500 reads. The offset of 131 starts the threads at keys 0, 131, 262
                    // and 393, so they do not ask for the same key in step.
                    for (int i = 0; i < 250000; ++i)
                        read(keys[(i * 7 + t * 131) % 500]);
                });
            // Joined inside the timed block, so the figure runs until the slowest thread is done.
            for (std::thread& thread : threads)
                thread.join();
        });
    };
    const double ours = run([&](const QString& key) { cache.valueForKey(key); });
    const double baseline = run([&](const QString& key) { hand.get(key); });
    std::printf("1,000,000 cache hits from 4 threads: %.1f ms, hand-written LRU %.1f ms\n", ours * 1e3, baseline * 1e3);
    return korvaneBenchGoal("cache hits / hand-written LRU", ours / baseline, "<=", 3.0, "x");
}

// A store in a folder of its own with one project and one media bin to put versions in. Members
// are destroyed in reverse order, so the folders and the context are released before the manager;
// keep manager declared first.
struct Library
{
    explicit Library(const QString& folder)
    {
        // The last installed model file is used, or an empty path when there is none.
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        project = insertNewProjectWithName(context.get(), QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Bin"));
    }
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXFolderRef project, bin;
};

// Child: posters of 2,000 versions drawn once each; prints "start at500 at2000 drawRatio".
int posterChild(const QString& folder)
{
    Library library(folder);
    QImage frame(512, 288, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(frame.rect(), QLinearGradient(0, 0, 512, 288));
    // Painting is ended before the image is read for encoding.
    painter.end();
    // Encoded once and written for all versions, so the files differ in path but not in content
    // and each poster costs the same to decode.
    const QByteArray jpeg = kxJpegData(frame, 0.8f);
    QDir().mkpath(KUPathUtility::thumbnailsFolder());
    QList<KXVersionRef> versions;
    for (int i = 0; i < 2000; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(
            library.context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("C%1").arg(i));
        versions.append(insertNewVersionWithResourceOwner(library.context.get(), clip, library.bin->mediaBinInfo()));
        // Each version gets a file at its own poster path, so the loop below asks for 2,000
        // separate posters although the picture is the same.
        kxWriteFileAtomically(KXVersionThumbnail::posterPath(*versions.last()), jpeg);
    }
    QImage target(512, 288, QImage::Format_ARGB32_Premultiplied);
    // Taken after the library, the versions and the files are made, so their memory is not counted
    // in the posters' growth.
    const double start = residentMiB();
    double at500 = 0;
    for (int i = 0; i < versions.size(); ++i) {
        QPainter cell(&target);
        // The poster is a temporary and is gone after this statement. What stays in memory between
        // rounds is therefore not held by this loop.
        KXVersionPoster::poster(versions[i]).draw(&cell, QRectF(0, 0, 512, 288));
        // Index 499 is the 500th poster, the point where a 500-entry cache has just filled. Later
        // posters should add little.
        if (i == 499)
            at500 = residentMiB();
    }
    const double at2000 = residentMiB();
    // A cached poster drawn against the same picture drawn directly.
    const KXPoster cached = KXVersionPoster::poster(versions.last());
    // The picture the cached poster holds, so both loops below draw the same pixels into the same
    // rectangle with the same painter.
    const QImage same = cached.image();
    constexpr int draws = 2000;
    QPainter cell(&target);
    const double poster = korvaneBenchFastest(3, [&] {
        for (int i = 0; i < draws; ++i)
            cached.draw(&cell, QRectF(0, 0, 512, 288));
    });
    const double direct = korvaneBenchFastest(3, [&] {
        for (int i = 0; i < draws; ++i)
            cell.drawImage(QRectF(0, 0, 512, 288), same);
    });
    // childFigures() splits this line at single spaces and scrollingBench() expects exactly four
    // numbers, so the order and count must match there, and nothing else may go to standard
    // output.
    std::printf("%f %f %f %f\n", start, at500, at2000, poster / direct);
    return 0;
}

// Child: 500 QImages of 512 × 288 held in a list; prints "start after".
int imageChild()
{
    const double start = residentMiB();
    QList<QImage> images;
    for (int i = 0; i < 500; ++i) {
        images.append(QImage(512, 288, QImage::Format_ARGB32_Premultiplied));
        // Writing the pixels makes their pages resident; memory that is only allocated need not
        // show up in the figure. 500 images of 512 × 288 × 4 bytes are about 281 MiB.
        images.last().fill(QColor(i % 255, 20, 30));
    }
    // Measured while the list still holds all the images.
    std::printf("%f %f\n", start, residentMiB());
    return 0;
}

// Starts this same program again with "--child", so each measurement begins in a fresh process,
// with no memory left over from the other benches. A child that prints nothing yields a single 0,
// which the caller recognises by the wrong number of figures.
QList<double> childFigures(const QString& mode, const QString& folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, folder});
    child.waitForFinished(600000);
    QList<double> figures;
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' '))
        figures.append(field.toDouble());
    return figures;
}

bool scrollingBench(const QString& home)
{
    const QList<double> posters = childFigures(QStringLiteral("posters"), home + QStringLiteral("/posters"));
    const QList<double> images = childFigures(QStringLiteral("images"), home);
    if (posters.size() != 4 || images.size() != 2) {
        std::printf("a child process failed\n");
        return false;
    }
    std::printf("posters: %.1f MiB at the start, %.1f after 500, %.1f after 2,000; 500 QImages grow %.1f MiB\n", posters[0],
                posters[1], posters[2], images[1] - images[0]);
    // With 40 MiB at the start, 330 after 500, 350 after 2,000 and images growing by 281, this
    // ratio is 1.06 and the next is 310 / 281 = 1.10. The goals are joined with &=, which
    // evaluates each of them even after a miss.
    bool ok = korvaneBenchGoal("resident memory after 2,000 posters / after 500", posters[2] / posters[1], "<=", 1.2, "x");
    ok &= korvaneBenchGoal("growth of 2,000 posters / of 500 QImages", (posters[2] - posters[0]) / (images[1] - images[0]),
                           "<=", 1.5, "x");
    ok &= korvaneBenchGoal("cached poster drawn / the QImage drawn", posters[3], "<=", 2.0, "x");
    return ok;
}

// True only when the program ends within ten minutes with exit code 0; one that cannot be started
// gives false.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// Hands the same IDs to the operation under test as its versions and as its residual versions. It
// is an operation by type but is not run here; its list is filled by hand.
class Provider : public KUOperation, public KXResidualVersionProvider
{
public:
    KXObjectIDList ids;
    KXObjectIDList versionIDs() const override { return ids; }
    KXObjectIDList residualVersionIDs() const override { return ids; }
};

bool residualBench(const QString& home, bool quick)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Without ffmpeg there is no baseline, so this part counts as passed and does not fail the
    // run.
    if (ffmpeg.isEmpty()) {
        std::printf("no ffmpeg: residual posters not measured\n");
        return true;
    }
    const int stills = quick ? 10 : 200;
    const int movies = quick ? 2 : 20;
    const QDir card(home + QStringLiteral("/card"));
    QDir().mkpath(card.path());
    // ffmpeg numbers the stills from 1, which is why the loop below starts at 1. The movie has 48
    // frames at 24 per second and so lasts 2 s, which makes the seek to 1 s its middle.
    if (!run(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=4000x3000:r=1", "-frames:v", QString::number(stills),
                      "-q:v", "3", card.filePath(QStringLiteral("IMG_%04d.jpg"))}) ||
        !run(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-frames:v", "48", "-c:v",
                      "prores_ks", "-profile:v", "2", card.filePath(QStringLiteral("movie.mov"))})) {
        std::printf("the card's files could not be made\n");
        return false;
    }
    QStringList files;
    // Must give the names ffmpeg made from IMG_%04d.jpg: 7 becomes IMG_0007.jpg.
    for (int i = 1; i <= stills; ++i)
        files << card.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < movies; ++i) {
        const QString copy = card.filePath(QStringLiteral("M%1.mov").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(card.filePath(QStringLiteral("movie.mov")), copy);
        files << copy;
    }

    // ffmpeg, one command per file (a movie from half its duration, 1 s).
    const QDir out(home + QStringLiteral("/ffmpeg"));
    QDir().mkpath(out.path());
    const double baseline = korvaneBenchFastest(1, [&] {
        for (qsizetype i = 0; i < files.size(); ++i) {
            QStringList arguments{"-v", "error", "-y"};
            // Given before -i, the seek applies to the input file. Stills get none.
            if (files[i].endsWith(QLatin1String(".mov")))
                arguments << "-ss"
                          << "1";
            // 4000 × 3000 becomes 512 × 384 and 1920 × 1080 becomes 512 × 288; -2 keeps the ratio
            // with an even height. No shell is involved: the quotes are for ffmpeg's filter
            // parser, which would otherwise take the comma in min() for the end of the filter.
            arguments << "-i" << files[i] << "-frames:v"
                      << "1"
                      << "-vf"
                      << "scale='min(512,iw)':-2"
                      << "-q:v"
                      << "4" << out.filePath(QStringLiteral("%1.jpg").arg(i));
            run(ffmpeg, arguments);
        }
    });

    Library library(home + QStringLiteral("/residuals"));
    auto provider = std::make_shared<Provider>();
    for (const QString& path : files) {
        auto owner = std::dynamic_pointer_cast<KXResidual>(
            library.context->insertNewObjectForEntityForName(QStringLiteral("Residual")));
        // The version is inserted even when no resource could be made for the path.
        if (const KXVideoResourceRef resource = insertNewResourceWithPath(library.context.get(), path, false))
            resource->setOwner(owner);
        insertNewVersionWithResourceOwner(library.context.get(), owner, library.bin->mediaBinInfo());
    }
    // Saved before the object IDs are collected and before the operation is run on them.
    library.context->save();
    for (const KXVersionRef& version : library.bin->mediaBinInfo()->versions())
        provider->ids.append(version->objectID());
    // Set only around the operation and cleared right after it. The manager belongs to the local
    // library, so the pointer must not outlive this function.
    KXJobsModelAccess::setModelManager(library.manager.get());
    const double ours = korvaneBenchFastest(1, [&] { KXCreateResidualThumbnailsOperation(provider).main(); });
    KXJobsModelAccess::setModelManager(nullptr);
    // Only printed, so that a short count shows next to the time; no goal depends on it.
    const int made = int(QDir(KUPathUtility::thumbnailsFolder()).entryList({QStringLiteral("*.jpg")}).size());
    std::printf("residual posters of %d stills and %d movies: %.2f s (%d files), ffmpeg %.2f s\n", stills, movies, ours,
                made, baseline);
    return korvaneBenchGoal("residual posters / ffmpeg command", ours / baseline, "<=", 1.2, "x");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Handled before a temporary folder is made: a child works in the folder its parent passes as
    // the fourth argument, inherits HOME from the parent, and leaves the clean-up to it.
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, argv[3], 1);
        QGuiApplication app(argc, argv);
        return QByteArray(argv[2]) == "posters" ? posterChild(QString::fromLocal8Bit(argv[3])) : imageChild();
    }
    // The library, user defaults and thumbnails go to a folder of the run, never the user's.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-poster-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.constData(), 1);
    QGuiApplication app(argc, argv);
    // Looked at only in the first argument; it shrinks the residual bench to 10 stills and 2
    // movies.
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const QString folder = QString::fromUtf8(home);
    // The benches run one after another, and &= lets the later ones run even when an earlier one
    // missed its goal.
    bool ok = cacheBench();
    ok &= scrollingBench(folder);
    ok &= residualBench(folder, quick);
    // Done last, when the child processes have ended and the benches' local libraries are closed.
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
