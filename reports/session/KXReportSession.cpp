/*
 * Keeps what a report run and the attribute code share: identifiers and codes set beforehand, the
 * background context with the objects fetched in it, and computed values cached per context and
 * uid. For a run, setSessionInfo and setReportType come first, then start, then reads through the
 * getters and cachedValue, and clearReportData at the end. A single non-recursive mutex guards the
 * fields, so a method here calls another locking method of the session only while it does not hold
 * the mutex itself.
 */
#include "reports/session/KXReportSession.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "logging/KULogger.h"
#include "model/KXClock.h"
#include "model/KXFolder.h"
#include "model/KXSmartFolderInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/session/KXReportHelper.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDir>
#include <QTemporaryDir>

KXReportSession& KXReportSession::sharedSession()
{
    // Made with new and not deleted here, so no destructor runs at exit and code running late in
    // the shutdown can still reach the session.
    static std::once_flag once;
    static KXReportSession* session = nullptr;
    std::call_once(once, [] { session = new KXReportSession(); });
    return *session;
}

// Both are defined here because the header only declares QTemporaryDir, while the unique_ptr
// member needs the complete type to delete its folder.
KXReportSession::KXReportSession() = default;
KXReportSession::~KXReportSession() = default;

// Stores the identifiers without fetching anything; start looks them up. The report type is set
// separately and has to be in place by then as well, since start builds the title from it.
void KXReportSession::setSessionInfo(const KPManagedObjectID& objectID, const KPManagedObjectID& folderID, int exportType)
{
    std::lock_guard lock(mMutex);
    mFolderID = folderID;
    mReportObjectID = objectID;
    mExportType = exportType;
}

int KXReportSession::reportExportType() const
{
    std::lock_guard lock(mMutex);
    return mExportType;
}

void KXReportSession::setReportExportType(int exportType)
{
    std::lock_guard lock(mMutex);
    mExportType = exportType;
}

int KXReportSession::reportType() const
{
    std::lock_guard lock(mMutex);
    return mReportType;
}

void KXReportSession::setReportType(int reportType)
{
    std::lock_guard lock(mMutex);
    mReportType = reportType;
}

bool KXReportSession::showResiduals() const
{
    std::lock_guard lock(mMutex);
    return mShowResiduals;
}

void KXReportSession::setShowResiduals(bool show)
{
    std::lock_guard lock(mMutex);
    mShowResiduals = show;
}

bool KXReportSession::includeOriginalVersion() const
{
    std::lock_guard lock(mMutex);
    return mIncludeOriginalVersion;
}

void KXReportSession::setIncludeOriginalVersion(bool include)
{
    std::lock_guard lock(mMutex);
    mIncludeOriginalVersion = include;
}

bool KXReportSession::showResidualsFor(const KPManagedObject& object) const
{
    std::lock_guard lock(mMutex);
    // The test of mContext comes first because, without a run, an object that has no context would
    // otherwise match the null pointer and get the run's switches.
    return mContext && object.managedObjectContext() == mContext.get() ? mRunShowResiduals : mShowResiduals;
}

bool KXReportSession::includeOriginalVersionFor(const KPManagedObject& object) const
{
    std::lock_guard lock(mMutex);
    return mContext && object.managedObjectContext() == mContext.get() ? mRunIncludeOriginalVersion : mIncludeOriginalVersion;
}

