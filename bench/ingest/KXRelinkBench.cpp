// The relink step against baselines in the same run: the walk of a tree of 100,000 empty files in
// 1,000 folders against find(1) listing the same sizes and paths, the longest stall of the main
// thread while the walk runs on its worker, a rematch of 4,000 clips against 200,000 candidates
// against 2,000 against 100,000, and that rematch against building the rows alone.
#include "bench/KorvaneBenchGoal.h"

#include "app/ingest/KXRelinkFileScanner.h"
#include "app/ingest/KXRelinkWizard.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXHashInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A namespace of its own: the folder's benchmarks are compiled together.
namespace KXRelinkBench {

constexpr int kRelinkRounds = 3;

// 1,000 folders of 100 empty files each.
QString makeTree(const QString& root)
{
    const QString tree = QDir(root).filePath(QStringLiteral("tree"));
    for (int folder = 0; folder < 1000; ++folder) {
        const QString path =
            QStringLiteral("%1/D%2/S%3").arg(tree).arg(folder / 100, 2, 10, QLatin1Char('0')).arg(folder, 4, 10, QLatin1Char('0'));
        QDir().mkpath(path);
        for (int file = 0; file < 100; ++file) {
            const QByteArray name =
                QFile::encodeName(QStringLiteral("%1/F%2.mov").arg(path).arg(file, 3, 10, QLatin1Char('0')));
            // Opening with the create flag and closing at once is enough for an empty file. One
            // that cannot be created is passed over and shows up as a lower count in the printed
            // line.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return tree;
}

// A library on disk with one video file per clip, together with a list of made-up candidates. The
// candidates are plain entries with path and size; no such files are created.
struct KXRelinkBenchLibrary
{
    explicit KXRelinkBenchLibrary(int clips)
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("relink-bench"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        KDManagedObjectContext* main = context.get();
        for (int i = 0; i < clips; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            const QString file = QStringLiteral("C%1.mov").arg(i, 6, 10, QLatin1Char('0'));
            clip->setName(file);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            resource->setRelativePath(QStringLiteral("/CARD/") + file);
            // Sizes run from 1000 to 1006, so many clips share a size and it takes the name as
            // well to tell them apart.
            resource->setFileSize(1000 + i % 7);
            resource->setResourceType(1);
            resource->setOwner(clip);
            auto hash =
                std::dynamic_pointer_cast<KXHashInfo>(main->insertNewObjectForEntityForName(QStringLiteral("HashInfo")));
            // Every clip gets the same hash text, so the hash does not distinguish one clip from
            // another.
            hash->setSha1(QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
            hash->setResourceOwner(clip);
            clips_.append(clip);
        }
        // Fifty candidates per clip: its own file moved, the rest other names and sizes.
        for (int i = 0; i < clips * 50; ++i) {
            const int owner = i / 50;
            // Every fiftieth candidate is the moved file. Candidate 100 belongs to clip 2:
            // /new/D2/C000002.mov with 1002 bytes, as in the library. Candidate 101 is
            // X0000101.mov with 10 bytes.
            const bool match = i % 50 == 0;
            const QString name = match ? QStringLiteral("C%1.mov").arg(owner, 6, 10, QLatin1Char('0'))
                                       : QStringLiteral("X%1.mov").arg(i, 7, 10, QLatin1Char('0'));
            const QString below = QStringLiteral("D%1/%2").arg(owner % 100).arg(name);
            // The sizes of the other candidates stay between 0 and 12 and never meet those of the
            // clips, so neither name nor size fits by chance.
            candidates.push_back({QStringLiteral("/new/") + below, match ? 1000 + owner % 7 : i % 13, 5});
        }
    }
    ~KXRelinkBenchLibrary()
    {
        // The context goes before its manager, and the folder is removed after both.
        context.reset();
        manager.reset();
        QDir(folder).removeRecursively();
    }
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
    QList<KXResourceOwnerRef> clips_;
    std::vector<KXRelinkScanEntry> candidates;
};

struct KXRelinkMatchingFigures
{
    double rematch = 0;
    double rows = 0;
};

// The library has 50 candidates for each clip, so doubling the clips doubles both lists. The
// candidates are added once before the timing, and each run matches against the same set.
KXRelinkMatchingFigures measureMatching(int clips)
{
    KXRelinkBenchLibrary library(clips);
    auto step = KXRelinkMatchingWizardStep::create(library.clips_);
    step->addEntriesToMatchCandidates(library.candidates);
    KXRelinkMatchingFigures figures;
    figures.rematch = korvaneBenchFastest(kRelinkRounds, [&] { step->rematch(); });
    figures.rows = korvaneBenchFastest(kRelinkRounds, [&] { step->createPlaceholders(); });
    // The rows were last created without matching, so this run restores the state that the printed
    // number of matches describes.
    step->rematch();
    std::printf("%d clips, %zu candidates: rematch %.1f ms (%lld matched), rows alone %.1f ms\n", clips,
                library.candidates.size(), figures.rematch * 1e3,
                static_cast<long long>(step->numberOfMatchingPlaceholders()), figures.rows * 1e3);
    return figures;
}

} // namespace KXRelinkBench

// Measures the walk by itself, then the main thread during a walk on the worker, then the matching
// at two sizes. The exit code is 1 if one of the four goals is missed.
int main(int argc, char** argv)
{
    using namespace KXRelinkBench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());

    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("relink-bench-tree"));
    const QString tree = makeTree(root);
    size_t found = 0;
    const double walk = korvaneBenchFastest(kRelinkRounds, [&] { found = KXRelinkFileScanner::scan(tree).size(); });
    // Each run starts a new process, so the start of find is part of its time. The size in the
    // output format makes find ask for the details of each file, and sending the output to the
    // null device saves reading it back.
    const double find = korvaneBenchFastest(kRelinkRounds, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                               QStringLiteral("%s %p\n")});
        // The -1 switches off the default time limit, so a slow run is waited for and not cut
        // short.
        process.waitForFinished(-1);
    });
    std::printf("walk of %zu files %.1f ms, find %.1f ms\n", found, walk * 1e3, find * 1e3);

    // The main thread's longest stall while the worker walks (the matching at the end excluded).
    KXRelinkBenchLibrary owner(1);
    auto step = KXRelinkMatchingWizardStep::create(owner.clips_);
    bool finished = false;
    // Set before the scanner starts, so the end of the walk cannot be missed; the loop below
    // depends on it to stop.
    step->setScanFinishedHandler([&] { finished = true; });
    step->setFolderURL(tree);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // A gap counts only if the scan is still running when the tick closes it. This leaves out
        // the last gap, which takes in the matching. Unlike a lateness, the value includes the
        // timer's own interval of 1 ms.
        if (step->isScanning())
            longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    step->startFileScanner();
    // The first gap is measured from here, after the call that starts the worker has returned.
    last = clock.nsecsElapsed();
    // Keeps the main thread's events running, without which the ticker would not fire. The call
    // does not wait when nothing is pending, so the loop itself adds no pauses to the gaps.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    std::printf("worker walk %.1f ms, %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(step->scanStatusText()));
    // The walks are done and the matching works on made-up paths, so the 100,000 files can go now.
    QDir(root).removeRecursively();

    const KXRelinkMatchingFigures small = measureMatching(2000);
    const KXRelinkMatchingFigures large = measureMatching(4000);
    bool holds = korvaneBenchGoal("relink walk of 100,000 files / find", walk / find, "<=", 1.5, "x");
    holds = korvaneBenchGoal("longest main-thread stall during the walk", double(longest) / 1e6, "<=", 50.0, " ms") && holds;
    // Clips and candidates both double, so a rematch that looks names up grows about twofold,
    // while comparing every clip with every candidate would grow fourfold. The limit lies between
    // the two.
    holds = korvaneBenchGoal("relink rematch 4000 x 200000 / 2000 x 100000", large.rematch / small.rematch, "<=", 2.5, "x") &&
            holds;
    // Although there are 50 candidates for each row, finding the matches may at most double the
    // time that the rows take by themselves.
    holds = korvaneBenchGoal("relink rematch 2000 x 100000 / rows alone", small.rematch / small.rows, "<=", 2.0, "x") && holds;
    return holds ? 0 : 1;
}
