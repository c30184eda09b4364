#include "jobs/registration/KXCopyTaskFactory.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/registration/internal/KXCopyTaskInserts.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "logging/KULogger.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPException.h"
#include "platform/core/KPPathString.h"
#include "wildcards/KXTokenParser.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

const QString kKXFolderStructureMarker = QStringLiteral("$sourceFolderStructure$");
const char kKXCopyTasksSignature[] =
    "+[KXCopyTaskFactory copyTasksIDsWithDestinationPathIDs:sourceFolderName:destinationFolderName:"
    "videoResourceIDs:versionIDs:generalCopyOptionID:jobID:context:]";

std::atomic<quint64> gKXResidualFolderComparisons{0};

std::mutex& kxCopyTaskRefusalMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::function<bool(qsizetype)>& kxCopyTaskRefusal()
{
    static std::function<bool(qsizetype)> refusal;
    return refusal;
}

void kxCopyTaskFactoryLogError(const QString& message)
{
    static const int kKXCopyTaskFactoryAnchor = 0; // the factory has no instance: its own address
    KXFactorySupport::logError(QStringLiteral("KXCopyTaskFactory"), kKXCopyTasksSignature, &kKXCopyTaskFactoryAnchor, message);
}

QString kxObjectText(const KPObjectRef& object)
{
    return object ? object->description() : QStringLiteral("(null)");
}

// The objects one call inserted, deleted again unless the call succeeds (also when an exception
// unwinds it), so that the transaction's end never saves half a job.
class KXCopyTaskInserts
{
public:
    explicit KXCopyTaskInserts(KDManagedObjectContext* context) : mContext(context) {}
    ~KXCopyTaskInserts()
    {
        if (!mKept) discard();
    }
    void add(const KPManagedObjectRef& object) { mObjects.append(object); }
    void keep() { mKept = true; }
    void discard()
    {
        for (auto it = mObjects.crbegin(); it != mObjects.crend(); ++it)
            mContext->deleteObject(*it);
        mObjects.clear();
        mContext->processPendingChanges();
    }

private:
    KDManagedObjectContext* mContext;
    QList<KPManagedObjectRef> mObjects;
    bool mKept = false;
};

// A destination's pattern parsed once per call, and its fixed part with the default tokens.
struct KXCopyTaskPattern
{
    QString pattern;
    QList<KXTokenRef> tokens;
    std::optional<QList<KXTokenRef>> defaultTokens;

    const QList<KXTokenRef>& fallbackTokens()
    {
        if (!defaultTokens) {
            const qsizetype dollar = pattern.indexOf(QLatin1Char('$'));
            const QString fixed = dollar >= 0 ? pattern.left(dollar) : pattern;
            defaultTokens = KXTokenParser::sharedParser().tokensForString(
                KXDestinationPath::defaultWildcardPathForRelativePath(fixed));
        }
        return *defaultTokens;
    }
};

KXCopyItemRef kxMakeCopyItem(const KXVideoResourceRef& resource, const KXVersionRef& version,
                             const QString& sourceFolderName, const QString& destinationFolderName,
                             const QList<KXCopyItemRef>& fallbacks)
{
    auto item = std::make_shared<KXCopyItem>();
    item->setVideoResource(resource);
    item->setVersion(version);
    item->setSourceFolderName(sourceFolderName);
    item->setFallbackCopyItems(fallbacks);
    item->setDestinationFolderName(destinationFolderName);
    return item;
}

