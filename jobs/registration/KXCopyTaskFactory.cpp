/*
 * Turns a selection of versions and their video resources into copy tasks, one for each distinct
 * file, with one resolved path for each destination. The entry point at the end opens a
 * transaction and drives a KXCopyTaskRun through its steps, whose order matters because later
 * steps read what earlier ones stored. What the run inserts is noted in KXCopyTaskInserts and
 * deleted again unless the call reaches its end. The state shared between calls is a comparison
 * counter, a refusal hook behind a mutex and the shared token parser.
 */
#include "jobs/registration/KXCopyTaskFactory.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/KXJobsContextInserts.h"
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

// Sums the folder comparisons of all calls in the process. It orders no other data, which is why
// relaxed additions are enough.
std::atomic<quint64> gKXResidualFolderComparisons{0};

std::mutex& kxCopyTaskRefusalMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Answers a reference to the shared hook, so the caller must hold kxCopyTaskRefusalMutex() for as
// long as it uses it.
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
        // Covers exits that never reach keep(), including exceptions. After an explicit discard()
        // the list is empty, so running it again here deletes nothing twice.
        if (!mKept) discard();
    }
    void add(const KPManagedObjectRef& object) { mObjects.append(object); }
    void keep() { mKept = true; }
    void discard()
    {
        // Deletes in reverse order of insertion, so a task goes before the destination paths that
        // were inserted for it.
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

    // Builds the fallback tokens at the first request and keeps them for the later files. The
    // fixed part ends before the first "$": "Shoot/$sourceFolderStructure$/A.mov" gives "Shoot/",
    // and a pattern without "$" is taken whole. The reference is valid as long as the pattern
    // object lives.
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
    // The new path goes into the destination's own context. A destination without one gives null,
    // which the copy run reports as a failure.
    auto* context = dynamic_cast<KDManagedObjectContext*>(destinationPath->managedObjectContext());
    if (!context) return nullptr;
    KXFactorySupport::Transaction transaction(context);
    // A missing fallback list and an empty one differ here. Without a list, a version that is no
    // KXVideoVersion gets the default tokens; with a list, even an empty one, it keeps the
    // destination's own pattern.
    const bool useDefault = !fallbackCopyItems && !std::dynamic_pointer_cast<KXVideoVersion>(version);
    const QList<KXTokenRef>& tokens = useDefault ? pattern.fallbackTokens() : pattern.tokens;
    const KXCopyItemRef item = kxMakeCopyItem(videoResource, version, sourceFolderName, destinationFolderName,
                                              fallbackCopyItems.value_or(QList<KXCopyItemRef>()));
    bool placeholder = false;
    QString resolved =
        KXTokenParser::sharedParser().resolvedStringForTokens(tokens, item, &placeholder, date);
    // A result ending in "/" names a folder, so the file's own name is added: "Shoot/Day1/" and
    // the file "DCIM/A001.mov" give "Shoot/Day1/A001.mov".
    if (resolved.endsWith(QLatin1Char('/')))
        resolved = kpStringByAppendingPathComponent(
            resolved, kpLastPathComponent(videoResource ? videoResource->relativePath() : QString()));
    KXDestinationPathRef path = XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
        context, destinationPath->volumeInfo(), resolved);
    if (path) {
        // Noted before anything else is done with the path, so that a later failure of the run
        // deletes it too. A caller that passes no insert list keeps the path whatever follows.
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
    // "DCIM/A001/C1.mov" gives "DCIM/A001/". An empty folder stays empty instead of becoming "/",
    // and as a prefix it matches the folders of all clips, which is right for a file at the top.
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
        // Entries hold positions in the candidate list, not the items, so the list must not change
        // once the index is built. Candidates without a video resource have no folder and are left
        // out.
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
        // Folders that begin with the key stand side by side in the sorted entries, starting at
        // the first one not less than the key. With "A00/", "A001/", "A001/B/" and "A002/", the
        // key "A001/" starts at the second entry, takes it and the third, and stops at "A002/".
        // The scan therefore costs one comparison more than it has matches, unless it reaches the
        // end of the entries.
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
        // The range was found in folder order; sorting the positions brings the candidates back
        // into the order of the given versions.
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
    // "/mnt/a/b/" and "/mnt/a/b" must give one key, or two copies to the same place would go
    // unnoticed. A lone "/" is kept.
    QString absolute = path->absolutePath();
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    return absolute;
}

} // namespace