void KXReportSession::start()
{
    const KPObjectRef role = KUExtensionRegistry::sharedInstanceForRole(KXModelManagerRole);
    auto* manager = dynamic_cast<KDModelManager*>(role.get());
    // Without a manager nothing is assigned: context, objects, run switches and title keep the
    // values they had before the call.
    if (!manager) {
        KU_LOG_ERROR(kKXReportsLogModule, QStringLiteral("No model manager for the report."));
        return;
    }
    KDManagedObjectContextRef context =
        manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("xmlGeneration"));
    KPManagedObjectID objectID;
    KPManagedObjectID folderID;
    {
        std::lock_guard lock(mMutex);
        objectID = mReportObjectID;
        folderID = mFolderID;
    }
    // Fetched with the mutex free, from the copies taken above. A folder identifier that leads to
    // another kind of object becomes a null folder through the cast.
    KPManagedObjectRef object = context->existingObjectWithPermanentID(objectID);
    KXFolderRef folder = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(folderID));
    {
        // Context and run switches change in one locked step; otherwise showResidualsFor could
        // pair the new context with the switches of an earlier run.
        std::lock_guard lock(mMutex);
        mContext = context;
        mReportObject = object;
        mReportFolder = folder;
        mRunShowResiduals = mShowResiduals;
        mRunIncludeOriginalVersion = mIncludeOriginalVersion;
    }
    // Has to follow the block above: updatedExportTitle reads the report object stored there and
    // locks the mutex itself, which would deadlock inside the block.
    setExportTitle(updatedExportTitle());
}

void KXReportSession::reset()
{
    KDManagedObjectContextRef context;
    {
        std::lock_guard lock(mMutex);
        if (KPMainThread::isMainThread()) {
            // The main thread's statistics: a running report keeps its context and values.
            const ObjectValues run = mContext ? mCache.value(mContext.get()) : ObjectValues();
            // Clearing drops the entries of every context, hence the copy of the run's values
            // taken before. They go back only when there are some, so the run's context gets no
            // empty entry.
            mCache.clear();
            if (mContext && !run.isEmpty())
                mCache.insert(mContext.get(), run);
            return;
        }
        context = std::move(mContext);
        mContext.reset();
        mCache.clear();
    }
    // Runs after the mutex is released. The local reference keeps the context alive until the
    // manager has let go of it.
    if (context && context->modelManager())
        context->modelManager()->deregisterManagedObjectContext(context);
}

void KXReportSession::clearReportData()
{
    reset();
    int exportType = 0;
    {
        std::lock_guard lock(mMutex);
        mReportObject.reset();
        mReportFolder.reset();
        mReportObjectID = {};
        mFolderID = {};
        mExportTitle.clear();
        exportType = mExportType;
        // A run's own folder goes with it, XML runs included: their images were copied beside
        // the saved XML.
        if (mTemporaryDir)
            exportType = 0;
    }
    // With an own folder the code is 0, which differs from XML (16), so the folder goes. An XML
    // export without one compares 16 with 16 and leaves the fixed folder in place.
    if (exportType != KXReportExportTypeXML)
        removeTemporaryData();
}

bool KXReportSession::makeTemporaryDirectory(QString* error)
{
    auto folder = std::make_unique<QTemporaryDir>(KPFolders::temporaryDirectory() + QStringLiteral("/report-XXXXXX"));
    if (!folder->isValid()) {
        if (error)
            *error = QStringLiteral("Could not create the temporary report folder: %1").arg(folder->errorString());
        return false;
    }
    folder->setAutoRemove(true);
    std::lock_guard lock(mMutex);
    // Replacing an earlier folder destroys its QTemporaryDir, which deletes that folder with its
    // content. After a failure above, the earlier folder stays in use.
    mTemporaryDir = std::move(folder);
    return true;
}

QString KXReportSession::temporaryDirectory() const
{
    std::lock_guard lock(mMutex);
    return mTemporaryDir ? mTemporaryDir->path() : QString();
}

void KXReportSession::removeTemporaryData()
{
    std::unique_ptr<QTemporaryDir> run;
    {
        std::lock_guard lock(mMutex);
        run = std::move(mTemporaryDir);
    }
    if (run) {
        if (!run->remove())
            KU_LOG_ERROR(kKXReportsLogModule,
                         QStringLiteral("An error occured when tried to remove temporary report directory."));
        return;
    }
    // Reached without a run's own folder, so the helper gives the fixed one. It asks the session
    // for its folder, so the mutex must be free here. A folder that does not exist is logged like
    // a failed removal.
    QDir folder(KXReportHelper::temporaryReportDirectory());
    if (!folder.exists() || !folder.removeRecursively())
        KU_LOG_ERROR(kKXReportsLogModule,
                     QStringLiteral("An error occured when tried to remove temporary report directory."));
}