// Resolution of one destination for one file with the pre-parsed pattern.
KXDestinationPathRef kxResolveDestination(const KXDestinationPathRef& destinationPath,
                                          KXCopyTaskPattern& pattern, const QString& sourceFolderName,
                                          const QString& destinationFolderName,
                                          const KXVideoResourceRef& videoResource,
                                          const KXVersionRef& version,
                                          const std::optional<QList<KXCopyItemRef>>& fallbackCopyItems,
                                          const QDateTime& date, KXCopyTaskInserts* inserts)
{
    auto* context = dynamic_cast<KDManagedObjectContext*>(destinationPath->managedObjectContext());
    if (!context) return nullptr;
    KXFactorySupport::Transaction transaction(context);
    const bool useDefault = !fallbackCopyItems && !std::dynamic_pointer_cast<KXVideoVersion>(version);
    const QList<KXTokenRef>& tokens = useDefault ? pattern.fallbackTokens() : pattern.tokens;
    const KXCopyItemRef item = kxMakeCopyItem(videoResource, version, sourceFolderName, destinationFolderName,
                                              fallbackCopyItems.value_or(QList<KXCopyItemRef>()));
    bool placeholder = false;
    QString resolved =
        KXTokenParser::sharedParser().resolvedStringForTokens(tokens, item, &placeholder, date);
    if (resolved.endsWith(QLatin1Char('/')))
        resolved = kpStringByAppendingPathComponent(
            resolved, kpLastPathComponent(videoResource ? videoResource->relativePath() : QString()));
    KXDestinationPathRef path = XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
        context, destinationPath->volumeInfo(), resolved);
    if (path) {
        if (inserts) inserts->add(path);
        path->setOriginPath(destinationPath);
        if (placeholder) path->setContainsNullPlaceholder(true);
    }
    transaction.end();
    return path;
}

// The folder of a relative path as a key that ends in "/", so that a prefix test compares
// whole components ("/A00/" is no prefix of "/A001/").
QString kxFolderKey(const QString& relativePath)
{
    const QString folder = kpStringByDeletingLastPathComponent(relativePath);
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

// The clip folders of the candidates, sorted, so that the candidates in a residual's folder or
// below are one range found by binary search.
class KXClipFolderIndex
{
public:
    explicit KXClipFolderIndex(const QList<KXCopyItemRef>& candidates)
    {
        mEntries.reserve(size_t(candidates.size()));
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (const KXVideoResourceRef r = candidates.at(i)->videoResource())
                mEntries.push_back({kxFolderKey(r->relativePath()), i});
        std::sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
            return a.folder < b.folder || (a.folder == b.folder && a.index < b.index);
        });
    }
    // Indexes (in candidate order) of the candidates whose folder lies in the folder or below.
    QList<qsizetype> candidatesBelow(const QString& folderKey) const
    {
        quint64 comparisons = 0;
        auto it = std::lower_bound(mEntries.begin(), mEntries.end(), folderKey,
                                   [&](const Entry& e, const QString& key) {
                                       ++comparisons;
                                       return e.folder < key;
                                   });
        QList<qsizetype> indexes;
        for (; it != mEntries.end(); ++it) {
            ++comparisons;
            if (!it->folder.startsWith(folderKey)) break;
            indexes.append(it->index);
        }
        gKXResidualFolderComparisons.fetch_add(comparisons, std::memory_order_relaxed);
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }

private:
    struct Entry
    {
        QString folder;
        qsizetype index;
    };
    std::vector<Entry> mEntries;
};

// A resolved path's place: its absolute path without a trailing "/".
QString kxCopyTaskPathKey(const KXDestinationPathRef& path)
{
    QString absolute = path->absolutePath();
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    return absolute;
}

} // namespace

void KXCopyTaskFactory::setCopyTaskInsertRefusal(std::function<bool(qsizetype)> refusal)
{
    std::lock_guard<std::mutex> lock(kxCopyTaskRefusalMutex());
    kxCopyTaskRefusal() = std::move(refusal);
}

quint64 KXCopyTaskFactory::residualFolderComparisonCount()
{
    return gKXResidualFolderComparisons.load();
}

KXCopyTaskRef KXCopyTaskFactory::copyTaskForVideoResource(const KXVideoResourceRef& videoResource,
                                                          const QList<KXCopyTaskRef>& copyTasks)
{
    for (const KXCopyTaskRef& task : copyTasks)
        if (task && task->sourceResource() == videoResource) return task;
    return nullptr;
}

