#pragma once

#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QVariantList>
#include <memory>

class KDManagedObjectContext;
class KPArrayController;
class QObject;
struct KPValidatedItem;

// The shared model of the activity views: the work queue (scheduled and started jobs) and the
// work history (finished jobs) of the main context, the selection across both lists, the read
// marks of jobs held in memory until the next write point, and restart and abort. It is the
// work-state controller's items-read delegate, so the unread counts drop the moment a job is
// read. Both lists refetch once per event-loop turn after a work-state update or an insertion
// or deletion of a job, so a job that finishes moves to the history. Main thread only.
class KXWorkSelectionController : public KPObject, public KXWorkStateItemsReadDelegate
{
    KP_OBJECT(KXWorkSelectionController)

public:
    // The history reports part 0, the queue part 1.
    enum Part { HistoryPart = 0, QueuePart = 1 };

    // The process's instance over the model manager's main context, made on first call.
    static KXWorkSelectionController& sharedController();
    // Tests replace the shared instance (null: the next call makes a new one).
    static void setSharedController(std::shared_ptr<KXWorkSelectionController> controller);

    explicit KXWorkSelectionController(std::shared_ptr<KDManagedObjectContext> mainContext);
    ~KXWorkSelectionController() override;
    // Fetches both lists, observes the context, the work-state updates and the application's
    // quit, and installs itself as the items-read delegate.
    void initSingleton();

    KDManagedObjectContext* mainContext() const { return mContext.get(); }
    QVariantList selectedWorkItems() const { return mSelectedWorkItems; }
    QList<KXActivityJobRef> selectedJobs() const { return mSelectedJobs; }
    QList<KXActivityTaskRef> selectedTasks() const { return mSelectedTasks; }
    qint64 currentSelectedPart() const { return mCurrentSelectedPart; }
    KPArrayController& workQueueArrayController() const { return *mQueue; }
    KPArrayController& workHistoryArrayController() const { return *mHistory; }
    KPArrayController& workItemsArrayController() const { return *mItems; }

    // Non-empty selections of the lists.
    void didChangeHistorySelectedObjects(const QVariantList& objects);
    void didChangeQueueSelectedObjects(const QVariantList& objects);
    void appWillTerminate();
    void updateSelection();
    void updateContent();
    // Fetches both lists again now (the coalesced refetch calls it).
    void refetch();

    // The context menu's enabling; the read item's title is written to newTitle.
    bool validateMenuItem(const KPValidatedItem& item, QString* newTitle = nullptr) const;
    bool allSelectedJobsAreRead() const;
    void markSelectionAsRead();
    void restartAllTasksOfSelectedJob();
    void restartFailedTasksOfSelectedJob();
    void restartJobs(const QList<KXActivityJobRef>& jobs, bool includingFinishedTasks);
    void abortSelectedJob();
    void persistReadFlags();
    QList<KXActivityJobRef> successfulNonPersistedReadJobs() const;
    QList<KXActivityJobRef> failedNonPersistedReadJobs() const;
    // Whether the job is read: in either set, else its stored readFlag.
    bool isJobRead(const KXActivityJob& job) const;
    bool isMarkedAsRead(const KPManagedObjectID& id) const;
    // The history's mark-all: every unread finished job stored as read, both sets emptied.
    void markAllJobsAsRead();

    std::optional<QList<KXActivityJobRef>> readFailedJobsForWorkStateController(KXWorkStateController*) override;
    std::optional<QList<KXActivityJobRef>> readSuccessfulJobsForWorkStateController(KXWorkStateController*) override;
    std::optional<quint64> readFailedJobsCountForWorkStateController(KXWorkStateController*) override;
    std::optional<quint64> readSuccessfulJobsCountForWorkStateController(KXWorkStateController*) override;

    QVariant valueForKey(const QString& key) const override;

    inline static const QString KXMarkJobAsReadTransactionName = QStringLiteral("markJobAsRead");
    inline static const QString KXMarkAllJobsAsReadTransactionName = QStringLiteral("markAllJobsAsRead");

private:
    void setSelectedWorkItems(const QVariantList& objects, qint64 part);
    void scheduleRefetch();
    QList<KXActivityJobRef> jobsOfIDs(const QList<KPManagedObjectID>& ids) const;
    void markJob(const KXActivityJobRef& job, bool read);

    std::shared_ptr<KDManagedObjectContext> mContext;
    std::shared_ptr<KPArrayController> mQueue;
    std::shared_ptr<KPArrayController> mHistory;
    std::shared_ptr<KPArrayController> mItems;
    QVariantList mSelectedWorkItems;
    QList<KXActivityJobRef> mSelectedJobs;
    QList<KXActivityTaskRef> mSelectedTasks;
    qint64 mCurrentSelectedPart = HistoryPart;
    // In the order of marking; an identifier is in at most one of the two.
    QList<KPManagedObjectID> mSuccessfulMarked;
    QList<KPManagedObjectID> mFailedMarked;
    KPNotificationObservation mWorkStateObservation;
    KPNotificationObservation mContextObservation;
    KPNotificationObservation mLibraryClosingObservation;
    std::unique_ptr<QObject> mQuitGuard;
    struct OrderedTasks;
    QHash<const KXActivityJob*, OrderedTasks> mOrderedTasks;
    bool mRefetchScheduled = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
