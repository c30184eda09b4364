#include "app/shell/KXApplicationShell.h"

#include "app/browser/KXMainActionsButtonBarViewController.h"
#include "app/info/KXGeneralInformationViewController.h"
#include "app/info/KXInfoExtensions.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/playback/KXVideoVersionArrayController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXControlColors.h"
#include "app/shell/KXCrashReporter.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXModelManagerBetaMechanism.h"
#include "app/shell/KXTestHelper.h"
#include "app/shell/KXUpdriftHelper.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/ui/KDUserInterfaceWindows.h"
#include "extensions/appkit/KUImageExtensions.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "model/KXFolder.h"
#include "platform/core/KPCrashHandler.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPTerminationSignals.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPAccessibility.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXThumbnailController.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/operations/ui/KUActionDispatch.h"
#include "wildcards/KXWildcardProvider.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QHash>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#ifndef KORVANE_DOWNLOAD_URL
#define KORVANE_DOWNLOAD_URL "your package source"
#endif

namespace {
// Held from start() to the end of the process.
std::unique_ptr<QLockFile>& kxInstanceLock()
{
    static auto* lock = new std::unique_ptr<QLockFile>;
    return *lock;
}

std::atomic<bool> sKXShutDown{false};
bool sKXTerminating = false;
bool sKXAwaitingFirstPaint = false;

// Holds the work deferred behind the library window's first paint, and watches the application's
// events for that paint until it comes.
class KXFirstPaintQueue : public QObject
{
public:
    static KXFirstPaintQueue& shared()
    {
        static auto* queue = new KXFirstPaintQueue;
        return *queue;
    }
    void add(std::function<void()> work)
    {
        if (mPainted) {
            if (!sKXShutDown)
                work();
            return;
        }
        if (mWork.empty())
            qApp->installEventFilter(this);
        mWork.push_back(std::move(work));
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !mPainted && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow() && object->objectName() == QLatin1String("libraryWindow")) {
            mPainted = true;
            qApp->removeEventFilter(this);
            // After the paint itself, in the order the work came.
            QTimer::singleShot(0, this, [this] {
                // The window's own paint comes before its children's: the wait ends after both.
                sKXAwaitingFirstPaint = false;
                std::vector<std::function<void()>> work;
                work.swap(mWork);
                for (const std::function<void()>& step : work)
                    if (!sKXShutDown)
                        step();
            });
        }
        return false;
    }

private:
    std::vector<std::function<void()>> mWork;
    bool mPainted = false;
};

// When a window over the library window (a wizard, a panel, a dialog) goes away and leaves no
// window active, the library window becomes active again: its shortcuts and menus answer at once,
// as the window manager already shows it in front.
class KXActiveWindowKeeper : public QObject
{
public:
    static void install()
    {
        static auto* keeper = new KXActiveWindowKeeper;
        static bool installed = false;
        if (!installed) {
            installed = true;
            qApp->installEventFilter(keeper);
        }
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !object->isWidgetType() || !static_cast<QWidget*>(object)->isWindow())
            return false;
        if (mPending)
            return false;
        mPending = true;
        QTimer::singleShot(0, this, [this] {
            mPending = false;
            if (sKXShutDown || QApplication::activeWindow() || QApplication::activeModalWidget() ||
                QApplication::activePopupWidget())
                return;
            QWidget* library = KXLibraryWindowController::sharedController().mainWindow();
            if (library && library->isVisible() && !library->isMinimized()) {
                library->activateWindow();
                library->raise();
            }
        });
        return false;
    }

private:
    bool mPending = false;
};