QString KXReportSession::updatedExportTitle() const
{
    QString date = KUDateExtensions::stringForDateStyleAndForTimeStyle(
        KXClock::currentDateTimeUtc(), KPDateFormatterStyle::Short, KPDateFormatterStyle::Short);
    // The title also names files, so a time such as 9:05 becomes 9-05.
    date.replace(QLatin1Char(':'), QLatin1Char('-'));
    const KPManagedObjectRef object = reportObject();
    const QString nameKey = reportType() == KXReportTypeVolume ? QStringLiteral("label") : QStringLiteral("name");
    const QString name = object ? object->valueForKey(nameKey).toString() : QString();
    if (name.isNull())
        KU_LOG_ERROR(kKXReportsLogModule, QStringLiteral("no report name given"));
    // The three texts are filled in with one call, so a "%1" inside a name stays as it is. A
    // missing name is logged above and leaves its place empty.
    return QStringLiteral("%1 - %2 - %3").arg(KXReportHelper::reportTypeName(), name, date);
}

QHash<QString, const KPEntityDescription*> KXReportSession::entitiesByName() const
{
    const KPManagedObjectRef object = reportObject();
    const auto* context = object ? dynamic_cast<KDManagedObjectContext*>(object->managedObjectContext()) : nullptr;
    if (!context || !context->modelManager())
        return {};
    const KPManagedObjectModelRef model = context->modelManager()->managedObjectModel();
    return model ? model->entitiesByName() : QHash<QString, const KPEntityDescription*>();
}

KDManagedObjectContextRef KXReportSession::sessionManagedObjectContext() const
{
    std::lock_guard lock(mMutex);
    return mContext;
}

KPManagedObjectRef KXReportSession::reportObject() const
{
    std::lock_guard lock(mMutex);
    return mReportObject;
}

KXFolderRef KXReportSession::reportFolder() const
{
    std::lock_guard lock(mMutex);
    return mReportFolder;
}

KPManagedObjectID KXReportSession::reportObjectID() const
{
    std::lock_guard lock(mMutex);
    return mReportObjectID;
}

KPManagedObjectID KXReportSession::folderID() const
{
    std::lock_guard lock(mMutex);
    return mFolderID;
}

QString KXReportSession::exportTitle() const
{
    std::lock_guard lock(mMutex);
    return mExportTitle;
}

void KXReportSession::setExportTitle(const QString& title)
{
    std::lock_guard lock(mMutex);
    mExportTitle = title;
}

QVariant KXReportSession::cachedValue(const KPManagedObject& object, const QString& key,
                                      const std::function<QVariant()>& compute)
{
    const KPManagedObjectContext* context = object.managedObjectContext();
    const QString uid = object.valueForKey(QStringLiteral("uid")).toString();
    {
        std::lock_guard lock(mMutex);
        const auto values = mCache.constFind(context);
        if (values != mCache.cend()) {
            const auto entry = values->constFind(uid);
            // Asks for the key rather than for a valid value, so an invalid result is kept too and
            // not computed again.
            if (entry != values->cend() && entry->contains(key))
                return entry->value(key);
        }
    }
    // Computed without the lock: a value may read other cached values.
    const QVariant value = compute();
    std::lock_guard lock(mMutex);
    // Two threads that miss together both compute; the later insert stays in the cache and each
    // caller returns its own result.
    mCache[context][uid].insert(key, value);
    return value;
}

qsizetype KXReportSession::cachedObjectCount(const KPManagedObjectContext* context) const
{
    std::lock_guard lock(mMutex);
    if (context)
        return mCache.value(context).size();
    // Sums over the contexts, so an object cached in two of them counts twice.
    qsizetype count = 0;
    for (const ObjectValues& values : mCache)
        count += values.size();
    return count;
}