void KXCopyTaskFactory::setCopyTaskInsertRefusal(std::function<bool(qsizetype)> refusal)
{
    // The hook applies to the whole process and stays until it is replaced; an empty function
    // removes it.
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
    // Compares pointers, so it looks for the very same resource object, and the first matching
    // task in the list wins.
    for (const KXCopyTaskRef& task : copyTasks)
        if (task && task->sourceResource() == videoResource) return task;
    return nullptr;
}

KXDestinationPathRef KXCopyTaskFactory::resolvedDestinationPathForDestinationPath(
    const KXDestinationPathRef& destinationPath, const QString& sourceFolderName,
    const QString& destinationFolderName, const KXVideoResourceRef& videoResource,
    const KXVersionRef& version, const std::optional<QList<KXCopyItemRef>>& fallbackCopyItems)
{
    // Raised here because the destination is dereferenced right below.
    if (!destinationPath)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("destinationPath must not be nil"));
    KXCopyTaskPattern pattern;
    pattern.pattern = destinationPath->relativePath();
    pattern.tokens = KXTokenParser::sharedParser().tokensForString(pattern.pattern);
    // A single resolution outside a job run: it passes a default-constructed date instead of a
    // job's moment, and no insert list, so the new path is not tracked for deletion.
    return kxResolveDestination(destinationPath, pattern, sourceFolderName, destinationFolderName,
                                videoResource, version, fallbackCopyItems, QDateTime(), nullptr);
}

namespace {

// One call of copyTasksIDsWithDestinationPathIDs: its selection, options and patterns, and what it
// has made so far, with its steps. A step that fails answers the message of the failure.
class KXCopyTaskRun
{
public:
    KXCopyTaskRun(KDManagedObjectContext* context, KXCopyTaskInserts& inserts, const QString& sourceFolderName,
                  const QString& destinationFolderName)
        : mContext(context), mInserts(inserts), mSourceFolderName(sourceFolderName),
          mDestinationFolderName(destinationFolderName)
    {
    }

    bool loadSelection(const QList<KPManagedObjectID>& destinationPathIDs, const QList<KPManagedObjectID>& videoResourceIDs,
                       const QList<KPManagedObjectID>& versionIDs);
    void readOptions(const KPManagedObjectID& generalCopyOptionID);
    void collectCandidates();
    void parsePatterns();
    std::optional<QString> insertTasks();
    void insertRestorePaths(const KPManagedObjectID& jobID);
    const QList<KXCopyTaskRef>& tasks() const { return mTasks; }

private:
    KXVideoResourceRef resourceOfVersion(const KXVersionRef& version) const
    {
        // The way from a version to its file leads through the owner. The answer is null when the
        // version has no owner or when none of the given resources belongs to that owner;
        // insertTasks() treats this as an error.
        const KXResourceOwnerRef owner = version->owner();
        return owner ? mResourceOfOwner.value(owner.get()) : nullptr;
    }
    std::optional<QList<KXCopyItemRef>> fallbacksForOwner(const KXResourceOwnerRef& owner, const KXVideoResourceRef& resource,
                                                          KIDInputDeviceCopyCommandRef* command);
    std::optional<QString> insertTaskForFile(const KXVideoResourceRef& file, const KXVersionRef& version,
                                             const std::optional<QList<KXCopyItemRef>>& fallbacks);
    void placeFolderStructure(const KXDestinationPathRef& path, qsizetype destination, const KXVideoResourceRef& file,
                              const KXVersionRef& version);