// Fusion with the few standard images of the first window (the menu bar's extension arrows,
// the search fields' clear button) read as PNG without guessing: a guessing read asks every
// image plugin first, loading them all, before the first window could paint.
class KXShellStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        static const QStringList horizontal = {QStringLiteral("toolbar-ext-h-8"), QStringLiteral("toolbar-ext-h-16"),
                                               QStringLiteral("toolbar-ext-h-32")};
        static const QStringList vertical = {QStringLiteral("toolbar-ext-v-5"), QStringLiteral("toolbar-ext-v-10"),
                                             QStringLiteral("toolbar-ext-v-20")};
        const QStringList* names = pixmap == SP_ToolBarHorizontalExtensionButton ? &horizontal
                                   : pixmap == SP_ToolBarVerticalExtensionButton ? &vertical
                                                                                 : nullptr;
        QIcon icon;
        if (names && !isRightToLeft(option))
            for (const QString& name : *names)
                if (const QPixmap image = commonImage(name); !image.isNull())
                    icon.addPixmap(image);
        return icon.isNull() ? QProxyStyle::standardIcon(pixmap, option, widget) : icon;
    }
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        if (pixmap == SP_LineEditClearButton && !isRightToLeft(option))
            if (const QPixmap image = commonImage(QStringLiteral("cleartext-16")); !image.isNull())
                return image;
        return QProxyStyle::standardPixmap(pixmap, option, widget);
    }

private:
    static bool isRightToLeft(const QStyleOption* option)
    {
        return option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    }
    // Read once: the style is asked again at every layout of a tool bar or search field.
    static QPixmap commonImage(const QString& name)
    {
        static QHash<QString, QPixmap> images;
        if (const auto found = images.constFind(name); found != images.cend())
            return *found;
        const QPixmap image = QPixmap::fromImage(KUImageExtensions::imageWithContentsOfFile(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1.png").arg(name)));
        images.insert(name, image);
        return image;
    }
};

// Before any widget: the style of the whole run.
void kxInstallShellStyle()
{
    if (dynamic_cast<KXShellStyle*>(QApplication::style()) ||
        QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("fusion")))
        QApplication::setStyle(new KXShellStyle(fusion));
}

// The locale's date data and the zone read on a worker while the window is made: the first date
// the summary pane shows would otherwise load them on the main thread before the first paint.
void kxWarmDateFormatting()
{
    QThreadPool::globalInstance()->start([] {
        KPDateFormatter(KPDateFormatterStyle::Medium, KPDateFormatterStyle::None).stringFromDate(QDateTime::currentDateTime());
    });
}

// A stopping job operation is given this long to end its tools before the library closes
// without it (its tasks are then recovered when the library opens next).
constexpr int kKXAbortLimitMs = 60000;

void kxShowGuardAlert()
{
    KPAlert alert;
    alert.messageText = QStringLiteral("Your Xandorack installation might be corrupted.");
    alert.informativeText = QStringLiteral("If this error keeps happening, please download Xandorack again from ") +
                            QStringLiteral(KORVANE_DOWNLOAD_URL);
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert);
}

// Cancels the job operations and the queued main-queue ones, then waits (on a worker, the main
// thread merging what they save) for the running one and the aborted jobs' tools.
void kxStopOperations(KXOperationManager& operations)
{
    operations.genericJobOperationQueue().cancelAllOperations();
    operations.renderingJobOperationQueue().cancelAllOperations();
    for (const KPOperationRef& operation : operations.mainOperationQueue().operations())
        if (!operation->isExecuting())
            operation->cancel();
    if (operations.mainOperationQueue().operationCount() > 0 || operations.hasAbortsInProgress()) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread waiter([done, &operations] {
            operations.mainOperationQueue().waitUntilAllOperationsAreFinished();
            operations.waitUntilAbortedJobsStopped();
            done->store(true);
        });
        QElapsedTimer waited;
        waited.start();
        while (!done->load() && waited.elapsed() < kKXAbortLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done->load())
            waiter.join();
        else
            waiter.detach();
    }
}

// Until the library sidebar restores the last one: the first project by name, its folder selected.
void kxSelectFirstProject()
{
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    const KDManagedObjectContextRef context = manager ? manager->managedObjectContext() : nullptr;
    if (!context)
        return;
    const auto objects = KDFetchUtility::allObjectsForEntity(
        QStringLiteral("Folder"),
        KPPredicate::predicateWithFormat(QStringLiteral("folderType == %@"), {qlonglong(KXFolderTypeProject)}), context.get());
    KXFolderRef first;
    for (const KPManagedObjectRef& object : objects.value_or(QList<KPManagedObjectRef>()))
        if (auto folder = std::dynamic_pointer_cast<KXFolder>(object))
            if (!first || folder->name().compare(first->name(), Qt::CaseInsensitive) < 0)
                first = folder;
    if (!first)
        return;
    const std::shared_ptr<KXSelectionController> selection = KXSelectionController::sharedController();
    selection->setCurrentProject(first);
    selection->selectFolder(first);
}

