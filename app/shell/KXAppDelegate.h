#pragma once

#include "platform/core/KPError.h"
#include "platform/ui/KPResponder.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class KPUndoManager;
class KXCrashReporterWindowController;
class KXFileOpenController;
class KXMainExportViewController;
class KXPlaybackViewController;
class KXSleepPreventionController;
class KXVideoVersionArrayController;
class KPSplitView;
class QMenu;

inline const QString KXFailedLastStartupKey = QStringLiteral("XandorackFailedLastStartup");
inline const QString KXDontWarnNoOpenGLKey = QStringLiteral("dontWarnNoOpenGL");
inline const QString KXCurrentPreferencesVersionKey = QStringLiteral("currentPreferencesVersion");
inline const QString KXObsoleteImportPresetKey = QStringLiteral("com.korvane.importPlugin.arri.amira.importPreset");
// The status of a start without the application's fonts (a parent sees 1233290 & 255 = 138).
inline constexpr int KXMissingFontExitCode = 1233290;

// The application delegate, a process-wide singleton made on first call on the main thread. It
// answers the application's actions ("terminate:", the zoom items, preferences, help) in the
// action chain behind the application object.
class KXAppDelegate : public KPResponder
{
    KP_OBJECT(KXAppDelegate)
    struct SingletonTag
    {
    };

public:
    static KXAppDelegate& sharedController();
    // Makes the file-open controller and migrates the preferences.
    explicit KXAppDelegate(SingletonTag);
    ~KXAppDelegate() override;

    // Removes the obsolete import preset when the stored level is absent or 0; stores level 1.
    static void migratePreferences();

    // The objects of the main interface, before awakeFromNib().
    void setVideoVersionsArrayController(std::shared_ptr<KXVideoVersionArrayController> controller);
    std::shared_ptr<KXVideoVersionArrayController> videoVersionsArrayController() const { return mVersions; }
    void setZoomLevelMenu(QMenu* menu) { mZoomMenu = menu; }
    // The crash and bug report window of the main interface.
    void setCrashReporter(std::shared_ptr<KXCrashReporterWindowController> controller)
    {
        mCrashReporter = std::move(controller);
    }
    std::shared_ptr<KXCrashReporterWindowController> crashReporter() const { return mCrashReporter; }
    QMenu* zoomLevelMenu() const { return mZoomMenu; }
    // The main split view whose divider rules below apply (none is connected).
    void setMainSplitView(KPSplitView* splitView);

    // Once: hands the versions to the colour, player and export controllers and follows the
    // player's zoom.
    void awakeFromNib();
    bool didAwakeFromNib() const { return mDidAwakeFromNib; }
    KXMainExportViewController* mainExportViewController() const { return mExport.get(); }
    KXFileOpenController* fileOpenController() const { return mFileOpen.get(); }
    KXSleepPreventionController* sleepPreventionController() const { return mSleep.get(); }
    KXPlaybackViewController& getPlaybackViewController();

    // The required fonts; false (after one error line naming the font) when one is missing.
    bool applicationWillFinishLaunching();
    // The debug-variable warning, the rendering warning, sleep prevention, and the guard
    // cleared 3.0 s later.
    void applicationDidFinishLaunching();
    void xandorackDidNotCrashDuringStartup();

    // The quit path's reply: 1 quit now, 0 cancelled. Clears the start-up guard, flushes the
    // library and asks about a failed save, running jobs and a busy main operation queue.
    int applicationShouldTerminate();
    // The same without questions ("Quit anyway" to each): a termination signal's quit.
    int applicationShouldTerminateWithoutAsking();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen();
    int openFiles(const QStringList& paths);

    // What the quit path reads and calls; tests put fakes in.
    struct QuitServices
    {
        std::function<std::optional<KPError>()> flush; // the flush's error, if any
        std::function<quint64()> queuedAndRunningJobsCount;
        std::function<qint64()> mainOperationQueueCount;
        std::function<bool(const KPError&)> presentError; // true: recovered
    };
    static QuitServices defaultQuitServices();
    void setQuitServices(QuitServices services) { mQuit = std::move(services); }

    // The zoom menu: the item of the player's zoom is on, every other off.
    void updateZoomMenu();
    static int zoomTagForPlayer(double zoomFactor, bool fitToScreen);
    void setNewPlaybackZoomLevel(QObject* sender);
    void showPreferencesDialog();
    void openQuickStartGuide();
    void openOnlineHelp();
    void foldSelectedStacks() {}
    void unfoldSelectedStacks() {}
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

    // The main split view's rules: divider 0 at least 400 and at most 0.33 of the width; after
    // a window resize a first pane below 420 is widened to 420 (none when it is wide enough).
    static double constrainMainSplitPosition(double proposed, double splitWidth, int dividerIndex);
    static std::optional<double> mainSplitPositionAfterResize(double firstPaneWidth);
    void windowDidResize();
    KPUndoManager* windowWillReturnUndoManager() const;

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

private:
    int askBeforeTerminating(bool ask);

    std::shared_ptr<KXMainExportViewController> mExport;
    std::unique_ptr<KXFileOpenController> mFileOpen;
    std::unique_ptr<KXSleepPreventionController> mSleep;
    std::shared_ptr<KXVideoVersionArrayController> mVersions;
    std::shared_ptr<KXCrashReporterWindowController> mCrashReporter;
    QPointer<QMenu> mZoomMenu;
    QPointer<QWidget> mMainSplitView; // a KPSplitView
    QuitServices mQuit;
    bool mDidAwakeFromNib = false;
};