    KDManagedObjectContext* mContext;
    // This and the two folder names are references to what the caller holds, so a run must not
    // outlive the call that made it.
    KXCopyTaskInserts& mInserts;
    const QString& mSourceFolderName;
    const QString& mDestinationFolderName;
    KXTokenParser& mParser = KXTokenParser::sharedParser();
    QList<KXVideoResourceRef> mResources;
    QList<KXDestinationPathRef> mDestinations;
    QList<KXVersionRef> mVersions;
    // The resource of each version: the first given resource that its owner owns.
    QHash<const KXResourceOwner*, KXVideoResourceRef> mResourceOfOwner;
    KXGeneralCopyOptionsBlobRef mBlob;
    bool mInheritMetadata = false;
    QDateTime mNow;
    // The candidate fallback items, and where to find them by clip and by folder.
    QList<KXCopyItemRef> mCandidates;
    // The numbers are positions in mCandidates, filled together with it by collectCandidates().
    QHash<const KXResourceOwner*, QList<qsizetype>> mCandidatesOfOwner;
    std::optional<KXClipFolderIndex> mFolderIndex;
    QList<KXCopyTaskPattern> mPatterns;
    KXTokenRef mStructureToken;
    // For each destination, its distinct restore folders in the order found.
    QList<QStringList> mRestoreFolders;
    QList<QSet<QString>> mRestoreFolderSets;
    // The source of each destination path resolved so far, by volume and relative path.
    QHash<QString, QString> mCopiedTo;
    // Holds the files that already have their turn behind them, by object identity, across all
    // versions of the call.
    QSet<const KXVideoResource*> mHandled;
    QList<KXCopyTaskRef> mTasks;
    qsizetype mInsertIndex = 0;
};

bool KXCopyTaskRun::loadSelection(const QList<KPManagedObjectID>& destinationPathIDs,
                                  const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& versionIDs)
{
    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, mContext);
    const auto destinations = KXFactorySupport::objectsForIDs<KXDestinationPath>(destinationPathIDs, mContext);
    const auto versions = KXFactorySupport::objectsForIDs<KXVersion>(versionIDs, mContext);
    // The members are set after all three lookups have succeeded, so a failed selection leaves the
    // run as empty as it was.
    if (!resources || !destinations || !versions)
        return false;
    mResources = *resources;
    mDestinations = *destinations;
    mVersions = *versions;
    for (const KXVideoResourceRef& resource : mResources) {
        const KXResourceOwnerRef owner = resource->owner();
        if (owner && !mResourceOfOwner.contains(owner.get()))
            mResourceOfOwner.insert(owner.get(), resource);
    }
    return true;
}

void KXCopyTaskRun::readOptions(const KPManagedObjectID& generalCopyOptionID)
{
    // A null identifier, or an object of another type, leaves the blob null. It is passed on in
    // that state, both to the option factory and to each new task.
    if (!generalCopyOptionID.isNull())
        mBlob = std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(mContext->existingObjectWithID(generalCopyOptionID));
    const std::shared_ptr<KXGeneralCopyOptions> options =
        KXCopyOptionFactory::sharedFactory().generalCopyOptionsFromBlob(mBlob);
    mInheritMetadata = options->wildcardHandling()->selectedElement() == KXEnumWildcardHandlingInheritMetadata();
    // This call's moment: every path of the job gets it, whatever other callers set meanwhile.
    mNow = QDateTime::currentDateTime();
    mParser.setCurrentDate(mNow);
}

void KXCopyTaskRun::collectCandidates()
{
    for (const KXVersionRef& version : mVersions) {
        // Only video versions can lend their values to sidecars and residual files, so others
        // never become candidates.
        if (!std::dynamic_pointer_cast<KXVideoVersion>(version)) continue;
        // The position must be read before the append below: with two candidates present, size()
        // is 2, which is the index the new item is about to get.
        mCandidatesOfOwner[version->owner().get()].append(mCandidates.size());
        mCandidates.append(kxMakeCopyItem(resourceOfVersion(version), version, mSourceFolderName, QString(), {}));
    }
}

void KXCopyTaskRun::parsePatterns()
{
    mPatterns.reserve(mDestinations.size());
    // Each pattern is parsed once for the call and not once for each file: 3 destinations and 500
    // files need 3 parses, not 1500. The patterns stand in the order of mDestinations, and
    // insertTaskForFile() relies on that when it uses one index for both.
    for (const KXDestinationPathRef& destination : mDestinations) {
        KXCopyTaskPattern pattern;
        pattern.pattern = destination->relativePath();
        pattern.tokens = mParser.tokensForString(pattern.pattern);
        mPatterns.append(std::move(pattern));
    }
    mStructureToken = mParser.tokenForString(QStringLiteral("sourceFolderStructure"));
    // One empty entry for each destination, since placeFolderStructure() indexes both lists by
    // destination without checking the size.
    mRestoreFolders = QList<QStringList>(mDestinations.size());
    mRestoreFolderSets = QList<QSet<QString>>(mDestinations.size());
}