// The objects of the main interface that nothing else owns, alive until the process ends.
struct KXMainInterfaceObjects
{
    std::unique_ptr<KUActionDispatch> dispatch;
    std::unique_ptr<KXMainActionsButtonBarViewController> actionsBar;
};

KXMainInterfaceObjects& kxMainInterfaceObjects()
{
    static auto* objects = new KXMainInterfaceObjects;
    return *objects;
}

// The main actions bar in its strip under the title band, where Offload and Projects are seen
// first whichever sidebar is shown.
void kxPlaceMainActionsBar(KXXandorackMainWindow* window)
{
    QWidget* slot = window ? window->findChild<QWidget*>(QStringLiteral("mainActionsBarSlot")) : nullptr;
    if (!slot)
        return;
    auto bar = std::make_unique<KXMainActionsButtonBarViewController>();
    if (QWidget* view = bar->view(); view && slot->layout())
        slot->layout()->addWidget(view);
    bar->awakeFromNib();
    kxMainInterfaceObjects().actionsBar = std::move(bar);
}

// The main interface: the delegate in the action chain, the action dispatch behind it (which
// builds its chain when launch ends), the versions' array controller, the crash report's window,
// the library window with its menus, toolbar, side tabs, summary pane and main actions bar, then
// each object's awakeFromNib.
void kxLoadMainInterface(KXAppDelegate& delegate)
{
    KPApplication::shared().setNextResponder(&delegate);
    KXMainInterfaceObjects& objects = kxMainInterfaceObjects();
    if (!objects.dispatch)
        objects.dispatch = std::make_unique<KUActionDispatch>();
    delegate.setVideoVersionsArrayController(std::make_shared<KXVideoVersionArrayController>());
    if (!delegate.crashReporter())
        delegate.setCrashReporter(std::make_shared<KXCrashReporterWindowController>());
    KXLibraryWindowController& library = KXLibraryWindowController::sharedController();
    KXXandorackMainWindow* window = library.mainWindow();
    delegate.setZoomLevelMenu(kxInstallMainMenu(window));
    kxPlaceMainActionsBar(window);
    delegate.awakeFromNib();
    window->show();
    KXMainTabController::sharedController().awakeFromNib();
}
} // namespace

bool KXApplicationShell::isAwaitingFirstPaint()
{
    return sKXAwaitingFirstPaint;
}

void KXApplicationShell::afterFirstPaint(std::function<void()> work)
{
    if (work)
        KXFirstPaintQueue::shared().add(std::move(work));
}

QString KXApplicationShell::instanceLockPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString identifier =
        KUApplicationExtensions::bundleIdentifier().value_or(QStringLiteral("com.korvane.Xandorack3"));
    return QDir(runtime).filePath(QStringLiteral("korvane/%1.lock").arg(identifier));
}

