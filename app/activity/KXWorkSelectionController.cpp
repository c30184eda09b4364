/*
 * Keeps a store's jobs in a queue array and a history array, plus a flat array of both with each
 * job followed by its tasks, and tracks the selection. Job state updates and inserted or deleted
 * jobs lead to a refetch, with bursts merged into one. Marking a job as read only records its
 * object ID in memory; the marks are written when the library closes or the application quits.
 * Until then isJobRead() lays them over the stored flag, and the work state controller can ask for
 * them through the delegate methods. Construction alone fetches and observes nothing:
 * initSingleton() must follow.
 */
#include "app/activity/KXWorkSelectionController.h"

#include "app/shell/KXApplicationShell.h"

#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXJobExtensions.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXJobFactory.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPResponder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

namespace {

const QString kxActivityJobEntity = QStringLiteral("ActivityJob");
const QString kxIsReadKey = QStringLiteral("isRead");

// The holder is allocated once and never deleted, so no static destructor tears the controller
// down after main returns.
std::shared_ptr<KXWorkSelectionController>* gKXSharedWorkSelection = nullptr;

KPPredicateRef kxStatesPredicate(const KXWorkStateRef& first, const KXWorkStateRef& second)
{
    return KPPredicate::predicateWithFormat(QStringLiteral("( stateIdentifier == %@ ) OR ( stateIdentifier == %@ )"),
                                            {first->identifier(), second->identifier()});
}

// A missing context and a failed fetch both give an empty list, so callers can't tell them from a
// store without matching jobs.
QVariantList kxFetchJobs(KDManagedObjectContext* context, const KPPredicateRef& predicate)
{
    QVariantList jobs;
    if (!context)
        return jobs;
    if (const auto objects = KDFetchUtility::allObjectsForEntity(kxActivityJobEntity, predicate, context, true))
        for (const KPManagedObjectRef& object : *objects)
            jobs.append(kpObjectValue(object));
    return jobs;
}

// Tasks follow their job by creation date, then identifier, so the flat list is stable. Each
// task's two keys are read once, not at every comparison.
QVariantList kxOrderedTasks(const QList<KXActivityTaskRef>& tasks)
{
    struct Keyed
    {
        QDateTime creationDate;
        QString uid;
        KXActivityTaskRef task;
    };
    QList<Keyed> keyed;
    keyed.reserve(tasks.size());
    for (const KXActivityTaskRef& task : tasks)
        keyed.append({task->creationDate(), task->uid(), task});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.creationDate != b.creationDate)
            return a.creationDate < b.creationDate;
        return a.uid < b.uid;
    });
    QVariantList ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        ordered.append(kpObjectValue(entry.task));
    return ordered;
}

bool kxStoredRead(const KXActivityJob& job)
{
    // A flag that was never set counts as unread.
    return job.readFlag().value_or(false);
}

// KXActivityJob(KXDisplay): isRead consults the shared selection controller.
[[maybe_unused]] const bool gKXWorkSelectionKeys = [] {
    // Registration runs during static initialisation, but the controller is only touched when the
    // key is read. The first read may create it, so the key is bound to the main thread as
    // sharedController() is.
    KPKeyExtensions::registerKey(QStringLiteral("KXActivityJob"), kxIsReadKey,
                                 [](const KPObject& object) {
                                     // The cast is unchecked and relies on the key being
                                     // registered for this class.
                                     const auto& job = static_cast<const KXActivityJob&>(object);
                                     return QVariant(KXWorkSelectionController::sharedController().isJobRead(job));
                                 },
                                 {QStringLiteral("readFlag")});
    return true;
}();

} // namespace

KXWorkSelectionController& KXWorkSelectionController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // Both levels are tested: the holder may not exist yet, or it may hold null after
    // setSharedController() was given null. Either way a new controller is built.
    if (!gKXSharedWorkSelection || !*gKXSharedWorkSelection) {
        auto controller = std::make_shared<KXWorkSelectionController>(KXJobsModelAccess::mainContext());
        controller->initSingleton();
        setSharedController(controller);
    }
    return **gKXSharedWorkSelection;
}

// Doesn't call initSingleton(), so whoever passes a controller in must do that if it is to have
// content. References obtained earlier from sharedController() last only as long as the previous
// controller does.
void KXWorkSelectionController::setSharedController(std::shared_ptr<KXWorkSelectionController> controller)
{
    if (!gKXSharedWorkSelection)
        gKXSharedWorkSelection = new std::shared_ptr<KXWorkSelectionController>();
    *gKXSharedWorkSelection = std::move(controller);
}