// A clip's files come from its import plug-in's copy command; a sidecar's and a residual's
// tokens fall back to the clips they belong to (none: the version's own values).
std::optional<QList<KXCopyItemRef>> KXCopyTaskRun::fallbacksForOwner(const KXResourceOwnerRef& owner,
                                                                     const KXVideoResourceRef& resource,
                                                                     KIDInputDeviceCopyCommandRef* command)
{
    // Stays without a value for clips, and for the sidecars and residual files that are not to
    // take over a clip's values. kxResolveDestination() reads that as "use the default tokens"
    // unless the version is a KXVideoVersion.
    std::optional<QList<KXCopyItemRef>> fallbacks;
    if (const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner)) {
        *command =
            KIDInputDeviceManager::sharedManager()->inputDeviceCopyCommandWithIdentifier(clip->importPluginIdentifier());
        // Without a command for the plug-in, the out parameter stays null and insertTasks() copies
        // the clip's resource alone.
        if (*command) {
            (*command)->setClipVideoResource(resource);
            (*command)->setSidecarVideoResources(KorvaneJobs::sidecarVideoResources(resource));
        }
    } else if (const auto sidecar = std::dynamic_pointer_cast<KXSidecar>(owner)) {
        // A sidecar shared by several clips has no single clip to take values from, so it gets a
        // list only when metadata is to be inherited. An unset flag counts as not shared.
        if (!sidecar->referenceMultipleClips().value_or(false) || mInheritMetadata) {
            QList<qsizetype> indexes;
            for (const KXVideoClipRef& videoClip : sidecar->videoClips())
                indexes += mCandidatesOfOwner.value(videoClip.get());
            // The clips come in the order of the sidecar's relationship; sorting the positions
            // puts the items in the order of the given versions.
            std::sort(indexes.begin(), indexes.end());
            QList<KXCopyItemRef> items;
            for (const qsizetype i : indexes)
                items.append(mCandidates.at(i));
            fallbacks = items;
        }
    } else if (mInheritMetadata) {
        // Built when the first residual file asks for it, so a selection without one never pays
        // for the sorting. By then collectCandidates() has finished and the candidate list no
        // longer changes.
        if (!mFolderIndex)
            mFolderIndex.emplace(mCandidates);
        QList<KXCopyItemRef> items;
        for (const qsizetype i : mFolderIndex->candidatesBelow(kxFolderKey(resource->relativePath())))
            items.append(mCandidates.at(i));
        fallbacks = items;
    }
    return fallbacks;
}

std::optional<QString> KXCopyTaskRun::insertTasks()
{
    for (const KXVersionRef& version : mVersions) {
        const KXVideoResourceRef resource = resourceOfVersion(version);
        // Thrown instead of returned as a message. The exception leaves the entry point, and the
        // destructor of KXCopyTaskInserts deletes what was made so far.
        if (!resource)
            KPException::raise(KPGenericException,
                               QStringLiteral("Failed to get resource for version: %1").arg(kxObjectText(version)));
        KIDInputDeviceCopyCommandRef command;
        const std::optional<QList<KXCopyItemRef>> fallbacks = fallbacksForOwner(resource->owner(), resource, &command);
        const QList<KXVideoResourceRef> files =
            command ? command->sourceResources() : QList<KXVideoResourceRef>{resource};
        for (const KXVideoResourceRef& file : files) {
            if (!file || mHandled.contains(file.get()))
                continue; // the first version that reaches a file wins
            // Marked across versions, because a clip's copy command can list files that are also
            // selected themselves. If the clip's version comes first, such a sidecar file is
            // copied with the clip's version, and its own version later finds it handled.
            mHandled.insert(file.get());
            if (std::optional<QString> failure = insertTaskForFile(file, version, fallbacks))
                return failure;
        }
    }
    return std::nullopt;
}