KXDestinationPathRef KXCopyTaskFactory::resolvedDestinationPathForDestinationPath(
    const KXDestinationPathRef& destinationPath, const QString& sourceFolderName,
    const QString& destinationFolderName, const KXVideoResourceRef& videoResource,
    const KXVersionRef& version, const std::optional<QList<KXCopyItemRef>>& fallbackCopyItems)
{
    if (!destinationPath)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("destinationPath must not be nil"));
    KXCopyTaskPattern pattern;
    pattern.pattern = destinationPath->relativePath();
    pattern.tokens = KXTokenParser::sharedParser().tokensForString(pattern.pattern);
    return kxResolveDestination(destinationPath, pattern, sourceFolderName, destinationFolderName,
                                videoResource, version, fallbackCopyItems, QDateTime(), nullptr);
}

std::optional<QList<KPManagedObjectID>> KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(
    const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
    const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
    const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
    const KPManagedObjectID& jobID, KDManagedObjectContext* context, QString* failureReason)
{
    if (!context) return std::nullopt;
    KXFactorySupport::Transaction transaction(context);
    KXCopyTaskInserts inserts(context);
    KXTokenParser& parser = KXTokenParser::sharedParser();
    // A failure logs, deletes what this call inserted and ends the transaction.
    auto fail = [&](const QString& message) -> std::optional<QList<KPManagedObjectID>> {
        kxCopyTaskFactoryLogError(message);
        if (failureReason)
            *failureReason = message;
        inserts.discard();
        transaction.end();
        return std::nullopt;
    };

    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, context);
    const auto destinations = KXFactorySupport::objectsForIDs<KXDestinationPath>(destinationPathIDs, context);
    const auto versions = KXFactorySupport::objectsForIDs<KXVersion>(versionIDs, context);
    if (!resources || !destinations || !versions) {
        kxCopyTaskFactoryLogError(QStringLiteral("Could not find the objects of the copy selection"));
        return std::nullopt;
    }

    // The resource of each version: the first given resource that its owner owns.
    QHash<const KXResourceOwner*, KXVideoResourceRef> resourceOfOwner;
    for (const KXVideoResourceRef& resource : *resources) {
        const KXResourceOwnerRef owner = resource->owner();
        if (owner && !resourceOfOwner.contains(owner.get())) resourceOfOwner.insert(owner.get(), resource);
    }
    auto resourceOfVersion = [&](const KXVersionRef& version) -> KXVideoResourceRef {
        const KXResourceOwnerRef owner = version->owner();
        return owner ? resourceOfOwner.value(owner.get()) : nullptr;
    };

    KXGeneralCopyOptionsBlobRef blob;
    if (!generalCopyOptionID.isNull())
        blob = std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(
            context->existingObjectWithID(generalCopyOptionID));
    const std::shared_ptr<KXGeneralCopyOptions> options =
        KXCopyOptionFactory::sharedFactory().generalCopyOptionsFromBlob(blob);
    const bool inheritMetadata =
        options->wildcardHandling()->selectedElement() == KXEnumWildcardHandlingInheritMetadata();
    // This call's moment: every path of the job gets it, whatever other callers set meanwhile.
    const QDateTime now = QDateTime::currentDateTime();
    parser.setCurrentDate(now);

    // The candidate fallback items, and where to find them by clip and by folder.
    QList<KXCopyItemRef> candidates;
    QHash<const KXResourceOwner*, QList<qsizetype>> candidatesOfOwner;
    for (const KXVersionRef& version : *versions) {
        if (!std::dynamic_pointer_cast<KXVideoVersion>(version)) continue;
        candidatesOfOwner[version->owner().get()].append(candidates.size());
        candidates.append(
            kxMakeCopyItem(resourceOfVersion(version), version, sourceFolderName, QString(), {}));
    }
    std::optional<KXClipFolderIndex> folderIndex;

    QList<KXCopyTaskPattern> patterns;
    patterns.reserve(destinations->size());
    for (const KXDestinationPathRef& destination : *destinations) {
        KXCopyTaskPattern pattern;
        pattern.pattern = destination->relativePath();
        pattern.tokens = parser.tokensForString(pattern.pattern);
        patterns.append(std::move(pattern));
    }
    const KXTokenRef structureToken = parser.tokenForString(QStringLiteral("sourceFolderStructure"));
    // For each destination, its distinct restore folders in the order found.
    QList<QStringList> restoreFolders(destinations->size());
    QList<QSet<QString>> restoreFolderSets(destinations->size());

    // The source of each destination path resolved so far, by volume and relative path.
    QHash<QString, QString> copiedTo;
    QSet<const KXVideoResource*> handled;
    QList<KXCopyTaskRef> tasks;
    qsizetype insertIndex = 0;
    for (const KXVersionRef& version : *versions) {
        const KXVideoResourceRef resource = resourceOfVersion(version);
        if (!resource)
            KPException::raise(
                KPGenericException,
                QStringLiteral("Failed to get resource for version: %1").arg(kxObjectText(version)));
        const KXResourceOwnerRef owner = resource->owner();
        KIDInputDeviceCopyCommandRef command;
        std::optional<QList<KXCopyItemRef>> fallbacks;
        if (const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner)) {
            command = KIDInputDeviceManager::sharedManager()->inputDeviceCopyCommandWithIdentifier(
                clip->importPluginIdentifier());
            if (command) {
                command->setClipVideoResource(resource);
                command->setSidecarVideoResources(KorvaneJobs::sidecarVideoResources(resource));
            }
        } else if (const auto sidecar = std::dynamic_pointer_cast<KXSidecar>(owner)) {
            if (!sidecar->referenceMultipleClips().value_or(false) || inheritMetadata) {
                QList<qsizetype> indexes;
                for (const KXVideoClipRef& videoClip : sidecar->videoClips())
                    indexes += candidatesOfOwner.value(videoClip.get());
                std::sort(indexes.begin(), indexes.end());
                QList<KXCopyItemRef> items;
                for (const qsizetype i : indexes)
                    items.append(candidates.at(i));
                fallbacks = items;
            }
        } else if (inheritMetadata) {
            if (!folderIndex) folderIndex.emplace(candidates);
            QList<KXCopyItemRef> items;
            for (const qsizetype i : folderIndex->candidatesBelow(kxFolderKey(resource->relativePath())))
                items.append(candidates.at(i));
            fallbacks = items;
        }

        const QList<KXVideoResourceRef> files =
            command ? command->sourceResources() : QList<KXVideoResourceRef>{resource};
        for (const KXVideoResourceRef& file : files) {
            if (!file || handled.contains(file.get())) continue; // the first version that reaches a file wins
            handled.insert(file.get());
            QList<KXDestinationPathRef> resolvedPaths;
            resolvedPaths.reserve(destinations->size());
            for (qsizetype d = 0; d < destinations->size(); ++d) {
                const KXDestinationPathRef& destination = destinations->at(d);
                const KXDestinationPathRef path =
                    kxResolveDestination(destination, patterns[d], sourceFolderName, destinationFolderName,
                                         file, version, fallbacks, now, &inserts);
                if (!path)
                    return fail(QStringLiteral("Could not resolve destination path %1")
                                    .arg(kxObjectText(destination)));
                QString relative = path->relativePath();
                const qsizetype marker = relative.indexOf(kKXFolderStructureMarker);
                if (marker >= 0) {
                    QString folder = relative.left(marker);
                    if (!folder.endsWith(QLatin1Char('/'))) {
                        folder = kpStringByDeletingLastPathComponent(folder);
                        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
                    }
                    if (!restoreFolderSets[d].contains(folder)) {
                        restoreFolderSets[d].insert(folder);
                        restoreFolders[d].append(folder);
                    }
                    const QString structure = parser.resolvedStringForToken(
                        structureToken,
                        kxMakeCopyItem(file, version, sourceFolderName, destinationFolderName, {}), now);
                    // An empty structure (a file at the scan folder's root) leaves no empty
                    // component behind: "Shoot/$sourceFolderStructure$/A.mov" is "Shoot/A.mov".
                    const qsizetype after = marker + kKXFolderStructureMarker.size();
                    if (structure.isEmpty() && (marker == 0 || relative.at(marker - 1) == QLatin1Char('/')) &&
                        after < relative.size() && relative.at(after) == QLatin1Char('/'))
                        relative.remove(marker, kKXFolderStructureMarker.size() + 1);
                    else
                        relative.replace(kKXFolderStructureMarker, structure.isNull() ? QString() : structure);
                    path->setRelativePath(relative);
                }
                // Two copies to one path would overwrite each other: a pattern without a value
                // of its own for each file is refused.
                const QString key = kxCopyTaskPathKey(path);
                if (const auto first = copiedTo.constFind(key); first != copiedTo.constEnd())
                    return fail(QStringLiteral("The files %1 and %2 would both be copied to %3: the destination "
                                               "pattern \"%4\" gives each file no path of its own")
                                    .arg(first.value(), file->absolutePath(), path->absolutePath(),
                                         destination->relativePath()));
                copiedTo.insert(key, file->absolutePath());
                resolvedPaths.append(path);
            }
            bool refused = false;
            {
                std::lock_guard<std::mutex> lock(kxCopyTaskRefusalMutex());
                refused = kxCopyTaskRefusal() && kxCopyTaskRefusal()(insertIndex);
            }
            ++insertIndex;
            const KXCopyTaskRef task =
                refused ? nullptr
                        : KorvaneJobs::insertNewCopyTaskWithVersion(context, version, file, *destinations,
                                                                    resolvedPaths, blob);
            if (!task)
                return fail(QStringLiteral("Could not insert new copy task for version %1")
                                .arg(kxObjectText(version)));
            inserts.add(task);
            tasks.append(task);
        }
    }

    const KPManagedObjectRef jobObject = context->existingObjectWithPermanentID(jobID);
    const auto copyJob = std::dynamic_pointer_cast<KXCopyJob>(jobObject);
    const auto offloadJob = std::dynamic_pointer_cast<KXOffloadJob>(jobObject);
    if (!copyJob && !offloadJob)
        kxCopyTaskFactoryLogError(QStringLiteral("job is neither copy nor offload job"));
    for (qsizetype d = 0; d < destinations->size(); ++d) {
        const KXDestinationPathRef& destination = destinations->at(d);
        for (const QString& folder : restoreFolders.at(d)) {
            const KXDestinationPathRef restorePath =
                XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
                    context, destination->volumeInfo(), folder);
            if (!restorePath) continue;
            inserts.add(restorePath);
            restorePath->setOriginPath(destination);
            if (copyJob)
                copyJob->addFolderRestorePathsObject(restorePath);
            else if (offloadJob)
                offloadJob->addFolderRestorePathsObject(restorePath);
        }
    }

    QList<KPManagedObjectRef> taskObjects(tasks.begin(), tasks.end());
    KPError error;
    if (!context->obtainPermanentIDsForObjects(taskObjects, &error))
        return fail(
            QStringLiteral("Could not obtain permanent IDs for the copy tasks: %1").arg(error.description()));
    QList<KPManagedObjectID> ids;
    ids.reserve(tasks.size());
    for (const KXCopyTaskRef& task : tasks)
        ids.append(task->objectID());
    inserts.keep();
    transaction.end();
    return ids;
}
