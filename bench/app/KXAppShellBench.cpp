// The application shell against hand-written work in the same run, each measurement in a child
// process of this program with a private home (its runtime folder in memory where a tmpfs allows,
// as a session's is; the singletons start once per process): start to the first painted library
// window, what 10,000 clips add to it over an empty library against what they add to a
// hand-written open, integrity check and folder fetch (the opening of a library of the offload
// demo's shape printed with what it spends its time on, beside a bare QMainWindow with four
// splitters); the quit path with nothing pending on a library of 50,000 versions, 3.3 s after
// launch (the start-up guard cleared), against a hand-written flush and store close as long after
// the library's opening.
#include "bench/KorvaneBenchGoal.h"

#include "app/shell/KXApplicationShell.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "utilities/files/KUPathUtility.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kBenchRounds = 5;
constexpr int kBenchVersions = 50000;
constexpr int kBenchClips = 10000;

// Ends the event loop at the first paint of a top-level window.
class KXFirstPaint : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow() && !painted) {
            painted = true;
            QCoreApplication::exit(0);
        }
        return false;
    }
    bool painted = false;
};

double benchSeconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// Children: each prints "FIGURE <seconds> [<seconds>]".
int benchBareWindow(QElapsedTimer& clock)
{
    KXFirstPaint paint;
    qApp->installEventFilter(&paint);
    QMainWindow window;
    auto* outer = new QSplitter(Qt::Horizontal);
    auto* inner = new QSplitter(Qt::Horizontal);
    auto* left = new QSplitter(Qt::Vertical);
    auto* right = new QSplitter(Qt::Vertical);
    left->addWidget(new QWidget);
    left->addWidget(new QWidget);
    right->addWidget(new QWidget);
    right->addWidget(new QWidget);
    inner->addWidget(new QWidget);
    inner->addWidget(right);
    outer->addWidget(left);
    outer->addWidget(inner);
    window.setCentralWidget(outer);
    window.resize(1280, 800);
    window.show();
    QApplication::exec();
    std::printf("FIGURE %.6f\n", benchSeconds(clock));
    return 0;
}

// Prints the seconds to the first paint, of the library's opening, of the shell's start and of
// the Qt application's construction.
int benchShellStart(QElapsedTimer& clock)
{
    const double application = benchSeconds(clock);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    KXFirstPaint paint;
    qApp->installEventFilter(&paint);
    // The library opened first, so that its time is told apart.
    KUPathUtility::setLibraryNameProvider([] { return KXApplicationShell::kLibraryName; });
    QElapsedTimer library;
    library.start();
    KXModelManager::sharedModelManager();
    const double opening = benchSeconds(library);
    QElapsedTimer shell;
    shell.start();
    if (KXApplicationShell::start())
        return 1;
    const double started = benchSeconds(shell);
    QApplication::exec();
    std::printf("FIGURE %.6f %.6f %.6f %.6f\n", benchSeconds(clock), opening, started, application);
    std::fflush(stdout);
    KXApplicationShell::shutDown();
    return 0;
}

// Both quits run 3.3 s after the library opened: the application's after the start-up guard was
// cleared, as every quit later than 3 s after launch. At that age the library's files are in the
// file system's journal, and removing the library's lock file costs about twice what it costs at
// once.
void benchSettle()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

int benchShellQuit()
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    if (KXApplicationShell::start())
        return 1;
    benchSettle();
    // The menu's quit, whose questions find nothing pending.
    QElapsedTimer timer;
    timer.start();
    if (!KXApplicationShell::terminate(true))
        return 1;
    std::printf("FIGURE %.6f\n", benchSeconds(timer));
    return 0;
}