std::optional<QString> KXCopyTaskRun::insertTaskForFile(const KXVideoResourceRef& file, const KXVersionRef& version,
                                                        const std::optional<QList<KXCopyItemRef>>& fallbacks)
{
    // Filled in the order of mDestinations, so entry d is the path for destination d when both
    // lists are handed to the new task.
    QList<KXDestinationPathRef> resolvedPaths;
    resolvedPaths.reserve(mDestinations.size());
    for (qsizetype d = 0; d < mDestinations.size(); ++d) {
        const KXDestinationPathRef& destination = mDestinations.at(d);
        const KXDestinationPathRef path = kxResolveDestination(
            destination, mPatterns[d], mSourceFolderName, mDestinationFolderName, file, version, fallbacks, mNow, &mInserts);
        if (!path)
            return QStringLiteral("Could not resolve destination path %1").arg(kxObjectText(destination));
        // Must come before the key is taken: it replaces the marker in the path, and the key has
        // to describe the final place.
        placeFolderStructure(path, d, file, version);
        // Two copies to one path would overwrite each other: a pattern without a value of its own
        // for each file is refused.
        const QString key = kxCopyTaskPathKey(path);
        // The map covers all files and all destinations of the call. If a pattern gives
        // "Shoot/clip.mov" for both A.mov and B.mov, the second one finds the key and the whole
        // call fails. Two destinations that lead one file to the same place are refused in the
        // same way.
        if (const auto first = mCopiedTo.constFind(key); first != mCopiedTo.constEnd())
            return QStringLiteral("The files %1 and %2 would both be copied to %3: the destination "
                                  "pattern \"%4\" gives each file no path of its own")
                .arg(first.value(), file->absolutePath(), path->absolutePath(), destination->relativePath());
        mCopiedTo.insert(key, file->absolutePath());
        resolvedPaths.append(path);
    }
    bool refused = false;
    {
        // The hook runs with the mutex held, so it must not call setCopyTaskInsertRefusal()
        // itself: a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(kxCopyTaskRefusalMutex());
        refused = kxCopyTaskRefusal() && kxCopyTaskRefusal()(mInsertIndex);
    }
    // Counts attempts, not successes: the hook sees 0 for the first file, 1 for the second, and so
    // on over the whole call.
    ++mInsertIndex;
    const KXCopyTaskRef task =
        refused ? nullptr
                : KorvaneJobs::insertNewCopyTaskWithVersion(mContext, version, file, mDestinations, resolvedPaths, mBlob);
    if (!task)
        return QStringLiteral("Could not insert new copy task for version %1").arg(kxObjectText(version));
    // Added after the task's paths, which the reversed deletion in discard() depends on.
    mInserts.add(task);
    mTasks.append(task);
    return std::nullopt;
}

// A path with "$sourceFolderStructure$" notes the folder above the marker as a restore folder of
// its destination and takes the file's folder structure in place of the marker.
void KXCopyTaskRun::placeFolderStructure(const KXDestinationPathRef& path, qsizetype destination,
                                         const KXVideoResourceRef& file, const KXVersionRef& version)
{
    QString relative = path->relativePath();
    const qsizetype marker = relative.indexOf(kKXFolderStructureMarker);
    if (marker < 0)
        return;
    // Only whole folders are noted. "Shoot/" before the marker is taken as it is, while
    // "Shoot/Day_" is cut back to "Shoot" and becomes "Shoot/". A marker at the very start of the
    // path gives "/".
    QString folder = relative.left(marker);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder = kpStringByDeletingLastPathComponent(folder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    if (!mRestoreFolderSets[destination].contains(folder)) {
        mRestoreFolderSets[destination].insert(folder);
        mRestoreFolders[destination].append(folder);
    }
    // The item carries no fallbacks, so the structure comes from the file itself, even where other
    // tokens of its path took a clip's values.
    const QString structure = mParser.resolvedStringForToken(
        mStructureToken, kxMakeCopyItem(file, version, mSourceFolderName, mDestinationFolderName, {}), mNow);
    // An empty structure (a file at the scan folder's root) leaves no empty component behind:
    // "Shoot/$sourceFolderStructure$/A.mov" is "Shoot/A.mov".
    const qsizetype after = marker + kKXFolderStructureMarker.size();
    // The slash goes with the marker only if the marker is a whole path component. In
    // "Shoot/Day_$sourceFolderStructure$/A.mov" an empty structure must leave "Shoot/Day_/A.mov";
    // removing the slash as well would turn the folder into a part of the file name.
    if (structure.isEmpty() && (marker == 0 || relative.at(marker - 1) == QLatin1Char('/')) && after < relative.size() &&
        relative.at(after) == QLatin1Char('/'))
        relative.remove(marker, kKXFolderStructureMarker.size() + 1);
    else
        relative.replace(kKXFolderStructureMarker, structure.isNull() ? QString() : structure);
    // Changes the path object in place, the same one that is tracked for deletion and later given
    // to the task.
    path->setRelativePath(relative);
}

// Has to run after insertTasks(), which collects the restore folders while it places the files.
void KXCopyTaskRun::insertRestorePaths(const KPManagedObjectID& jobID)
{
    const KPManagedObjectRef jobObject = mContext->existingObjectWithPermanentID(jobID);
    const auto copyJob = std::dynamic_pointer_cast<KXCopyJob>(jobObject);
    const auto offloadJob = std::dynamic_pointer_cast<KXOffloadJob>(jobObject);
    // Another kind of object, or none, is logged but does not fail the call: the tasks stay, and
    // the restore paths below are made without being linked to a job.
    if (!copyJob && !offloadJob)
        kxCopyTaskFactoryLogError(QStringLiteral("job is neither copy nor offload job"));
    for (qsizetype d = 0; d < mDestinations.size(); ++d) {
        const KXDestinationPathRef& destination = mDestinations.at(d);
        for (const QString& folder : mRestoreFolders.at(d)) {
            const KXDestinationPathRef restorePath = XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
                mContext, destination->volumeInfo(), folder);
            // A restore path that cannot be inserted is passed over and does not undo the copy
            // tasks.
            if (!restorePath) continue;
            mInserts.add(restorePath);
            restorePath->setOriginPath(destination);
            if (copyJob)
                copyJob->addFolderRestorePathsObject(restorePath);
            else if (offloadJob)
                offloadJob->addFolderRestorePathsObject(restorePath);
        }
    }
}

} // namespace