std::unique_ptr<QLockFile> KXApplicationShell::takeInstanceLock()
{
    const QString path = instanceLockPath();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto lock = std::make_unique<QLockFile>(path);
    // A lock whose process has ended is taken over; a live one is never stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

std::optional<int> KXApplicationShell::start()
{
    KPCrashHandler::install();
    kxInstallShellStyle();
    KPAccessibility::install();
    kdInstallUserInterface();
    KXControlColors::install();
    KUPathUtility::setLibraryNameProvider([] { return kLibraryName; });
    KXWildcardProvider::registerWildcards();

    // Before the guard and the library: a second instance leaves the first one's defaults and
    // library untouched.
    kxInstanceLock() = takeInstanceLock();
    if (!kxInstanceLock()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Another instance of Xandorack is already running");
        alert.informativeText = QStringLiteral("Please close all other instances before trying again");
        alert.buttons = {QStringLiteral("Quit")};
        alert.style = KPAlertStyle::Critical;
        KPPresenter::shared().runModalAlert(alert);
        return 0;
    }
    kxWarmDateFormatting();
    // After the lock: the extensions reach the library's services, which a second instance leaves
    // alone.
    KXVideoClipExtension::install();
    KXGeneralInformationViewController::install();

    // A leftover beta library is merged before anything opens the library; after a refusal or
    // a failure the program ends cleanly, the library never opened.
    if (const auto beta = KXModelManagerBetaMechanism::handleBeta(); beta != KXModelManagerBetaMechanism::Outcome::Continue)
        return beta == KXModelManagerBetaMechanism::Outcome::Quit ? 0 : 1;
    KXTestHelper::startIfEnabled();
    KXUpdriftHelper::startSharedHelper();

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(KXFailedLastStartupKey))
        kxShowGuardAlert();
    defaults.setBool(true, KXFailedLastStartupKey);
    // On disk before the library opens: a crash from here on is told at the next start.
    defaults.synchronize();

    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    if (!delegate.applicationWillFinishLaunching())
        ::exit(KXMissingFontExitCode);
    // The window shows first; the overview's figures and the sidebar's counts follow its first
    // paint, so that the time to a window grows less with the library.
    sKXAwaitingFirstPaint = true;
    kxLoadMainInterface(delegate);

    KXModelManager::sharedModelManager();
    KXThumbnailController::sharedController();
    // The player's page is never the one a launch opens: its timeline and heads-up displays come
    // after the first paint.
    KXPlaybackViewController& player = delegate.getPlaybackViewController();
    afterFirstPaint([&player] { player.setUpInterface(true); });
    // The status strip's line and work information fill in after the first paint.
    afterFirstPaint([] { KXLibraryWindowController::sharedController().installStatusArea(); });
    kxSelectFirstProject();
    KPTerminationSignals::start([](int) { terminate(false); });
    KXActiveWindowKeeper::install();
    delegate.applicationDidFinishLaunching();
    // Once, with the dispatch alive: it builds the command targets' chain, the library sidebar
    // restores its folders.
    KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification);
    // Paths named on the command line open as the desktop's open request would, once the loop
    // runs.
    QStringList files;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo::exists(argument))
            files.append(QFileInfo(argument).absoluteFilePath());
    if (!files.isEmpty())
        KPMainThread::perform([files] { KXAppDelegate::sharedController().openFiles(files); });
    return std::nullopt;
}

bool KXApplicationShell::terminate(bool ask)
{
    if (sKXTerminating || sKXShutDown)
        return false;
    sKXTerminating = true;
    KXAppDelegate& delegate = KXAppDelegate::sharedController();
    const int reply = ask ? delegate.applicationShouldTerminate() : delegate.applicationShouldTerminateWithoutAsking();
    sKXTerminating = false;
    if (reply != 1)
        return false;
    shutDown();
    QCoreApplication::exit(0);
    return true;
}

void KXApplicationShell::shutDown()
{
    if (sKXShutDown.exchange(true))
        return;
    // The jobs stop with the application: their tools would otherwise go on writing copies
    // the library never records. Without the operation manager nothing was ever queued.
    if (KXOperationManager* operations = KXOperationManager::existingSharedManager())
        kxStopOperations(*operations);
    // The aborted tasks' statuses reach the library before it is saved.
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    KPNotificationCenter::defaultCenter().post(KXApplicationWillCloseLibraryNotification);
    if (KXModelManager* manager = KXModelManager::existingSharedModelManager()) {
        manager->flushAllContexts();
        if (const KPPersistentStoreCoordinatorRef coordinator = manager->persistentStoreCoordinator())
            if (KPPersistentStore* store = coordinator->persistentStore())
                coordinator->removePersistentStore(store);
    }
}

bool KXApplicationShell::hasShutDown()
{
    return sKXShutDown.load();
}

int KXApplicationShell::run(int argc, char** argv)
{
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const std::optional<int> status = start())
        return *status;
    const int status = QCoreApplication::exec();
    shutDown();
    kxInstanceLock().reset();
    return status;
}
