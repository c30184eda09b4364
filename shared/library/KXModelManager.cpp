/*
 * Creates the one model manager of the library, brings the stored model into a usable state at
 * startup and reports how large it is. sharedModelManager builds the object and initSingleton then
 * sets up the store, registers the contexts, creates the basic folder trees, repairs the model and
 * starts the timed work. Each repair step fetches the main context itself, so it is bound to the
 * main thread, and does nothing without that context. The statistics run on their own queue with
 * their own context. The lookups at the end group resources, and then clips, by a shared path
 * prefix.
 */
#include "shared/library/KXModelManager.h"

#include "datastore/KDBackupManager.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDTransactionGuard.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "logging/KLUsageLogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXProjectInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXBasicSetup.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXModelConfigurator.h"
#include "shared/library/KXSmartFolderRules.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDateTime>
#include <QSet>

KP_REGISTER_SINGLETON_CLASS(KXModelManager, KDModelManager, KXModelManager::sharedModelManager);

namespace {

const QString kxMainContextName = QStringLiteral("managedObjectContext");
const QString kxDummyCopyItemsContextName = QStringLiteral("managedObjectContextForDummyCopyItems");
const QString kxDummyCopyTasksContextName = QStringLiteral("managedObjectContextForDummyCopyTasks");
const QString kxStatisticsContextName = QStringLiteral("statistics");
const QString kxAutomaticBackupKey = QStringLiteral("enableAutomaticDatabaseBackup");

// A heap shared pointer that is never freed: no destructor runs at exit.
std::shared_ptr<KXModelManager>* gKXSharedModelManager = nullptr;

// Holds the replacement for the statistics' counting call. While it is empty, modelStatisticsKeys
// counts through the context itself.
KXModelManager::CountFunction& kxStatisticsCount()
{
    static KXModelManager::CountFunction count;
    return count;
}

// One row of the library statistics: a count with a fetch limit, and its buckets, each label
// holding the counts up to its bound; counts above the last bound take the open label.
struct KXStatisticsRow
{
    const char* item;
    const char* entity;
    const char* predicate; // null: none
    QVariantList arguments;
    // Lies above the last bound in every row, so a count cut off here still gets the open label.
    // With 5000 folders the fetch stops at 201, which is more than 200 and gives "201+".
    qint64 fetchLimit;
    // Must be in ascending order of bounds, because the first bound that is not below the count
    // decides the label.
    QList<std::pair<qint64, const char*>> buckets;
    const char* openBucket;
};

const QList<std::pair<qint64, const char*>> kxStandardBuckets = {
    {20, "0-20"}, {40, "21-40"}, {60, "41-60"}, {80, "61-80"}, {100, "81-100"}, {150, "101-150"}, {200, "151-200"}};

QList<KXStatisticsRow> kxStatisticsRows()
{
    const QString finished = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    return {
        {"resourceOwner",
         "ResourceOwner",
         nullptr,
         {},
         10001,
         {{200, "0-200"}, {500, "201-500"}, {1000, "501-1000"}, {2000, "1001-2000"}, {5000, "2001-5000"}, {10000, "5001-10000"}},
         "10001+"},
        {"mediaBin",
         "MediaBinInfo",
         nullptr,
         {},
         151,
         {{10, "0-10"}, {20, "11-20"}, {30, "21-30"}, {50, "31-50"}, {70, "51-70"}, {100, "71-100"}, {150, "101-150"}},
         "151+"},
        {"folder", "Folder", nullptr, {}, 201, kxStandardBuckets, "201+"},
        {"project", "ProjectInfo", nullptr, {}, 9, {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}}, "8+"},
        {"smartFolder",
         "SmartFolderInfo",
         nullptr,
         {},
         16,
         {{2, "0-2"}, {4, "3-4"}, {6, "5-6"}, {8, "7-8"}, {10, "9-10"}, {12, "11-12"}, {14, "13-14"}},
         "15+"},
        {"activityJob", "ActivityJob", nullptr, {}, 201, kxStandardBuckets, "201+"},
        {"activityJob.successful", "ActivityJob", "stateIdentifier == %@", {finished}, 201, kxStandardBuckets, "201+"},
        {"activityJob.unread", "ActivityJob", "readFlag == %@", {false}, 201, kxStandardBuckets, "201+"},
        {"cuePoint", "CuePoint", nullptr, {}, 201, kxStandardBuckets, "201+"},
        {"userInfo.flag", "UserInfo", "flag == %@", {true}, 201, kxStandardBuckets, "201+"},
        {"userInfo.label", "UserInfo", "label != %@", {0}, 201, kxStandardBuckets, "201+"},
        {"userInfo.rating", "UserInfo", "rating != %@", {0}, 201, kxStandardBuckets, "201+"},
        {"userInfo.comment", "UserInfo", "comment != nil", {}, 201, kxStandardBuckets, "201+"},
        {"clip.sceneShotTake", "VideoClip", "(scene != nil) OR (shot != nil) OR (take != nil)", {}, 201, kxStandardBuckets, "201+"},
    };
}