KXWorkSelectionController::KXWorkSelectionController(std::shared_ptr<KDManagedObjectContext> mainContext)
    : mContext(std::move(mainContext)), mQueue(std::make_shared<KPArrayController>()),
      mHistory(std::make_shared<KPArrayController>()), mItems(std::make_shared<KPArrayController>())
{
    mQueue->setAvoidsEmptySelection(false);
    mHistory->setAvoidsEmptySelection(false);
    mItems->setAvoidsEmptySelection(false);
}

KXWorkSelectionController::~KXWorkSelectionController()
{
    *mAlive = false;
    KXWorkStateController& state = KXWorkStateController::sharedController();
    // Another controller may have registered itself before this one is released, so the delegate
    // is cleared only while it still points here.
    if (state.itemsReadDelegate() == this)
        state.setItemsReadDelegate(nullptr);
}

void KXWorkSelectionController::initSingleton()
{
    // Calling this again drops marks that were not yet written to the store.
    mSuccessfulMarked.clear();
    mFailedMarked.clear();
    refetch();
    mWorkStateObservation = KPNotificationObservation(KXWorkStateControllerDidUpdateNotification, nullptr,
                                                      [this](const KPNotification&) { scheduleRefetch(); });
    if (mContext)
        mContextObservation = KPNotificationObservation(
            KPManagedObjectContextObjectsDidChangeNotification, mContext.get(), [this](const KPNotification& note) {
                // Only insertions and deletions are examined, and only for jobs, so a change that
                // touches nothing but tasks starts no refetch here. One job is enough, hence the
                // early return.
                for (const QString& key : {KPInsertedObjectsKey, KPDeletedObjectsKey})
                    for (const QVariant& value : note.userInfo.value(key).toList())
                        if (dynamic_cast<KXActivityJob*>(kpObjectFromValue(value).get())) {
                            scheduleRefetch();
                            return;
                        }
            });
    // The quit closes the library before the event loop ends: the read marks are stored first.
    mLibraryClosingObservation = KPNotificationObservation(KXApplicationShell::KXApplicationWillCloseLibraryNotification,
                                                           nullptr, [this](const KPNotification&) { appWillTerminate(); });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // The guard is the connection's context object: destroying it with the controller
        // disconnects the lambda, which would otherwise run on a dead pointer. If the library has
        // closed before, the marks are already written and the second call finds nothing to do.
        mQuitGuard = std::make_unique<QObject>();
        QObject::connect(application, &QCoreApplication::aboutToQuit, mQuitGuard.get(), [this] { appWillTerminate(); });
    }
    KXWorkStateController::sharedController().setItemsReadDelegate(this);
}

void KXWorkSelectionController::scheduleRefetch()
{
    // From the first call until the posted block runs, later calls return at once, so ten
    // notifications in a row cost one fetch.
    if (mRefetchScheduled)
        return;
    mRefetchScheduled = true;
    // The block can outlive the controller. The weak pointer expires together with the member it
    // watches, so the block must test it before touching any field.
    const std::weak_ptr<bool> alive = mAlive;
    // If the block isn't accepted the flag is taken back, since leaving it set would suppress
    // later refetches.
    if (!KPMainThread::perform([this, alive] {
            if (alive.expired())
                return;
            // Cleared before fetching, so that a change reported during the refetch can schedule
            // another one.
            mRefetchScheduled = false;
            refetch();
        }))
        mRefetchScheduled = false;
}

void KXWorkSelectionController::refetch()
{
    // Started and scheduled jobs go to the queue, jobs finished either way to the history; a job
    // in another state is in neither. updateContent() comes last because it reads both arrays.
    KDManagedObjectContext* context = mContext.get();
    // The arrays keep the selected objects that stay listed selected.
    mQueue->setContent(
        kxFetchJobs(context, kxStatesPredicate(KXWorkState::startedWorkState(), KXWorkState::scheduledWorkState())));
    mHistory->setContent(kxFetchJobs(context, kxStatesPredicate(KXWorkState::finishedSuccessfullyWorkState(),
                                                                KXWorkState::finishedUnsuccessfullyWorkState())));
    updateContent();
}

