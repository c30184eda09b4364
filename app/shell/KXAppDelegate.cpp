#include "app/shell/KXAppDelegate.h"

#include "app/activity/KXSleepPreventionController.h"
#include "app/exchange/KXMainExportViewController.h"
#include "app/playback/KXManipulationViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/playback/KXVideoVersionArrayController.h"
#include "app/shell/KXAppLog.h"
#include "app/shell/KXDefaults.h"
#include "app/shell/KXApplicationShell.h"
#include "app/shell/KXFileOpenController.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "datastore/KDManagedObject.h"
#include "datastore/ui/KDUserInterfaceWindows.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "logging/KULogger.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPSplitView.h"
#include "platform/ui/KPWorkspace.h"
#include "shared/library/KXModelManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#ifndef KORVANE_HELP_URL
#define KORVANE_HELP_URL ""
#endif

namespace {
constexpr double kKXGuardDelay = 3.0;

KPAlert kxQuitQuestion(const QString& title, const QString& message)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")};
    alert.escapeButton = 1;
    return alert;
}

// The modal questions of the quit path: the first button quits, any other answer cancels.
bool kxAnswersQuit(const KPAlert& alert)
{
    return KPPresenter::shared().runModalAlert(alert) == KPAlertFirstButtonReturn;
}
} // namespace

KXAppDelegate& KXAppDelegate::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = new std::shared_ptr<KXAppDelegate>(std::make_shared<KXAppDelegate>(SingletonTag{}));
    return **instance;
}

KXAppDelegate::KXAppDelegate(SingletonTag)
    : mFileOpen(std::make_unique<KXFileOpenController>()), mQuit(defaultQuitServices())
{
    migratePreferences();
    setActionHandler(QStringLiteral("terminate:"), [](QObject*) {
        // After the sender's own handling: the questions run in modal loops of their own.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { KXApplicationShell::terminate(true); }, Qt::QueuedConnection);
    });
    setActionHandler(QStringLiteral("showPreferencesDialog:"), [this](QObject*) { showPreferencesDialog(); });
    setActionHandler(QStringLiteral("setNewPlaybackZoomLevel:"), [this](QObject* sender) { setNewPlaybackZoomLevel(sender); });
    setActionHandler(QStringLiteral("openQuickStartGuide:"), [this](QObject*) { openQuickStartGuide(); });
    setActionHandler(QStringLiteral("openOnlineHelp:"), [this](QObject*) { openOnlineHelp(); });
    setActionHandler(QStringLiteral("foldSelectedStacks:"), [this](QObject*) { foldSelectedStacks(); });
    setActionHandler(QStringLiteral("unfoldSelectedStacks:"), [this](QObject*) { unfoldSelectedStacks(); });
}

KXAppDelegate::~KXAppDelegate() = default;

void KXAppDelegate::migratePreferences()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (defaults.integerForKey(KXCurrentPreferencesVersionKey) == 0 &&
        defaults.objectForKey(KXObsoleteImportPresetKey).isValid())
        defaults.removeObjectForKey(KXObsoleteImportPresetKey);
    kxSetDefaultIfChanged(qlonglong(1), KXCurrentPreferencesVersionKey);
}

void KXAppDelegate::setVideoVersionsArrayController(std::shared_ptr<KXVideoVersionArrayController> controller)
{
    mVersions = std::move(controller);
}

void KXAppDelegate::awakeFromNib()
{
    if (mDidAwakeFromNib)
        return;
    mDidAwakeFromNib = true;
    KXManipulationViewController::sharedController().setVideoVersionsArrayController(mVersions);
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    player.setVideoVersionsArrayController(mVersions);
    player.addObserver(this, QStringLiteral("zoomFactor"));
    mExport = std::make_shared<KXMainExportViewController>();
    mExport->setVideoVersionsArrayController(mVersions);
    KXMainTabController::sharedController().setExportViewController(mExport.get());
}

KXPlaybackViewController& KXAppDelegate::getPlaybackViewController()
{
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    player.setAppWindow(KXLibraryWindowController::sharedController().mainWindow());
    return player;
}