// One queued run of the statistics. It works on the queue's thread and therefore uses the context
// named for the statistics, not the main one, which may only be requested on the main thread.
class KXModelStatisticsOperation : public KPOperation
{
    KP_OBJECT(KXModelStatisticsOperation)
public:
    explicit KXModelStatisticsOperation(KXModelManager* manager) : mManager(manager) {}
    void main() override
    {
        KDManagedObjectContextRef context =
            mManager->registerNewUnsaveableManagedObjectContextWithName(kxStatisticsContextName);
        // When no new context is handed out, one already registered under the same name serves
        // instead; with neither, the run ends without a report.
        if (!context)
            context = mManager->managedObjectContextWithName(kxStatisticsContextName);
        if (context)
            KXModelManager::runModelStatistics(context.get());
    }

private:
    // Not owned. The manager has to outlive a queued run, which holds for the shared instance
    // because it is not freed.
    KXModelManager* mManager;
};

// Fetches an entity's objects as the wanted class and leaves out objects of another class. A fetch
// that gives no result becomes an empty list, so callers cannot tell it from a fetch that matched
// nothing.
template <typename T>
QList<std::shared_ptr<T>> kxFetchAll(KDManagedObjectContext* context, const QString& entity,
                                     const KPPredicateRef& predicate = nullptr)
{
    QList<std::shared_ptr<T>> out;
    const std::optional<QList<KPManagedObjectRef>> objects =
        predicate ? KDFetchUtility::allObjectsForEntity(entity, predicate, context)
                  : KDFetchUtility::allObjectsForEntity(entity, context);
    for (const KPManagedObjectRef& object : objects.value_or(QList<KPManagedObjectRef>()))
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            out.append(typed);
    return out;
}

// Inserts one folder of the grade tree under its parent. The link to the bin info is made from the
// info's side; the "Grades" root is created without one, the bins and slots with one.
KXFolderRef kxInsertGradeFolder(KDManagedObjectContext* context, const QString& name, qint64 type, qint64 sortIndex,
                                const KXFolderRef& parent, bool withBinInfo)
{
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setName(name);
    folder->setFolderType(type);
    folder->setSortIndex(sortIndex);
    folder->setParent(parent);
    if (withBinInfo) {
        auto info = std::dynamic_pointer_cast<KXGradeBinInfo>(
            context->insertNewObjectForEntityForName(QStringLiteral("GradeBinInfo")));
        info->setFolder(folder);
    }
    return folder;
}

} // namespace

std::shared_ptr<KXModelManager> KXModelManager::sharedModelManager()
{
    // Once the instance exists, this path serves calls from other threads too; only the first call
    // is tied to the main thread.
    if (gKXSharedModelManager)
        return *gKXSharedModelManager;
    if (!KPMainThread::isMainThread())
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("sharedModelManager must first be called on the main thread"));
    // The default value, the smart folder support and the volume hook are put in place before
    // initSingleton runs, since that reads the backup key and already works on the model.
    KPUserDefaults::standardUserDefaults().registerDefaults({{kxAutomaticBackupKey, true}});
    KXSmartFolderVideoVersions::install();
    XMManagedObjectContext::setDeleteVolumeHook(
        [](KDManagedObjectContext* context, const KXVolumeRef& volume) { KXDeletion::deleteVolume(context, volume); });
    // The pointer is stored before initSingleton is called, so code that asks for the shared
    // manager during the setup gets this instance and does not start building a second one.
    gKXSharedModelManager = new std::shared_ptr<KXModelManager>(std::make_shared<KXModelManager>(SingletonTag{}));
    (*gKXSharedModelManager)->initSingleton();
    return *gKXSharedModelManager;
}