// The hand-written opening: the library's store opened (its integrity check at open included), a
// context on it and every folder fetched.
int benchHandOpen()
{
    QElapsedTimer timer;
    timer.start();
    KUPathUtility::setLibraryNameProvider([] { return KXApplicationShell::kLibraryName; });
    KDModelManager manager(KUPathUtility::libraryDataBasePath(), KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    const qsizetype folders = context->executeFetchRequest(KPFetchRequest(QStringLiteral("Folder"))).size();
    std::printf("FIGURE %.6f %lld\n", benchSeconds(timer), static_cast<long long>(folders));
    return 0;
}

int benchHandQuit()
{
    KUPathUtility::setLibraryNameProvider([] { return KXApplicationShell::kLibraryName; });
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    benchSettle();
    QElapsedTimer timer;
    timer.start();
    manager->flushAllContexts();
    if (const KPPersistentStoreCoordinatorRef coordinator = manager->persistentStoreCoordinator())
        coordinator->removePersistentStore(coordinator->persistentStore());
    std::printf("FIGURE %.6f\n", benchSeconds(timer));
    return 0;
}

// A library at the application's path in the home: a project whose media bin "Dailies" holds the
// versions of that many clips (three: the demo's shape, the window opening on that project), or
// with no clips that many bare versions.
void benchMakeLibrary(const QString& home, int clips, int versions = 0)
{
    const QString folder = home + QStringLiteral("/data/Korvane/Xandorack3");
    QDir().mkpath(folder);
    KDModelManager manager(folder + QStringLiteral("/Xandorack3.kxdb"),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Demo"));
    if (versions == 0) {
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Dailies"));
        for (int i = 0; i < clips; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QStringLiteral("A001C%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
        }
    } else {
        for (int i = 0; i < versions; ++i)
            c->insertNewObjectForEntityForName(QStringLiteral("VideoVersion"));
    }
    c->save();
}

// The runtime folders' parent: in memory where the machine has a tmpfs, as a session's
// $XDG_RUNTIME_DIR is, so that the single-instance lock costs no disk sync.
QString& benchRuntimeRoot()
{
    static QString root;
    return root;
}

QProcessEnvironment benchEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "config", "data", "state", "cache"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    const QString runtime = benchRuntimeRoot().isEmpty() ? home + QStringLiteral("/runtime")
                                                         : benchRuntimeRoot() + QLatin1Char('/') + QFileInfo(home).fileName();
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The child's figures; empty when it failed.
QList<double> benchRun(const char* mode, const QString& home)
{
    QProcess child;
    child.setProcessEnvironment(benchEnvironment(home));
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    child.waitForFinished(300000);
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    QList<double> figures;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("FIGURE ")))
            for (const QString& figure : line.mid(7).split(QLatin1Char(' ')))
                figures.append(figure.toDouble());
    if (figures.isEmpty())
        std::fprintf(stderr, "%s failed: %s\n", mode,
                     QString::fromLocal8Bit(child.readAllStandardError()).toLocal8Bit().constData());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (!mode.isEmpty()) {
        QApplication application(argc, argv);
        if (mode == QLatin1String("bare"))
            return benchBareWindow(clock);
        if (mode == QLatin1String("start"))
            return benchShellStart(clock);
        if (mode == QLatin1String("handopen"))
            return benchHandOpen();
        if (mode == QLatin1String("quit"))
            return benchShellQuit();
        if (mode == QLatin1String("handquit"))
            return benchHandQuit();
        return 2;
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir work;
    QTemporaryDir memory(QStringLiteral("/dev/shm/korvane-bench-XXXXXX"));
    if (memory.isValid())
        benchRuntimeRoot() = memory.path();
    const auto libraryIn = [](const QString& home) {
        return home + QStringLiteral("/data/Korvane/Xandorack3/Xandorack3.kxdb");
    };
    const QString small = work.filePath(QStringLiteral("small"));
    const QString empty = work.filePath(QStringLiteral("empty"));
    const QString clips = work.filePath(QStringLiteral("clips"));
    const QString large = work.filePath(QStringLiteral("large"));
    benchMakeLibrary(small, 3);
    benchMakeLibrary(empty, 0);
    benchMakeLibrary(clips, kBenchClips);
    benchMakeLibrary(large, 0, kBenchVersions);
    // A child on a fresh copy of a library in a home of its own.
    int homes = 0;
    const auto runOn = [&](const char* which, const QString& library) {
        const QString home = work.filePath(QStringLiteral("%1%2").arg(QLatin1String(which)).arg(++homes));
        QDir().mkpath(home + QStringLiteral("/data/Korvane/Xandorack3"));
        if (!library.isEmpty())
            QFile::copy(library, libraryIn(home));
        return benchRun(which, home);
    };
    const auto least = [](double& figure, const QList<double>& figures, int index = 0) {
        if (figures.size() > index)
            figure = std::min(figure, figures[index]);
    };

    double bare = 1e9, quit = 1e9, hand = 1e9;
    double startEmpty = 1e9, startClips = 1e9, handEmpty = 1e9, handClips = 1e9;
    QList<double> smallStart; // the fastest start of the 3-clip library, with its parts
    for (int round = 0; round < kBenchRounds; ++round) {
        // Alternating rounds.
        least(bare, runOn("bare", QString()));
        const QList<double> startFigures = runOn("start", libraryIn(small));
        if (startFigures.size() == 4 && (smallStart.isEmpty() || startFigures[0] < smallStart[0]))
            smallStart = startFigures;
        least(startEmpty, runOn("start", libraryIn(empty)));
        least(startClips, runOn("start", libraryIn(clips)));
        least(handEmpty, runOn("handopen", libraryIn(empty)));
        least(handClips, runOn("handopen", libraryIn(clips)));
        least(quit, runOn("quit", libraryIn(large)));
        least(hand, runOn("handquit", libraryIn(large)));
    }
    if (smallStart.size() == 4) {
        const double total = smallStart[0], opening = smallStart[1], started = smallStart[2], qt = smallStart[3];
        std::printf("start of a 3-clip library to the first painted window: %.1f ms: Qt application %.1f ms, library's "
                    "opening %.1f ms, shell's start %.1f ms, to the first paint %.1f ms (a bare QMainWindow with four "
                    "splitters: %.1f ms)\n",
                    total * 1e3, qt * 1e3, opening * 1e3, started * 1e3, (total - qt - opening - started) * 1e3, bare * 1e3);
    }
    std::printf("start to the first painted window: empty library %.1f ms, %d clips %.1f ms; hand-written open, "
                "integrity check and folder fetch: empty %.1f ms, %d clips %.1f ms\n",
                startEmpty * 1e3, kBenchClips, startClips * 1e3, handEmpty * 1e3, kBenchClips, handClips * 1e3);
    std::printf("quit with nothing pending, %d versions: hand-written flush and close %.2f ms, Xandorack %.2f ms\n",
                kBenchVersions, hand * 1e3, quit * 1e3);
    bool ok = korvaneBenchGoal("what 10,000 clips add to the start / to a hand-written open, check and fetch",
                               (startClips - startEmpty) / std::max(handClips - handEmpty, 1e-6), "<=", 1.5, "x");
    ok = korvaneBenchGoal("quit with nothing pending / hand-written flush and close", quit / hand, "<=", 1.2, "x") && ok;
    return ok ? 0 : 1;
}