bool KXAppDelegate::applicationWillFinishLaunching()
{
    for (const QString& font : {QStringLiteral("Miso"), QStringLiteral("Miso-Bold")}) {
        if (!KPFonts::isInstalled(font)) {
            KU_LOG_ERROR(KXAppLogModule, kpFormat("Required font not found:%@", font));
            return false;
        }
    }
    return true;
}

void KXAppDelegate::applicationDidFinishLaunching()
{
    if (qEnvironmentVariableIsSet("NSZombieEnabled") || qEnvironmentVariableIsSet("NSAutoreleaseFreedObjectCheckEnabled")) {
        KPAlert alert;
        alert.messageText = QStringLiteral("NSZombieEnabled/NSAutoreleaseFreedObjectCheckEnabled enabled!");
        alert.informativeText =
            QStringLiteral("This Debug Setting will cause Xandorack to use far more memory than necessary");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert);
    }
    if (!KRRenderer::canRender() && !KPUserDefaults::standardUserDefaults().boolForKey(KXDontWarnNoOpenGLKey)) {
        KUSuppressibleAlert alert = KUAlertInitializer::alertWithMessageText(
            QStringLiteral("No OpenGL compatible hardware found!"), QStringLiteral("OK"), QString(), QString(),
            KXDontWarnNoOpenGLKey,
            QStringLiteral("Either your Mac does not match the system requirements or you have bootet it without a display "
                           "attached.You will not be able to create thumbnails or playback clips.\n\nIf you want to "
                           "control your Mac and Xandorack by screen sharing, you can do so by attaching a display to "
                           "the Mac while booting. You can disconnect it afterwards as long as you don't reboot the Mac."));
        alert.alert.style = KPAlertStyle::Warning;
        KPPresenter::shared().runModalAlert(alert.alert);
        KU_LOG_INFO(KXAppLogModule, QStringLiteral("Using Xandorack without openGL capabilities"));
    }
    mSleep = std::make_unique<KXSleepPreventionController>();
    KPClock::current().schedule(kKXGuardDelay, false, [this] { xandorackDidNotCrashDuringStartup(); });
}

void KXAppDelegate::xandorackDidNotCrashDuringStartup()
{
    kxSetDefaultIfChanged(false, KXFailedLastStartupKey);
}

KXAppDelegate::QuitServices KXAppDelegate::defaultQuitServices()
{
    QuitServices services;
    services.flush = []() -> std::optional<KPError> {
        KXModelManager* manager = KXModelManager::existingSharedModelManager();
        if (!manager || !manager->persistentStoreCoordinator())
            return std::nullopt;
        KPError error;
        manager->flushAllContexts(&error);
        return error.isNull() ? std::nullopt : std::optional<KPError>(error);
    };
    services.queuedAndRunningJobsCount = [] { return KXWorkStateController::sharedController().queuedAndRunningJobsCount(); };
    services.mainOperationQueueCount = [] {
        const KXOperationManager* operations = KXOperationManager::existingSharedManager();
        return operations ? qint64(operations->mainOperationQueue().operationCount()) : 0;
    };
    services.presentError = [](const KPError& error) {
        KDUserInterfaceWindows::runErrorAlert(error);
        return false; // the library's errors offer no recovery
    };
    return services;
}

int KXAppDelegate::applicationShouldTerminate()
{
    return askBeforeTerminating(true);
}

int KXAppDelegate::applicationShouldTerminateWithoutAsking()
{
    return askBeforeTerminating(false);
}

