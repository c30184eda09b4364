#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class KDBackupDestinationsManager;
class KPOperation;
class KPOperationQueue;

class KDBackupDestinationsManagerDelegate
{
public:
    virtual ~KDBackupDestinationsManagerDelegate() = default;
    // An existing package was added a second time; existing is its record in the list.
    virtual void backupDestinationsManagerBackupDestinationAlreadyExists(KDBackupDestinationsManager& manager,
                                                                         const QVariantMap& existing) = 0;
};

// The backup destinations: "kxdbb" packages on other volumes, each a mirror of the local
// "Backup" folder. The list lives in the user default "backupDestinations"; a watcher on the
// local folder copies it to every reachable destination after each change. A copy writes only
// into an existing folder named "….kxdbb", copies changed backups under temporary names, and
// deletes in the package only backups that are gone locally. The list lives on the main thread;
// a pass over all destinations runs as an operation, one at a time, and its lastSync dates reach
// the list on the main thread when it ends.
class KDBackupDestinationsManager : public KPObject
{
    KP_OBJECT(KDBackupDestinationsManager)
public:
    explicit KDBackupDestinationsManager(const QString& databaseBackupFolderPath);
    ~KDBackupDestinationsManager() override;

    void setupBackupDestinations();
    void setupLocalBackupsListener();
    void updateBackupDestinations();

    QVariantMap createBackupDestinationWithURL(const QString& path) const;
    // Creates the package folder when nothing is there (its parent must exist), appends the
    // record and copies the local backups to it.
    QVariantMap createNewBackupDestinationWithURL(const QString& path);
    // Appends the record of an existing package and merges it; an equal path already listed
    // goes to the delegate instead.
    void addExistingBackupDestinationWithURL(const QString& path);
    void addBackupDestination(const QVariantMap& record);
    void removeBackupDestination(const QVariantMap& record);
    void removeBackupDestinations(const QList<QVariantMap>& records);
    void saveBackupDestinations();

    // Starts a pass over every reachable destination; while one runs, one more is queued (any
    // number of requests make one). Without an application object the pass runs at once.
    void copyLocalBackupToBackupDestinations();
    bool isMirrorPassRunning() const;
    // Quit and restore: the queued pass is dropped, the running one is cancelled between files
    // (cancel) or left to end, and its results reach the list before this returns. Main thread.
    void finishMirrorPasses(bool cancel);
    // Runs on the pass's thread before each file is copied (tests hold a pass there).
    static void setMirrorFileHook(std::function<void(const QString& file)> hook);
    // The record at that index of the list; true when the copy was complete (lastSync set).
    bool copyLocalBackupToBackupDestination(qsizetype index);
    // The package's backups into the local folder (the package's version winning), then the copy.
    bool mergeLocalBackupWithBackupDestination(qsizetype index);

    const QList<QVariantMap>& backupDestinations() const { return mBackupDestinations; }
    const QString& databaseBackupFolder() const { return mDatabaseBackupFolder; }
    KDBackupDestinationsManagerDelegate* delegate() const { return mDelegate; }
    void setDelegate(KDBackupDestinationsManagerDelegate* delegate) { mDelegate = delegate; }

    // The watcher's delays: events are gathered for the first, the copy follows the second later.
    void setCopyDelays(double gatherSeconds, double copySeconds);
    bool isCopyPending() const { return mCopyPending; }
    // The passes of copyLocalBackupToBackupDestinations so far.
    quint64 copyPasses() const { return mCopyPasses; }
    // The present moment of lastSync; the system clock by default.
    void setClock(std::function<QDateTime()> clock) { mClock = std::move(clock); }
    // Whether the file system of a folder refuses ':' in names (vfat, exFAT, NTFS); a probe by
    // default, replaceable for tests.
    static void setRefusesColonTest(std::function<bool(const QString& folder)> test);
    static bool refusesColonInNames(const QString& folder);

private:
    void folderDidChange(const QString& path);
    void watchFolders();
    void startMirrorPass();
    void mirrorPassDidEnd();

    std::unique_ptr<QFileSystemWatcher> mEvents;
    QList<QVariantMap> mBackupDestinations;
    // The list as last read or written: released unchanged, a manager leaves the stored list alone.
    QList<QVariantMap> mStoredDestinations;
    QString mDatabaseBackupFolder;
    KDBackupDestinationsManagerDelegate* mDelegate = nullptr;
    KPNotificationCenter::Token mVolumesObserver = 0;
    double mGatherSeconds = 3.0;
    double mCopySeconds = 1.0;
    bool mCopyPending = false;
    quint64 mCopyPasses = 0;
    std::shared_ptr<bool> mAlive;
    std::unique_ptr<KPOperationQueue> mMirrorQueue;
    std::shared_ptr<KPOperation> mMirrorPass;
    bool mMirrorPassQueued = false;
    std::function<QDateTime()> mClock;
};