void KXWorkSelectionController::setSelectedWorkItems(const QVariantList& objects, qint64 part)
{
    // The part is set before the items, so an observer of the items already sees the part they
    // belong to. The part is announced only when it changes, the items on each call.
    if (mCurrentSelectedPart != part) {
        willChangeValueForKey(QStringLiteral("currentSelectedPart"));
        mCurrentSelectedPart = part;
        didChangeValueForKey(QStringLiteral("currentSelectedPart"));
    }
    willChangeValueForKey(QStringLiteral("selectedWorkItems"));
    mSelectedWorkItems = objects;
    didChangeValueForKey(QStringLiteral("selectedWorkItems"));
    updateSelection();
}

void KXWorkSelectionController::didChangeHistorySelectedObjects(const QVariantList& objects)
{
    setSelectedWorkItems(objects, HistoryPart);
}

void KXWorkSelectionController::didChangeQueueSelectedObjects(const QVariantList& objects)
{
    setSelectedWorkItems(objects, QueuePart);
}

void KXWorkSelectionController::appWillTerminate()
{
    persistReadFlags();
}

// Splits the selection by type while keeping its order. Objects that are neither job nor task stay
// in the selected items but reach neither typed list.
void KXWorkSelectionController::updateSelection()
{
    QList<KXActivityJobRef> jobs;
    QList<KXActivityTaskRef> tasks;
    for (const QVariant& value : mSelectedWorkItems) {
        const KPObjectRef object = kpObjectFromValue(value);
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(object))
            jobs.append(job);
        else if (auto task = std::dynamic_pointer_cast<KXActivityTask>(object))
            tasks.append(task);
    }
    willChangeValueForKey(QStringLiteral("selectedJobs"));
    mSelectedJobs = jobs;
    didChangeValueForKey(QStringLiteral("selectedJobs"));
    willChangeValueForKey(QStringLiteral("selectedTasks"));
    mSelectedTasks = tasks;
    didChangeValueForKey(QStringLiteral("selectedTasks"));
    mItems->setSelectedObjects(mSelectedWorkItems);

    // Selecting a single unread job in the history marks it as read. Two jobs, a task or a queue
    // row leave the marks alone, and the test for unread avoids a needless status update when a
    // read job is selected again.
    if (mCurrentSelectedPart == HistoryPart && mSelectedWorkItems.size() == 1 && mSelectedJobs.size() == 1 &&
        !isJobRead(*mSelectedJobs.first())) {
        markJob(mSelectedJobs.first(), true);
        KXWorkStateController::sharedController().didUpdateWorkStatus();
    }
}

// A job's tasks in the flat list's order, kept while the job's members stay the same ones with
// the same stored values (their values stamps).
struct KXWorkSelectionController::OrderedTasks
{
    // The pointers are only compared, never followed, so they needn't keep the members alive. The
    // stamp is needed beside them because the same object can take on a new date, which would
    // change the order.
    std::vector<std::pair<const KPManagedObject*, quint64>> members;
    QVariantList tasks;
};

// Flattens queue, then history: a job A with tasks a1 and a2 followed by a job B without tasks
// gives A, a1, a2, B. Sorted task lists are reused from the previous run where nothing changed.
void KXWorkSelectionController::updateContent()
{
    // The new cache is built aside and replaces the old one at the end, so jobs that have left
    // both lists lose their entries.
    QHash<const KXActivityJob*, OrderedTasks> ordered;
    ordered.reserve(mOrderedTasks.size());
    const KPEntityDescription* entity = nullptr;
    const KPPropertyDescription* children = nullptr;
    QVariantList items;
    items.reserve(mItems->content().size());
    for (const KPArrayController* list : {mQueue.get(), mHistory.get()})
        for (const QVariant& value : list->content()) {
            items.append(value);
            const auto job = kpObjectFromValue<KXActivityJob>(value);
            if (!job)
                continue;
            // The property is looked up again only when the entity differs from the previous
            // job's, so a run of jobs of one entity costs one lookup.
            if (job->entity() != entity) {
                entity = job->entity();
                children = entity ? entity->propertyNamed(QStringLiteral("children")) : nullptr;
            }
            // Without a relationship to read members from, there are no stamps to compare, so the
            // tasks are sorted afresh and not cached. The test also protects the cast to a
            // relationship below.
            if (!children || children->isAttribute()) {
                items.append(kxOrderedTasks(job->children()));
                continue;
            }
            const std::vector<KPManagedObjectRef>& members =
                job->toManyMembers(static_cast<const KPRelationshipDescription*>(children));
            // A job not seen before yields an empty entry. It still counts as unchanged if the job
            // has no members, and its empty task list is then correct.
            OrderedTasks entry = mOrderedTasks.take(job.get());
            // The sizes must be compared first, because this form of std::equal reads as many
            // elements from the second range as the first one has.
            const bool same = entry.members.size() == members.size() &&
                              std::equal(members.begin(), members.end(), entry.members.begin(),
                                         [](const KPManagedObjectRef& member, const auto& known) {
                                             return member.get() == known.first && member->valuesStamp() == known.second;
                                         });
            if (!same) {
                QList<KXActivityTaskRef> tasks;
                tasks.reserve(qsizetype(members.size()));
                entry.members.clear();
                // Members that aren't tasks are recorded too. If a job had three members and only
                // its two tasks were noted, the sizes would differ each time and the entry would
                // never be reused.
                for (const KPManagedObjectRef& member : members) {
                    entry.members.emplace_back(member.get(), member->valuesStamp());
                    if (auto task = std::dynamic_pointer_cast<KXActivityTask>(member))
                        tasks.append(std::move(task));
                }
                entry.tasks = kxOrderedTasks(tasks);
            }
            // Appending a list to a list adds its elements one by one, which keeps the result
            // flat.
            items.append(entry.tasks);
            ordered.insert(job.get(), std::move(entry));
        }
    mOrderedTasks = std::move(ordered);
    mItems->setContent(items);
    // The selection is applied after the content, since it refers to objects in the new list.
    mItems->setSelectedObjects(mSelectedWorkItems);
}

