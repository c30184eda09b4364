#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class KPTimer;
class QMenu;
class QMenuBar;
class QWidget;

inline const QString KXSaveStubPathKey = QStringLiteral("saveStubPath");
inline const QString KXSaveTimingCSVPathKey = QStringLiteral("saveTimingCSVPath");

// The developer's "Debug" menu, appended to the main menu only in a build with
// KORVANE_DEBUG_MENU. Commands whose subsystem this build lacks (the version stacks, the timeline
// export, and until their classes exist the control-surface simulator and the transcode wizard)
// stand disabled. Main thread.
class KXDebugMenuController : public KPObject
{
    KP_OBJECT(KXDebugMenuController)
public:
    KXDebugMenuController() = default;
    ~KXDebugMenuController() override;

    // The build's answer (KORVANE_DEBUG_MENU), unless a test set one.
    static bool showDebugMenu();
    static void setShowDebugMenuForTesting(std::optional<bool> answer);
    // Appends "Debug" to the menu bar when showDebugMenu() answers YES; the controller lives as
    // long as the bar.
    static void installInMenuBar(QMenuBar* bar);
    void awakeFromNib(QMenuBar* bar);
    // A new menu "Debug" with the fifteen items, the controller as their target.
    QMenu* debugMenu(QWidget* parent = nullptr);

    void generateDymmyThumbnailsForMissingOnes();
    void crash();
    void logTiming() {}
    void saveTimingAsCSV();
    void showTangentSimulator();
    void exportCurrentFilterChainToFile();
    void generateRenderBundleForSelectedClips();
    void createDummyFilesForSelectedClips();
    void transcodeSelectedVersions();
    void requestRandomFrames();
    void deleteAllJobs();
    void toggleTransparentWindow();
    void showUpdateBanner();
    bool isTransparent() const { return mIsTransparent; }
    // The main window by default; tests give one of their own.
    void setMainWindow(QWidget* window) { mMainWindow = window; }

    // One dummy file of a resource below the chosen folder: a single file of fileSize bytes at
    // relativePath, or the files of a sequence (relative paths) sharing it, rounded down.
    struct DummyResource
    {
        QString relativePath;
        quint64 fileSize = 0;
        std::optional<QStringList> sequencePaths; // set for a sequence
    };
    // Writes the dummies below the folder; a path that leaves the folder is refused (logged).
    // Answers the count of files written.
    static int createDummyFiles(const QString& folder, const QList<DummyResource>& resources);
    // Random bytes of our own generator, in blocks (the last one shorter), with the file's pages
    // dropped from the cache as they are written. False when the old file cannot be removed or
    // the new one written.
    static bool createRandomFileAtPath(const QString& path, quint64 size, qint32 blockSize);
    // The sizes of the writes that createRandomFileAtPath makes.
    static QList<qint64> randomFileWriteSizes(quint64 size, qint32 blockSize);

private:
    void requestRandomFrameStep();
    QWidget* mainWindow() const;

    bool mIsTransparent = false;
    QPointer<QWidget> mMainWindow;
    std::shared_ptr<KPObject> mWaveSimulator;
    std::shared_ptr<KPTimer> mRandomFrameTimer;
};