// Gives null until sharedModelManager has been called. It neither creates the manager nor raises,
// so a caller can ask whether there is one without starting the library.
KXModelManager* KXModelManager::existingSharedModelManager()
{
    return gKXSharedModelManager ? gKXSharedModelManager->get() : nullptr;
}

KXModelManager::KXModelManager(SingletonTag) : KDModelManager(KUPathUtility::libraryDataBasePath(), QString(), false) {}

KXModelManager::~KXModelManager() = default;

bool KXModelManager::initSingleton()
{
    // Nothing below can work without the store: no context is registered, no folder created and no
    // timer started when this fails.
    if (!setupPersistentStoreCoordinator())
        return false;
    setDefaultSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), true)});
    KUPathUtility::createBasicApplicationsPaths();
    registerNewUnsaveableManagedObjectContextWithName(kxDummyCopyItemsContextName);
    registerNewUnsaveableManagedObjectContextWithName(kxDummyCopyTasksContextName);
    // Has to come before the next two calls, which both look up the main context by this name and
    // return without doing anything when it is missing.
    registerNewManagedObjectContextWithName(kxMainContextName);
    createBasicModelElements();
    ensureModelConsistency();
    // Delays the statistics by five seconds after the setup. The callback clears the member and
    // then only queues the work, so the counting itself does not run on the main loop.
    mStatisticsTimer = KPTimer::scheduledTimerOnMainLoop(5.0, [this](KPTimer&) {
        mStatisticsTimer.reset();
        logModelStatistics();
    });
    // Hands over a function instead of a pointer, so the context is looked up at the time of the
    // call. That call must come on the main thread, because managedObjectContext raises elsewhere.
    KXSmartFolderVideoVersions::scheduleMidnightRefresh([this] { return managedObjectContext().get(); });
    // The key is registered with true as its default, so backups start unless a stored setting
    // turns them off or there is no backup manager.
    if (KPUserDefaults::standardUserDefaults().boolForKey(kxAutomaticBackupKey) && backupManager())
        backupManager()->startAutomaticBackup();
    return true;
}

std::shared_ptr<KDManagedObjectContext> KXModelManager::managedObjectContext() const
{
    // Raises instead of returning null, so a call from the wrong thread shows at once and is not
    // mistaken for a missing context.
    if (!KPMainThread::isMainThread())
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("Managed object context can only be requested on main thread"));
    return const_cast<KXModelManager*>(this)->managedObjectContextWithName(kxMainContextName);
}

KDManagedObjectContextRef KXModelManager::managedObjectContextForDummyCopyItems() const
{
    return const_cast<KXModelManager*>(this)->managedObjectContextWithName(kxDummyCopyItemsContextName);
}

KDManagedObjectContextRef KXModelManager::managedObjectContextForDummyCopyTasks() const
{
    return const_cast<KXModelManager*>(this)->managedObjectContextWithName(kxDummyCopyTasksContextName);
}

QList<KPSortDescriptor> KXModelManager::defaultSortDescriptors() const
{
    // The list is copied while the lock is held, so the caller's copy does not change when another
    // thread sets new descriptors.
    std::lock_guard guard(mSortLock);
    return mDefaultSortDescriptors;
}

void KXModelManager::setDefaultSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    std::lock_guard guard(mSortLock);
    mDefaultSortDescriptors = descriptors;
}

void KXModelManager::createBasicModelElements()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    KDTransactionGuard transaction(context.get());
    // Each tree is tested on its own and created only when its root is missing, so a later start
    // leaves existing trees as they are.
    if (!XMSpecialObjects::projectsRootFolder(context.get()))
        KXBasicSetup::createProjectTree(context.get());
    if (!XMSpecialObjects::libraryRootFolder(context.get()))
        KXBasicSetup::createLibraryTree(context.get());
    transaction.end();
}