bool KXWorkSelectionController::validateMenuItem(const KPValidatedItem& item, QString* newTitle) const
{
    // Every action needs a selected job, so a selection of tasks alone disables them all.
    if (mSelectedJobs.isEmpty())
        return false;
    const QString& action = item.action;
    // The queue offers only aborting, the history only restarting and read marks. For aborting and
    // restarting, one suitable job in the selection is enough.
    if (mCurrentSelectedPart == QueuePart) {
        if (action != QLatin1String("abortSelectedJob:"))
            return false;
        return std::any_of(mSelectedJobs.begin(), mSelectedJobs.end(),
                           [](const KXActivityJobRef& job) { return !job->isFinished(); });
    }
    if (action == QLatin1String("restartAllTasksOfSelectedJob:"))
        return std::any_of(mSelectedJobs.begin(), mSelectedJobs.end(),
                           [](const KXActivityJobRef& job) { return job->isRestartable(); });
    if (action == QLatin1String("restartFailedTasksOfSelectedJob:"))
        return std::any_of(mSelectedJobs.begin(), mSelectedJobs.end(),
                           [](const KXActivityJobRef& job) { return job->isFailedAndRestartable(); });
    if (action == QLatin1String("markSelectionAsRead:")) {
        // The title names what the action will do: with two of three jobs read it offers to mark
        // as read, and only with all three read does it offer the reverse. A caller that doesn't
        // need the title may pass null.
        if (newTitle)
            *newTitle = allSelectedJobsAreRead() ? QStringLiteral("Mark as Unread") : QStringLiteral("Mark as Read");
        return true;
    }
    return false;
}

// Also true for an empty selection. validateMenuItem() has returned before that matters, and
// markSelectionAsRead() then has no job to loop over.
bool KXWorkSelectionController::allSelectedJobsAreRead() const
{
    return std::all_of(mSelectedJobs.begin(), mSelectedJobs.end(),
                       [this](const KXActivityJobRef& job) { return isJobRead(*job); });
}

bool KXWorkSelectionController::isMarkedAsRead(const KPManagedObjectID& id) const
{
    return !id.isNull() && (mSuccessfulMarked.contains(id) || mFailedMarked.contains(id));
}

bool KXWorkSelectionController::isJobRead(const KXActivityJob& job) const
{
    // The emptiness tests come first so that the job's object ID isn't requested while there are
    // no marks. A mark in memory wins over the stored flag.
    if ((!mSuccessfulMarked.isEmpty() || !mFailedMarked.isEmpty()) && isMarkedAsRead(job.objectID()))
        return true;
    return kxStoredRead(job);
}