std::optional<QList<KPManagedObjectID>> KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(
    const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
    const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
    const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID, const KPManagedObjectID& jobID,
    KDManagedObjectContext* context, QString* failureReason)
{
    if (!context)
        return std::nullopt;
    KXFactorySupport::Transaction transaction(context);
    // Declared after the transaction and therefore destroyed before it: when an exception unwinds
    // the call, the inserted objects are deleted first.
    KXCopyTaskInserts inserts(context);
    // A failure logs, deletes what this call inserted and ends the transaction.
    auto fail = [&](const QString& message) -> std::optional<QList<KPManagedObjectID>> {
        kxCopyTaskFactoryLogError(message);
        if (failureReason)
            *failureReason = message;
        // Done explicitly because the transaction ends on the next line; the destructor would
        // delete the objects only after that.
        inserts.discard();
        transaction.end();
        return std::nullopt;
    };

    KXCopyTaskRun run(context, inserts, sourceFolderName, destinationFolderName);
    // Nothing has been inserted at this point, so there is nothing to discard.
    if (!run.loadSelection(destinationPathIDs, videoResourceIDs, versionIDs)) {
        kxCopyTaskFactoryLogError(QStringLiteral("Could not find the objects of the copy selection"));
        return std::nullopt;
    }
    // The order is fixed: the options decide whether metadata is inherited and set the job's
    // moment, and insertTasks() needs both as well as the candidates and the parsed patterns.
    run.readOptions(generalCopyOptionID);
    run.collectCandidates();
    run.parsePatterns();
    if (const std::optional<QString> failure = run.insertTasks())
        return fail(*failure);
    run.insertRestorePaths(jobID);

    const QList<KXCopyTaskRef>& tasks = run.tasks();
    QList<KPManagedObjectRef> taskObjects(tasks.begin(), tasks.end());
    KPError error;
    // The caller receives identifiers and not objects, so they are made permanent before
    // objectID() is read below. A failure here still undoes all inserts.
    if (!context->obtainPermanentIDsForObjects(taskObjects, &error))
        return fail(
            QStringLiteral("Could not obtain permanent IDs for the copy tasks: %1").arg(error.description()));
    QList<KPManagedObjectID> ids;
    ids.reserve(tasks.size());
    for (const KXCopyTaskRef& task : tasks)
        ids.append(task->objectID());
    // From here on the inserts survive. This comes after the last step that can fail and before
    // the transaction ends.
    inserts.keep();
    transaction.end();
    return ids;
}