// Runs the repairs inside one transaction, in a fixed order. The steps can also find nothing to
// do, which is the normal case for a model that was repaired at an earlier start.
void KXModelManager::ensureModelConsistency()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    KDTransactionGuard transaction(context.get());
    renameJobAndImportExportHistoryFolders();
    // Every project keeps its grade bins and slots.
    createGradeBinsIfNeeded();
    // Comes before the check for aborted jobs, so jobs without a project have by then been given
    // one or been deleted, and the next step does not update jobs that are about to go.
    setProjectOnJobsIfNeeded();
    checkForAbortedJobs();
    const KPObjectRef configurator = KUExtensionRegistry::sharedInstanceForRole(KXModelConfiguratorRole);
    // The cast gives null both when no configurator is registered and when it does not derive from
    // the interface; the extra checks are then skipped.
    if (auto* checks = dynamic_cast<KXModelConfigurator*>(configurator.get()))
        checks->performAdditionalConistencyChecksWithContext(context.get());
    transaction.end();
}

void KXModelManager::renameJobAndImportExportHistoryFolders()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    const QList<KXFolderRef> jobs = kxFetchAll<KXFolder>(
        context.get(), QStringLiteral("Folder"),
        KPPredicate::predicateWithFormat(QStringLiteral("folderType == %@"), {qlonglong(KXFolderTypeJobs)}));
    // Only the exact name "Job Queue" is changed to "Jobs"; a jobs folder with any other name
    // keeps it.
    for (const KXFolderRef& folder : jobs)
        if (folder->name() == QLatin1String("Job Queue"))
            folder->setName(QStringLiteral("Jobs"));
    const QList<KXFolderRef> retired = kxFetchAll<KXFolder>(
        context.get(), QStringLiteral("Folder"),
        KPPredicate::predicateWithFormat(QStringLiteral("folderType == %@"), {qlonglong(KXFolderTypeRetired)}));
    for (const KXFolderRef& folder : retired)
        if (!folder->isDeleted())
            KXDeletion::deleteFolder(context.get(), folder);
}

void KXModelManager::setProjectOnJobsIfNeeded()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    // Only jobs whose project is nil are touched, and the projects are not fetched unless there is
    // at least one.
    const QList<KXActivityJobRef> orphans = kxFetchAll<KXActivityJob>(
        context.get(), QStringLiteral("ActivityJob"), KPPredicate::predicateWithFormat(QStringLiteral("project == nil")));
    if (orphans.isEmpty())
        return;
    const QList<KXProjectInfoRef> projects =
        XMManagedObjectContext::projectInfos(context.get()).value_or(QList<KXProjectInfoRef>());
    // All orphans go to the first project of the list. With projects A and B, three orphaned jobs
    // all end up in A; without any project they are deleted, since there is nothing to attach them
    // to.
    for (const KXActivityJobRef& job : orphans) {
        if (!projects.isEmpty())
            job->setProject(projects.first());
        else
            KXDeletion::deleteActivityJob(context.get(), job);
    }
}

// Marks work left over from an earlier run as failed. It goes by the stored state alone, so it
// belongs to startup: called while jobs are running or waiting, it would mark those as failed as
// well.
void KXModelManager::checkForAbortedJobs()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    KDTransactionGuard transaction(context.get(), QStringLiteral("checkForAbortedJobs"));
    // One predicate serves both fetches below, as tasks and jobs are both matched by their
    // stateIdentifier.
    const KPPredicateRef predicate = KPPredicate::predicateWithFormat(
        QStringLiteral("stateIdentifier == %@ OR stateIdentifier == %@ OR stateIdentifier == %@"),
        {KXWorkState::startedWorkState()->identifier(), KXWorkState::scheduledWorkState()->identifier(),
         KXWorkState::unscheduledWorkState()->identifier()});
    // Taken once, so everything closed in this pass carries the same time. An entry that had not
    // started gets it as start and finish, which makes its duration zero; a valid start date is
    // kept.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const KXWorkStateRef failed = KXWorkState::finishedUnsuccessfullyWorkState();
    const QString error = QStringLiteral("%1 quit unexpectedly").arg(kdApplicationName());
    for (const KXActivityTaskRef& task : kxFetchAll<KXActivityTask>(context.get(), QStringLiteral("ActivityTask"), predicate)) {
        task->setError(error);
        task->setShortError(QStringLiteral("Aborted"));
        if (!task->startDate().isValid())
            task->setStartDate(now);
        task->setFinishDate(now);
        task->setState(failed);
    }
    for (const KXActivityJobRef& job : kxFetchAll<KXActivityJob>(context.get(), QStringLiteral("ActivityJob"), predicate)) {
        if (!job->startDate().isValid())
            job->setStartDate(now);
        job->setFinishDate(now);
        job->setState(failed);
    }
    transaction.end();
}