// Read: into the set of the job's failed state (the store untouched). Unread: stored NO at once.
void KXWorkSelectionController::markJob(const KXActivityJobRef& job, bool read)
{
    // Announced by hand, because a mark in memory changes no stored value that could report it.
    job->willChangeValueForKey(kxIsReadKey);
    // jobsOfIDs() later looks the job up by its permanent ID, so that is the one to record.
    // Without an ID the job can't be marked as read.
    const KPManagedObjectID id = KUManagedObjectCopying::permanentObjectID(job);
    QList<KPManagedObjectID>& set = job->isFailed() ? mFailedMarked : mSuccessfulMarked;
    if (read) {
        // The duplicate test keeps each job in at most one set and only once, which matters
        // because the delegate's counts are simply the sizes of the sets.
        if (!id.isNull() && !isMarkedAsRead(id))
            set.append(id);
    } else {
        job->setReadFlag(false);
        // Removed from both sets, since the job's failed state may have changed after it was
        // marked.
        mFailedMarked.removeAll(id);
        mSuccessfulMarked.removeAll(id);
    }
    job->didChangeValueForKey(kxIsReadKey);
}

void KXWorkSelectionController::markSelectionAsRead()
{
    if (!mContext)
        return;
    const KDManagedObjectTransactionRef transaction = mContext->beginTransactionWithName(KXMarkJobAsReadTransactionName);
    // Taken once before the loop, because marking a job changes the answer. With one read and one
    // unread job it is false and only the unread one is marked; with both read it is true and both
    // become unread.
    const bool allRead = allSelectedJobsAreRead();
    for (const KXActivityJobRef& job : mSelectedJobs)
        if (isJobRead(*job) == allRead)
            markJob(job, !allRead);
    mContext->endTransaction(transaction);
    KXWorkStateController::sharedController().didUpdateWorkStatus();
}

void KXWorkSelectionController::restartAllTasksOfSelectedJob()
{
    // A selection that includes tasks besides jobs restarts nothing.
    if (!mSelectedJobs.isEmpty() && mSelectedTasks.isEmpty())
        restartJobs(mSelectedJobs, true);
}

void KXWorkSelectionController::restartFailedTasksOfSelectedJob()
{
    if (!mSelectedJobs.isEmpty() && mSelectedTasks.isEmpty())
        restartJobs(mSelectedJobs, false);
}

void KXWorkSelectionController::restartJobs(const QList<KXActivityJobRef>& jobs, bool includingFinishedTasks)
{
    // Counted over the tasks of all jobs before any is restarted, so one question covers the whole
    // batch and Cancel leaves every job as it was.
    qsizetype unrestartable = 0;
    for (const KXActivityJobRef& job : jobs)
        for (const KXActivityTaskRef& task : job->children())
            if (!task->isRestartable())
                ++unrestartable;
    if (unrestartable > 0) {
        KPAlert alert;
        alert.style = KPAlertStyle::Warning;
        alert.icon = QGuiApplication::windowIcon();
        alert.messageText = QStringLiteral("Some tasks can't be restarted");
        alert.informativeText =
            QStringLiteral("Some tasks miss essential resources, if you continue only some tasks will restart");
        alert.buttons = {QStringLiteral("Restart anyway"), QStringLiteral("Cancel")};
        alert.defaultButton = 0;
        alert.escapeButton = 1;
        if (KPPresenter::shared().runModalAlert(alert) != KPAlertFirstButtonReturn)
            return;
    }
    KXOperationManager& manager = KXOperationManager::sharedManager();
    for (const KXActivityJobRef& job : jobs) {
        // A job that can't be recreated is skipped without stopping the others.
        const KXActivityJobRef restarted = KXJobFactory::jobByRestartingJob(job, includingFinishedTasks);
        if (!restarted)
            continue;
        // Set before the operation is made and queued. It is also one of the two states the
        // queue's fetch asks for, which makes the restarted job appear there.
        restarted->setState(KXWorkState::scheduledWorkState());
        const KXJobOperationRef operation = KXJobOperationFactory::jobOperationForJob(*restarted);
        if (!operation)
            continue;
        // Only the name "rendering" leads to the rendering queue; any other name, including an
        // empty one, uses the generic queue.
        KPOperationQueue& queue = restarted->operationQueueName() == QLatin1String("rendering")
                                      ? manager.renderingJobOperationQueue()
                                      : manager.genericJobOperationQueue();
        queue.addOperation(operation);
    }
}

void KXWorkSelectionController::abortSelectedJob()
{
    // As with restarting, a selection that includes tasks does nothing.
    if (mSelectedJobs.isEmpty() || !mSelectedTasks.isEmpty())
        return;
    for (const KXActivityJobRef& job : mSelectedJobs)
        KXJobExtensions::abort(*job);
}