int KXAppDelegate::askBeforeTerminating(bool ask)
{
    int reply = 1;
    xandorackDidNotCrashDuringStartup();
    if (const std::optional<KPError> error = mQuit.flush ? mQuit.flush() : std::nullopt; error && ask) {
        if (mQuit.presentError && mQuit.presentError(*error))
            return 0;
        KPAlert alert = kxQuitQuestion(QStringLiteral("An error occured!"),
                                       QStringLiteral("Could not save changes while quitting. Quit anyway?"));
        if (!kxAnswersQuit(alert))
            reply = 0;
    }
    if (reply == 1 && ask) {
        if (mQuit.queuedAndRunningJobsCount && mQuit.queuedAndRunningJobsCount() != 0 &&
            !kxAnswersQuit(kxQuitQuestion(
                QStringLiteral("Running Jobs"),
                QStringLiteral(
                    "There are running jobs in the activity panel. Quitting the application will abort these jobs."))))
            reply = 0;
        if (mQuit.mainOperationQueueCount && mQuit.mainOperationQueueCount() > 0 &&
            !kxAnswersQuit(kxQuitQuestion(QStringLiteral("Thumbnails are being generated"),
                                          QStringLiteral("If you quit while thumbnails are being generated, you will "
                                                         "have missing thumbnails in your library"))))
            reply = 0;
    }
    return reply;
}

bool KXAppDelegate::applicationShouldHandleReopen()
{
    QWidget* window = KXLibraryWindowController::sharedController().window();
    if (window && !window->isVisible()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return true;
}

int KXAppDelegate::openFiles(const QStringList& paths)
{
    return mFileOpen->openFiles(paths);
}

int KXAppDelegate::zoomTagForPlayer(double zoomFactor, bool fitToScreen)
{
    if (fitToScreen)
        return -1;
    return int(float(zoomFactor) * 100.0f);
}

void KXAppDelegate::updateZoomMenu()
{
    if (!mZoomMenu)
        return;
    const KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    const int target = zoomTagForPlayer(player.zoomFactor(), player.fitToScreen());
    for (QAction* item : mZoomMenu->actions())
        if (auto* action = dynamic_cast<KPAction*>(item)) {
            action->setCheckable(true);
            action->setChecked(action->tag() == target);
        }
}

void KXAppDelegate::setNewPlaybackZoomLevel(QObject* sender)
{
    auto* item = dynamic_cast<KPAction*>(sender);
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    if (!item || !player.isShown() || item->tag() == 0)
        return;
    player.requestZoomLevel(int(item->tag()));
}

void KXAppDelegate::showPreferencesDialog()
{
    KXXandorackPreferencesWindowController::sharedController().showWindow();
}

void KXAppDelegate::openQuickStartGuide()
{
    // No guide ships yet: a missing guide opens nothing.
    const QString guide = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/korvane/QuickStart.pdf");
    if (QFileInfo::exists(guide))
        KPWorkspace::openURL(QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));
}

void KXAppDelegate::openOnlineHelp()
{
    const QString root = QStringLiteral(KORVANE_HELP_URL);
    if (root.isEmpty())
        return;
    KPWorkspace::openURL(QUrl(root + QStringLiteral("?cat=49")));
}

std::optional<bool> KXAppDelegate::validateMenuItem(const KPValidatedItem&)
{
    return true;
}

double KXAppDelegate::constrainMainSplitPosition(double proposed, double splitWidth, int dividerIndex)
{
    if (dividerIndex != 0)
        return proposed;
    if (proposed < 400)
        return 400;
    if (proposed > 0.33 * splitWidth)
        return 0.33 * splitWidth;
    return proposed;
}

std::optional<double> KXAppDelegate::mainSplitPositionAfterResize(double firstPaneWidth)
{
    if (firstPaneWidth < 420)
        return 420.0;
    return std::nullopt;
}

void KXAppDelegate::setMainSplitView(KPSplitView* splitView)
{
    mMainSplitView = splitView;
}

void KXAppDelegate::windowDidResize()
{
    auto* split = static_cast<KPSplitView*>(mMainSplitView.data());
    if (!split || split->count() == 0)
        return;
    if (const std::optional<double> position = mainSplitPositionAfterResize(split->widget(0)->width()))
        split->setPosition(*position, 0);
}

KPUndoManager* KXAppDelegate::windowWillReturnUndoManager() const
{
    return KDUndoManager::sharedManager().get();
}

void KXAppDelegate::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object == &KXPlaybackViewController::sharedController() && keyPath == QStringLiteral("zoomFactor")) {
        updateZoomMenu();
        return;
    }
    KPResponder::observeValueForKeyPath(keyPath, object, change);
}