// The function is called on the statistics queue without the context's lock, so it has to do any
// locking it needs. An empty function restores the built-in counting.
void KXModelManager::setStatisticsCountFunction(CountFunction count)
{
    kxStatisticsCount() = std::move(count);
}

void KXModelManager::logModelStatistics()
{
    if (!mStatisticsQueue) {
        mStatisticsQueue = std::make_shared<KPOperationQueue>();
        mStatisticsQueue->setName(QStringLiteral("com.korvane.modelStatistics"));
        // One run at a time, because all runs share the context registered under the statistics
        // name.
        mStatisticsQueue->setMaxConcurrentOperationCount(1);
    }
    mStatisticsQueue->addOperation(std::make_shared<KXModelStatisticsOperation>(this));
}

// Covers only runs already queued. While the startup timer is still pending there may be no queue
// yet, and the call returns at once.
void KXModelManager::waitUntilStatisticsFinished()
{
    if (mStatisticsQueue)
        mStatisticsQueue->waitUntilAllOperationsAreFinished();
}

void KXModelManager::runModelStatistics(KDManagedObjectContext* context)
{
    for (const QString& key : modelStatisticsKeys(context))
        KLUsageLogger::sharedUsageLogger().logUsageForKey(key);
}

// Gives one key for each row that could be counted. With 35 folders the count exceeds 20 but not
// 40, so the key is "startup.model.statistics.folder.21-40".
QStringList KXModelManager::modelStatisticsKeys(KDManagedObjectContext* context)
{
    QStringList keys;
    const CountFunction count = kxStatisticsCount();
    for (const KXStatisticsRow& row : kxStatisticsRows()) {
        KPFetchRequest request(QString::fromLatin1(row.entity));
        if (row.predicate)
            request.setPredicate(KPPredicate::predicateWithFormat(QString::fromLatin1(row.predicate), row.arguments));
        request.setFetchLimit(row.fetchLimit);
        // Only the number of matches is needed, so the request does not ask for the objects'
        // values.
        request.setIncludesPropertyValues(false);
        qint64 n = KPNotFound;
        // A count that throws is treated like one that reports KPNotFound: its row is left out and
        // the remaining rows are still counted.
        try {
            if (count) {
                n = count(context, request);
            } else {
                context->lock();
                // Releases the lock when the block is left, also when the count throws; otherwise
                // the next row would start with the context still locked.
                KDContextUnlockOnExit unlock{*context};
                n = context->countForFetchRequest(request);
            }
        } catch (const std::exception&) {
            n = KPNotFound;
        }
        if (n == KPNotFound || n < 0)
            continue;
        // Starts with the open label, which stays when the count is above all bounds.
        QString label = QString::fromLatin1(row.openBucket);
        for (const auto& [bound, bucket] : row.buckets) {
            if (n <= bound) {
                label = QString::fromLatin1(bucket);
                break;
            }
        }
        keys.append(QStringLiteral("startup.model.statistics.%1.%2").arg(QString::fromLatin1(row.item), label));
    }
    return keys;
}