// IDs that no longer lead to a job are left out, so the result can be shorter than the list passed
// in.
QList<KXActivityJobRef> KXWorkSelectionController::jobsOfIDs(const QList<KPManagedObjectID>& ids) const
{
    QList<KXActivityJobRef> jobs;
    if (!mContext)
        return jobs;
    for (const KPManagedObjectID& id : ids)
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(mContext->existingObjectWithPermanentID(id)))
            jobs.append(job);
    return jobs;
}

void KXWorkSelectionController::persistReadFlags()
{
    // Returning early when nothing is marked lets both the library closing and the quit call this
    // without opening an empty transaction.
    if ((mSuccessfulMarked.isEmpty() && mFailedMarked.isEmpty()) || !mContext)
        return;
    const KDManagedObjectTransactionRef transaction = mContext->beginTransactionWithName(KXMarkJobAsReadTransactionName);
    // The flags are written before the sets are cleared, so isJobRead() stays true for these jobs
    // throughout and isRead needs no announcement.
    for (const KXActivityJobRef& job : jobsOfIDs(mSuccessfulMarked + mFailedMarked))
        job->setReadFlag(true);
    mSuccessfulMarked.clear();
    mFailedMarked.clear();
    mContext->endTransaction(transaction);
    mHistory->rearrangeObjects();
}

void KXWorkSelectionController::markAllJobsAsRead()
{
    if (!mContext)
        return;
    const auto unread = KDFetchUtility::allObjectsForEntity(
        kxActivityJobEntity, KPPredicate::predicateWithFormat(QStringLiteral("readFlag == NO")), mContext.get());
    // A failed fetch and a store without unread jobs end the same way: no transaction, no status
    // update, and marks in memory are kept.
    if (!unread || unread->isEmpty())
        return;
    const KDManagedObjectTransactionRef transaction = mContext->beginTransactionWithName(KXMarkAllJobsAsReadTransactionName);
    for (const KPManagedObjectRef& object : *unread)
        if (const auto job = std::dynamic_pointer_cast<KXActivityJob>(object)) {
            job->willChangeValueForKey(kxIsReadKey);
            job->setReadFlag(true);
            job->didChangeValueForKey(kxIsReadKey);
        }
    mContext->endTransaction(transaction);
    // Cleared after the flags are written, so that a marked job being stored doesn't look unread
    // in between.
    mSuccessfulMarked.clear();
    mFailedMarked.clear();
    KXWorkStateController::sharedController().didUpdateWorkStatus();
}

QList<KXActivityJobRef> KXWorkSelectionController::successfulNonPersistedReadJobs() const
{
    return jobsOfIDs(mSuccessfulMarked);
}

QList<KXActivityJobRef> KXWorkSelectionController::failedNonPersistedReadJobs() const
{
    return jobsOfIDs(mFailedMarked);
}

// The optional is always filled here, so having no marked jobs is reported as an empty list and
// not as a missing answer.
std::optional<QList<KXActivityJobRef>> KXWorkSelectionController::readFailedJobsForWorkStateController(KXWorkStateController*)
{
    return failedNonPersistedReadJobs();
}

std::optional<QList<KXActivityJobRef>>
KXWorkSelectionController::readSuccessfulJobsForWorkStateController(KXWorkStateController*)
{
    return successfulNonPersistedReadJobs();
}

std::optional<quint64> KXWorkSelectionController::readFailedJobsCountForWorkStateController(KXWorkStateController*)
{
    // Uses the number of recorded IDs, which avoids looking up the jobs just to count them.
    return quint64(mFailedMarked.size());
}

std::optional<quint64> KXWorkSelectionController::readSuccessfulJobsCountForWorkStateController(KXWorkStateController*)
{
    return quint64(mSuccessfulMarked.size());
}

// Serves the same keys that setSelectedWorkItems() and updateSelection() announce, so a new
// observable field needs a branch here as well. The job and task lists are converted anew on each
// call, and other keys go to the base class.
QVariant KXWorkSelectionController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("currentSelectedPart"))
        return QVariant(qlonglong(mCurrentSelectedPart));
    if (key == QLatin1String("selectedWorkItems"))
        return mSelectedWorkItems;
    if (key == QLatin1String("selectedJobs") || key == QLatin1String("selectedTasks")) {
        QVariantList values;
        if (key == QLatin1String("selectedJobs"))
            for (const KXActivityJobRef& job : mSelectedJobs)
                values.append(kpObjectValue(job));
        else
            for (const KXActivityTaskRef& task : mSelectedTasks)
                values.append(kpObjectValue(task));
        return values;
    }
    return KPObject::valueForKey(key);
}
