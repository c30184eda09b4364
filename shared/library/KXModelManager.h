#pragma once

#include "datastore/KDModelManager.h"
#include "model/KXModelForward.h"
#include "model/KXSmartFolderInfo.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class KPFetchRequest;
class KPOperationQueue;
class KPTimer;

// The application's owner of the library store: a process-wide singleton made on the main
// thread at first use, which opens the library at the path utility's database path, registers
// the application's contexts, builds the fixed folders of a new library, repairs what an earlier
// run left behind, starts the automatic backups and, 5.0 seconds later, counts the library for
// the usage counters on a background operation.
//
// The shared instance is never destroyed (no destructor runs at exit, after the store's lock
// registry is gone). The role "com.korvane.data.modelManager" yields it through the class
// registry. When the store cannot be set up the object stays, no start-up step runs and
// managedObjectContext() answers null.
class KXModelManager : public KDModelManager, public KXManagedObjectContextProvider
{
    KP_OBJECT(KXModelManager)
    struct SingletonTag
    {
    };

public:
    // Made and started on the first call, which must come from the main thread (else the
    // internal-inconsistency exception "sharedModelManager must first be called on the main
    // thread"); start-up code that asks again receives the instance being built.
    static std::shared_ptr<KXModelManager> sharedModelManager();
    // The shared instance once made, else null; never makes one.
    static KXModelManager* existingSharedModelManager();

    explicit KXModelManager(SingletonTag);
    ~KXModelManager() override;

    // The saveable main context; main thread only (else the internal-inconsistency exception
    // "Managed object context can only be requested on main thread"); null without a store.
    std::shared_ptr<KDManagedObjectContext> managedObjectContext() const override;
    // Unsaveable contexts of ingest and copy previews, for any thread.
    KDManagedObjectContextRef managedObjectContextForDummyCopyItems() const;
    KDManagedObjectContextRef managedObjectContextForDummyCopyTasks() const;

    QList<KPSortDescriptor> defaultSortDescriptors() const;
    void setDefaultSortDescriptors(const QList<KPSortDescriptor>& descriptors);

    // The start-up steps, in the order initSingleton() runs them.
    bool initSingleton();
    void createBasicModelElements();
    void ensureModelConsistency();
    void renameJobAndImportExportHistoryFolders();
    void setProjectOnJobsIfNeeded();
    void checkForAbortedJobs();
    // Starts the background count of the library; returns at once.
    void logModelStatistics();
    // The counts of one statistics run in the context, logging one usage key per count that did
    // not fail (what the background operation runs).
    static void runModelStatistics(KDManagedObjectContext* context);
    // The usage keys of the counts, in the table's order, without logging them.
    static QStringList modelStatisticsKeys(KDManagedObjectContext* context);
    void waitUntilStatisticsFinished();
    // The function that counts a fetch request (the context's countForFetchRequest by default;
    // KPNotFound reports a failure). Tests fail one entity through it.
    using CountFunction = std::function<qint64(KDManagedObjectContext* context, const KPFetchRequest& request)>;
    static void setStatisticsCountFunction(CountFunction count);
    // The timer that starts the statistics, until it fired.
    std::shared_ptr<KPTimer> statisticsTimer() const { return mStatisticsTimer; }

    // Repairs and analyses that start-up does not run.
    void createGradeBinsIfNeeded();
    // First segment of a spanned R3D recording -> its other segments.
    std::map<KXVideoResourceRef, QList<KXVideoResourceRef>> resourcesWithCommonPrefix();
    // The clip of a first segment -> the clips of its other segments in the same media bin.
    std::map<KXVideoClipRef, QList<KXVideoClipRef>> clipsWithCommonPrefix();

private:
    mutable std::mutex mSortLock;
    QList<KPSortDescriptor> mDefaultSortDescriptors; // guarded by mSortLock
    std::shared_ptr<KPTimer> mStatisticsTimer;
    std::shared_ptr<KPOperationQueue> mStatisticsQueue;
};