void KXModelManager::createGradeBinsIfNeeded()
{
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return;
    for (const KXProjectInfoRef& project :
         XMManagedObjectContext::projectInfos(context.get()).value_or(QList<KXProjectInfoRef>())) {
        const KXFolderRef folder = project->folder();
        if (!folder)
            continue;
        // Only the root of the grade bins is looked for. A project that has it is skipped as a
        // whole, so running this again adds no second set, and the folders below the root are not
        // examined.
        bool hasGrades = false;
        for (const KXFolderRef& child : folder->children())
            hasGrades = hasGrades || child->isGradeBinRootFolder();
        if (hasGrades)
            continue;
        // The index 6000000 is above both the plain positions and the range from 2,000,000 that
        // the outline's order uses, so "Grades" sorts behind those siblings.
        const KXFolderRef grades =
            kxInsertGradeFolder(context.get(), QStringLiteral("Grades"), KXFolderTypeGradeBinRoot, 6000000, folder, false);
        kxInsertGradeFolder(context.get(), QStringLiteral("General"), KXFolderTypeGradeBin, 1, grades, true);
        // "General" has index 1, so the slots follow with their number plus one: Slot1 gets 2 and
        // Slot4 gets 5.
        for (int slot = 1; slot <= 4; ++slot)
            kxInsertGradeFolder(context.get(), QStringLiteral("Slot%1").arg(slot), KXFolderTypeGradeSlot, slot + 1, grades,
                                true);
    }
}

// Maps each resource whose path ends in "_001.r3d" to the other resources with the same beginning.
// A first resource without any others gets no entry.
std::map<KXVideoResourceRef, QList<KXVideoResourceRef>> KXModelManager::resourcesWithCommonPrefix()
{
    std::map<KXVideoResourceRef, QList<KXVideoResourceRef>> result;
    const KDManagedObjectContextRef context = managedObjectContext();
    if (!context)
        return result;
    const QList<KXVideoResourceRef> firsts = kxFetchAll<KXVideoResource>(
        context.get(), QStringLiteral("VideoResource"),
        KPPredicate::predicateWithFormat(QStringLiteral("relativePath ENDSWITH[cd] %@"), {QStringLiteral("_001.r3d")}));
    for (const KXVideoResourceRef& first : firsts) {
        const QString path = first->relativePath();
        QString prefix;
        // Cuts the 7 characters of "001.r3d" and keeps the underscore: "A/B_001.R3D" gives the
        // prefix "A/B_", which then finds "A/B_002.R3D". The fetch above ignores case altogether,
        // while this test accepts only the all-lower and all-upper endings; a mixed one is
        // skipped.
        if (path.endsWith(QLatin1String("001.r3d")) || path.endsWith(QLatin1String("001.R3D")))
            prefix = path.left(path.size() - 7);
        else
            continue;
        // The last condition keeps the first resource out of its own list.
        const QList<KXVideoResourceRef> others = kxFetchAll<KXVideoResource>(
            context.get(), QStringLiteral("VideoResource"),
            KPPredicate::predicateWithFormat(
                QStringLiteral(
                    "relativePath BEGINSWITH[cd] %@ AND relativePath ENDSWITH[cd] %@ AND NOT (relativePath ==[cd] %@)"),
                {prefix, QStringLiteral("r3d"), path}));
        if (!others.isEmpty())
            result[first] = others;
    }
    return result;
}

// Lifts the groups of resources to the clips that own them, limited to clips whose original
// versions are in the same media bin.
std::map<KXVideoClipRef, QList<KXVideoClipRef>> KXModelManager::clipsWithCommonPrefix()
{
    std::map<KXVideoClipRef, QList<KXVideoClipRef>> result;
    for (const auto& [first, others] : resourcesWithCommonPrefix()) {
        const auto clip = std::dynamic_pointer_cast<KXVideoClip>(first->owner());
        if (!clip)
            continue;
        // Creates the clip's entry before the tests below, so a clip can appear with an empty list
        // and callers have to expect that.
        QList<KXVideoClipRef>& spans = result[clip];
        const KXVersionRef original = clip->originalVersion();
        if (!original)
            continue;
        for (const KXVideoResourceRef& other : others) {
            const auto otherClip = std::dynamic_pointer_cast<KXVideoClip>(other->owner());
            // A clip that owns several of the matching resources is listed once; owners that are
            // no video clips are passed over.
            if (!otherClip || spans.contains(otherClip))
                continue;
            const KXVersionRef otherOriginal = otherClip->originalVersion();
            if (otherOriginal && otherOriginal->mediaBin() == original->mediaBin())
                spans.append(otherClip);
        }
    }
    return result;
}
