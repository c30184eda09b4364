// The application shell against bare Qt in the same run, each measurement in a child process of
// this program with a private home (its runtime folder in memory where a tmpfs allows, as a
// session's is; the singletons start once per process): start to the first
// painted library window on a library of the offload demo's shape against a bare QMainWindow with
// four splitters (the library's opening printed apart); the quit path with nothing pending on a
// library of 50,000 versions, 3.3 s after launch (the start-up guard cleared), against a
// hand-written flush and store close as long after the library's opening.
#include "bench/KorvaneBenchGoal.h"

#include "app/shell/KXApplicationShell.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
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

int benchShellStart(QElapsedTimer& clock)
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    KXFirstPaint paint;
    qApp->installEventFilter(&paint);
    // The library opened first, so that its time is told apart.
    KUPathUtility::setLibraryNameProvider([] { return KXApplicationShell::kLibraryName; });
    QElapsedTimer library;
    library.start();
    KXModelManager::sharedModelManager();
    const double opening = benchSeconds(library);
    if (KXApplicationShell::start())
        return 1;
    QApplication::exec();
    std::printf("FIGURE %.6f %.6f\n", benchSeconds(clock), opening);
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

// A library at the application's path in the home: the demo's shape (a project whose media bin
// "Dailies" holds the versions of three clips, the window opening on that project) or one of
// 50,000 versions.
void benchMakeLibrary(const QString& home, int versions)
{
    const QString folder = home + QStringLiteral("/data/Korvane/Xandorack3");
    QDir().mkpath(folder);
    KDModelManager manager(folder + QStringLiteral("/Xandorack3.kxdb"),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Demo"));
    if (versions <= 3) {
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Dailies"));
        for (int i = 0; i < 3; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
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
    const QString small = work.filePath(QStringLiteral("small"));
    const QString large = work.filePath(QStringLiteral("large"));
    benchMakeLibrary(small, 3);
    benchMakeLibrary(large, kBenchVersions);
    const QString smallLibrary = small + QStringLiteral("/data/Korvane/Xandorack3/Xandorack3.kxdb");
    const QString largeLibrary = large + QStringLiteral("/data/Korvane/Xandorack3/Xandorack3.kxdb");

    double bare = 1e9, shell = 1e9, opening = 1e9, quit = 1e9, hand = 1e9;
    for (int round = 0; round < kBenchRounds; ++round) {
        // Alternating rounds, each child on a fresh copy of its library.
        const QList<double> bareFigures = benchRun("bare", work.filePath(QStringLiteral("bare%1").arg(round)));
        const QString startHome = work.filePath(QStringLiteral("start%1").arg(round));
        QDir().mkpath(startHome + QStringLiteral("/data/Korvane/Xandorack3"));
        QFile::copy(smallLibrary, startHome + QStringLiteral("/data/Korvane/Xandorack3/Xandorack3.kxdb"));
        const QList<double> startFigures = benchRun("start", startHome);
        for (const char* which : {"quit", "handquit"}) {
            const QString home = work.filePath(QStringLiteral("%1%2").arg(QLatin1String(which)).arg(round));
            QDir().mkpath(home + QStringLiteral("/data/Korvane/Xandorack3"));
            QFile::copy(largeLibrary, home + QStringLiteral("/data/Korvane/Xandorack3/Xandorack3.kxdb"));
            const QList<double> figures = benchRun(which, home);
            if (!figures.isEmpty())
                (QLatin1String(which) == QLatin1String("quit") ? quit : hand) =
                    std::min(QLatin1String(which) == QLatin1String("quit") ? quit : hand, figures[0]);
        }
        if (!bareFigures.isEmpty())
            bare = std::min(bare, bareFigures[0]);
        if (startFigures.size() == 2) {
            shell = std::min(shell, startFigures[0] - startFigures[1]);
            opening = std::min(opening, startFigures[1]);
        }
    }
    std::printf("first painted window: bare QMainWindow with four splitters %.1f ms, Xandorack %.1f ms without the "
                "library's opening (%.1f ms)\n",
                bare * 1e3, shell * 1e3, opening * 1e3);
    std::printf("quit with nothing pending, %d versions: hand-written flush and close %.2f ms, Xandorack %.2f ms\n",
                kBenchVersions, hand * 1e3, quit * 1e3);
    bool ok = korvaneBenchGoal("start to the first painted window / bare window", shell / bare, "<=", 1.5, "x");
    ok = korvaneBenchGoal("quit with nothing pending / hand-written flush and close", quit / hand, "<=", 1.2, "x") && ok;
    return ok ? 0 : 1;
}
