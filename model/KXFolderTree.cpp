// The folder tree: type tests, the versions of a folder kept current, derived sets, walks.
#include "model/KXFolder.h"

#include "model/KXMediaBinInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXSidecarCompanion.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectContext.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <mutex>
#include <vector>

// A const at namespace scope is private to its file unless declared extern first, so these names
// can be linked from elsewhere only because KXFolder.h is included above.
const QString kLibraryIconFolder = QStringLiteral("folderIcon_binFolder");
const QString kLibraryIconMediaBin = QStringLiteral("folderIcon_bin");
const QString kLibraryIconCameraRoll = QStringLiteral("folderIcon_cameraRoll");
const QString kLibraryIconCameraRollFolder = QStringLiteral("folderIcon_cameraRollFolder");
const QString kLibraryIconProject = QStringLiteral("folderIcon_project");
const QString kLibraryIconVolumes = QStringLiteral("folderIcon_volumes");
const QString kLibraryIconGlobalVolumes = QStringLiteral("folderIcon_globalVolumes");
const QString kLibraryIconJobs = QStringLiteral("folderIcon_jobs");
const QString kLibraryIconSmartFolder = QStringLiteral("folderIcon_smartFolder");

namespace {
// The same strings serve as key-value keys and as keys of the object cache, so valueForKey can
// pass a key straight on to the cache.
const QString kFolderTreeVersionsKey = QStringLiteral("versions");
const QString kFolderTreeVideoVersionsKey = QStringLiteral("videoVersions");
const QString kFolderTreeOwnersKey = QStringLiteral("owners");
const QString kFolderTreeVideoClipsKey = QStringLiteral("videoClips");
const QString kFolderTreeSidecarsKey = QStringLiteral("sidecars");
const QString kFolderTreeResidualsKey = QStringLiteral("residuals");

// Unwraps cache values into typed references; a value that does not hold a T is dropped, so the
// result can be shorter than the input.
template <typename T> QList<std::shared_ptr<T>> kxFolderTreeCast(const QVariantList& values)
{
    QList<std::shared_ptr<T>> out;
    out.reserve(values.size());
    for (const QVariant& value : values)
        if (auto object = kpObjectFromValue<T>(value))
            out.append(std::move(object));
    return out;
}

QVariantList kxFolderTreeValues(const QList<KXVersionRef>& versions)
{
    QVariantList values;
    values.reserve(versions.size());
    for (const KXVersionRef& version : versions)
        values.append(kpObjectValue(version));
    return values;
}
} // namespace

// The working state of one folder, kept out of the header behind a pointer. The lock covers the
// observation list and its flag; the cached version fields are used without it.
struct KXFolderTreeState
{
    std::recursive_mutex observationLock;
    std::vector<KPKeyValueObservation> selfObservations;
    bool observingSelf = false;
    // Set while versions() reads a record that is still a fault, so that notices sent by the
    // loading do not invalidate the set being built.
    bool ignoringKVO = false;
    std::unique_ptr<KDManagedObjectCache> cache;
    // Kept apart from the list because an empty list is a valid cached answer for a folder without
    // versions.
    bool hasCachedVersions = false;
    QList<KXVersionRef> cachedVersions;
    // The members of cachedVersions, built when an update first needs them.
    QSet<const KXVersion*> cachedMembers;
    // While this is false, cachedMembers must not be taken as the content of cachedVersions.
    // Whatever replaces the list has to reset it.
    bool membersBuilt = false;
};

// The state exists from construction on, so the other methods use mTree without a null test.
KXFolder::KXFolder() : mTree(std::make_unique<KXFolderTreeState>()) {}

// The observers and the cache hold a bare pointer to this folder, so both are released before the
// members go.
KXFolder::~KXFolder()
{
    stopSelfObservation();
}

bool KXFolder::isLeaf() const
{
    // The type alone decides, not whether children exist. An unset type counts as 0 and falls to
    // the default, so such a folder can be expanded.
    switch (folderType().value_or(0)) {
    case KXFolderTypeVolumesRoot:
    case KXFolderTypeMediaBin:
    case KXFolderTypeGradeBin:
    case KXFolderTypeVolumes:
    case KXFolderTypeJobs:
    case KXFolderTypeCameraRoll:
    case KXFolderTypeSmartFolder:
    case KXFolderTypeGradeBinRoot:
        return true;
    default:
        return false;
    }
}

void KXFolder::initialize()
{
    if (!mTree->cache) {
        // Maps each derived set to the key it depends on: all five are drawn from "versions", so a
        // change announced for that key affects each of them.
        QMap<QString, QString> affections;
        for (const QString& key : {kFolderTreeVideoClipsKey, kFolderTreeVideoVersionsKey, kFolderTreeOwnersKey,
                                   kFolderTreeSidecarsKey, kFolderTreeResidualsKey})
            affections.insert(key, kFolderTreeVersionsKey);
        // The cache is made at the first wake or after a fault has dropped it. The label takes the
        // folder's name at that moment and does not follow a later rename.
        mTree->cache = std::make_unique<KDManagedObjectCache>(affections, QStringLiteral("Folder - %1").arg(name()));
        mTree->cache->setDelegate(this);
    }
    {
        // Waking may run more than once without a fault between: register only once.
        std::lock_guard lock(mTree->observationLock);
        if (!mTree->observingSelf) {
            // A change of children invalidates in every case. A change of the record's versions is
            // passed over while ignoringKVO is set, because it then comes from versions() loading
            // the record.
            auto changed = [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
                if (keyPath == QLatin1String("children") || !mTree->ignoringKVO)
                    invalidateCachedVersions();
            };
            for (const QString& keyPath : {QStringLiteral("mediaBinInfo.versions"), QStringLiteral("smartFolderInfo.versions"),
                                           QStringLiteral("children")})
                mTree->selfObservations.push_back(kpObserve(this, keyPath, 0, changed));
            mTree->observingSelf = true;
        }
    }
    // Comes last, when the delegate and the observations are in place, and runs at every wake,
    // also when the cache already existed.
    mTree->cache->startListening();
}

void KXFolder::stopSelfObservation()
{
    {
        // Clearing the list ends the observations; resetting the flag under the same lock lets the
        // next initialize register them again.
        std::lock_guard lock(mTree->observationLock);
        mTree->selfObservations.clear();
        mTree->observingSelf = false;
    }
    if (mTree->cache) {
        mTree->cache->stopListening();
        // The delegate is taken away before the cache is destroyed, so the cache has no folder to
        // call back while it goes. Until initialize makes a new cache, the derived sets read as
        // empty lists.
        mTree->cache->setDelegate(nullptr);
        mTree->cache.reset();
    }
}

void KXFolder::willTurnIntoFault()
{
    KDManagedObject::willTurnIntoFault();
    stopSelfObservation();
    // The cached list holds references to the versions, so dropping it also releases them. The
    // next versions() call builds the set again.
    mTree->hasCachedVersions = false;
    mTree->cachedVersions.clear();
    mTree->cachedMembers.clear();
    mTree->membersBuilt = false;
}

KDManagedObjectCache* KXFolder::cache() const
{
    return mTree->cache.get();
}

bool KXFolder::isObservingSelf() const
{
    std::lock_guard lock(mTree->observationLock);
    return mTree->observingSelf;
}

bool KXFolder::isIgnoringKVO() const
{
    return mTree->ignoringKVO;
}

bool KXFolder::hasCachedVersions() const
{
    return mTree->hasCachedVersions;
}

// Joins the versions of the folder's own bin or smart folder record with those of its children, by
// recursion. Each child keeps its own cached set, so after a change only the folders between the
// change and the root are built again; untouched branches answer from their cache.
QList<KXVersionRef> KXFolder::versions() const
{
    if (mTree->hasCachedVersions)
        return mTree->cachedVersions;
    // A version lies in one bin and a folder under one parent, so the sets of the bin record and
    // of the children never share a member: they are joined without a membership test.
    QList<KXVersionRef> result;
    // Held by its base type because it is one of two record classes; the casts below find out
    // which. Other folder types leave it null and contribute only their children.
    KPManagedObjectRef record;
    if (isMediaBinFolder() || isCameraRollFolder())
        record = mediaBinInfo();
    else if (isSmartFolder())
        record = smartFolderInfo();
    if (record) {
        // Asked before the versions are read, since reading them loads the record and it would no
        // longer be a fault afterwards.
        const bool wasFault = record->isFault();
        if (wasFault)
            mTree->ignoringKVO = true;
        QList<KXVersionRef> own;
        if (auto bin = std::dynamic_pointer_cast<KXMediaBinInfo>(record)) {
            own = bin->versions();
        } else if (auto smart = std::dynamic_pointer_cast<KXSmartFolderInfo>(record)) {
            // The filter's answer may name a version twice.
            QSet<const KXVersion*> seen;
            // Keeps the first mention of each version, so the filter's order survives.
            for (const KXVersionRef& version : smart->versions())
                if (version && !seen.contains(version.get())) {
                    seen.insert(version.get());
                    own.append(version);
                }
        }
        if (wasFault)
            mTree->ignoringKVO = false;
        // Video versions belong to clips (the version insert makes them only for clips), so
        // only plain versions need their owner read for the companion rule.
        auto leftOut = [](const KXVersionRef& version) {
            return !version || (!dynamic_cast<const KXVideoVersion*>(version.get()) &&
                                KXAttributesExtension::isSidecarCompanion(version->owner().get()));
        };
        // Only a list that loses members is copied.
        if (std::any_of(own.cbegin(), own.cend(), leftOut))
            own.removeIf(leftOut);
        result = std::move(own);
    }
    QList<QList<KXVersionRef>> parts;
    qsizetype total = result.size();
    // A smart folder below is skipped: its filter may name versions that a bin below already
    // supplies, which would break the rule that the joined sets share no member. Asked directly, a
    // smart folder still gives its own versions.
    for (const KXFolderRef& child : children()) {
        if (child->isSmartFolder())
            continue;
        QList<KXVersionRef> below = child->versions();
        if (below.isEmpty())
            continue;
        // The lists are gathered first and joined later, so that memory is reserved once: 3 own
        // versions and children with 5 and 4 reserve room for 12.
        total += below.size();
        parts.append(std::move(below));
    }
    // With a single contributing child, its list is taken over as it is. QList shares its data
    // until one side changes it, so a chain of nested folders does not copy the same versions at
    // each level.
    if (result.isEmpty() && parts.size() == 1) {
        result = parts.first();
    } else if (!parts.isEmpty()) {
        result.reserve(total);
        for (const QList<KXVersionRef>& part : parts)
            result.append(part);
    }
    // The method is const but may store here, since the state is reached through a pointer. The
    // member set belongs to the former list and is dropped until an update needs it.
    mTree->cachedVersions = result;
    mTree->cachedMembers.clear();
    mTree->membersBuilt = false;
    mTree->hasCachedVersions = true;
    return result;
}

void KXFolder::ensureCachedMembers() const
{
    if (mTree->membersBuilt)
        return;
    // Hashes the addresses so that updates can test membership without scanning the list. The bare
    // pointers stay valid because cachedVersions holds references to the same objects.
    mTree->cachedMembers.clear();
    mTree->cachedMembers.reserve(mTree->cachedVersions.size());
    for (const KXVersionRef& version : mTree->cachedVersions)
        mTree->cachedMembers.insert(version.get());
    mTree->membersBuilt = true;
}

void KXFolder::invalidateCachedVersions()
{
    // Announced before the set is dropped, so an observer that reads the folder at this point can
    // still get the old set.
    willChangeValueForKey(kFolderTreeVersionsKey);
    mTree->hasCachedVersions = false;
    mTree->cachedVersions.clear();
    mTree->cachedMembers.clear();
    mTree->membersBuilt = false;
    didChangeValueForKey(kFolderTreeVersionsKey);
    // Goes up only after this folder's set is gone: a parent rebuilt earlier would take the
    // outdated set from its child again.
    if (const KXFolderRef up = parent())
        up->invalidateCachedVersions();
}

void KXFolder::addObjectsToCachedVersions(const QList<KXVersionRef>& versions)
{
    // Without a cached set the member set is empty, so every incoming version that is not null
    // counts as new below.
    if (mTree->hasCachedVersions)
        ensureCachedMembers();
    // Takes out nulls, versions already cached and repeats within the call. With A and B cached,
    // the input B, C, C, null leaves only C.
    QList<KXVersionRef> added;
    for (const KXVersionRef& version : versions)
        if (version && !mTree->cachedMembers.contains(version.get()) &&
            std::none_of(added.begin(), added.end(), [&](const KXVersionRef& v) { return v == version; }))
            added.append(version);
    if (!added.isEmpty()) {
        const QVariantList values = kxFolderTreeValues(added);
        // The announcement names just the added versions, so observers can extend their sets
        // instead of reading the whole folder again.
        willChangeValueForKey(kFolderTreeVersionsKey, KPKeyValueSetMutation::Union, values);
        if (mTree->hasCachedVersions) {
            for (const KXVersionRef& version : added) {
                // List and member set are extended together; otherwise the next update would test
                // against an outdated membership.
                mTree->cachedMembers.insert(version.get());
                mTree->cachedVersions.append(version);
            }
        }
        didChangeValueForKey(kFolderTreeVersionsKey, KPKeyValueSetMutation::Union, values);
    }
    // Passes on the full input, not the filtered list: a version already known here may still be
    // absent from an ancestor's set.
    if (const KXFolderRef up = parent())
        up->addObjectsToCachedVersions(versions);
}

void KXFolder::removeObjectsFromCachedVersions(const QList<KXVersionRef>& versions)
{
    QList<KXVersionRef> removed;
    if (mTree->hasCachedVersions)
        ensureCachedMembers();
    // Only versions that are in the cached set are taken, so the announcement below does not name
    // strangers. With A, B and C cached, removing B and X announces B alone.
    if (mTree->hasCachedVersions)
        for (const KXVersionRef& version : versions)
            if (version && mTree->cachedMembers.contains(version.get()))
                removed.append(version);
    if (!removed.isEmpty()) {
        const QVariantList values = kxFolderTreeValues(removed);
        willChangeValueForKey(kFolderTreeVersionsKey, KPKeyValueSetMutation::Minus, values);
        // The versions leave the member set first; one pass over the list then keeps what is still
        // a member. This avoids one search through the list for each removed version, and the
        // order of the rest stays.
        for (const KXVersionRef& version : removed)
            mTree->cachedMembers.remove(version.get());
        mTree->cachedVersions.removeIf([&](const KXVersionRef& v) { return !mTree->cachedMembers.contains(v.get()); });
        didChangeValueForKey(kFolderTreeVersionsKey, KPKeyValueSetMutation::Minus, values);
    }
    // The ancestors get the full input here too, because each checks it against its own set.
    if (const KXFolderRef up = parent())
        up->removeObjectsFromCachedVersions(versions);
}

// Turns one version into the object it contributes to a derived set; an empty value means that it
// contributes nothing. Several versions of one owner yield the same owner each time, so duplicates
// are not removed here.
QVariant KXFolder::cacheObjectForKey(const QString& cacheKey, const QVariant& affectingObject)
{
    // Read in place: a rebuild asks this of every version below the folder.
    const KPObject* object = affectingObject.metaType() == QMetaType::fromType<KPObjectRef>()
                                 ? static_cast<const KPObjectRef*>(affectingObject.constData())->get()
                                 : nullptr;
    const auto* version = dynamic_cast<const KXVersion*>(object);
    if (!version)
        return {};
    // A version without an owner contributes to none of the sets, not even to the video versions.
    KXResourceOwnerRef owner = version->owner();
    if (!owner)
        return {};
    // Moves the owner out, so it may be called once at most, and tests on the owner have to come
    // before it, as in the conditions below.
    const auto ownerValue = [&owner] { return QVariant::fromValue(KPObjectRef(std::move(owner))); };
    if (cacheKey == kFolderTreeOwnersKey)
        return ownerValue();
    if (cacheKey == kFolderTreeVideoClipsKey)
        return dynamic_cast<const KXVideoClip*>(owner.get()) ? ownerValue() : QVariant();
    if (cacheKey == kFolderTreeSidecarsKey)
        return dynamic_cast<const KXSidecar*>(owner.get()) ? ownerValue() : QVariant();
    if (cacheKey == kFolderTreeResidualsKey)
        return dynamic_cast<const KXResidual*>(owner.get()) ? ownerValue() : QVariant();
    // The one key answered with the version itself; the others are answered with its owner.
    if (cacheKey == kFolderTreeVideoVersionsKey)
        return dynamic_cast<const KXVideoVersion*>(version) ? affectingObject : QVariant();
    return {};
}

// The same sets as cacheObjectForKey over versions() gives, read without a value per version and
// with the owner relationship looked up once per entity.
bool KXFolder::buildCacheForKey(const QString& cacheKey, QVariantList& set)
{
    // The key is translated once, so the loop below compares no strings. An unknown key is refused
    // before versions() is called.
    enum class Pick { Owners, VideoClips, Sidecars, Residuals, VideoVersions };
    Pick pick;
    if (cacheKey == kFolderTreeOwnersKey)
        pick = Pick::Owners;
    else if (cacheKey == kFolderTreeVideoClipsKey)
        pick = Pick::VideoClips;
    else if (cacheKey == kFolderTreeSidecarsKey)
        pick = Pick::Sidecars;
    else if (cacheKey == kFolderTreeResidualsKey)
        pick = Pick::Residuals;
    else if (cacheKey == kFolderTreeVideoVersionsKey)
        pick = Pick::VideoVersions;
    else
        return false;
    static const QString kxFolderTreeOwnerKey = QStringLiteral("owner");
    const QList<KXVersionRef> all = versions();
    // The versions' rows in one read, not one read per version as each owner is asked for.
    if (KPManagedObjectContext* context = managedObjectContext()) {
        QList<KPManagedObjectRef> faults;
        for (const KXVersionRef& version : all)
            if (version && version->isFault())
                faults.append(version);
        if (!faults.isEmpty())
            context->prefetchObjects(faults);
    }
    // Two versions of one clip give the clip once. Plain addresses suffice, since the picked
    // objects are held by the output set or by the list being walked.
    QSet<const void*> seen;
    const KPEntityDescription* entity = nullptr;
    const KPRelationshipDescription* ownerRelationship = nullptr;
    for (const KXVersionRef& version : all) {
        if (!version)
            continue;
        // The relationship is looked up again only when the entity differs from the previous
        // version's: entities in the order A, A, B, A cause three lookups.
        if (version->entity() != entity || !entity) {
            entity = version->entity();
            ownerRelationship = entity ? entity->relationshipNamed(kxFolderTreeOwnerKey) : nullptr;
        }
        // Where the entity or its relationship cannot be found, the ordinary accessor supplies the
        // owner.
        const KPManagedObjectRef target =
            ownerRelationship ? version->toOneTarget(ownerRelationship) : KPManagedObjectRef(version->owner());
        // Tested before the choice is made, so a video version without an owner is left out here
        // just as in cacheObjectForKey.
        const auto* owner = dynamic_cast<const KXResourceOwner*>(target.get());
        if (!owner)
            continue;
        // Stays null when the owner or version is not of the wanted class, which leaves it out
        // below.
        const KPObject* picked = nullptr;
        switch (pick) {
        case Pick::Owners:
            picked = target.get();
            break;
        case Pick::VideoClips:
            picked = dynamic_cast<const KXVideoClip*>(owner) ? target.get() : nullptr;
            break;
        case Pick::Sidecars:
            picked = dynamic_cast<const KXSidecar*>(owner) ? target.get() : nullptr;
            break;
        case Pick::Residuals:
            picked = dynamic_cast<const KXResidual*>(owner) ? target.get() : nullptr;
            break;
        case Pick::VideoVersions:
            picked = dynamic_cast<const KXVideoVersion*>(version.get()) ? version.get() : nullptr;
            break;
        }
        if (!picked || seen.contains(picked))
            continue;
        seen.insert(picked);
        set.append(pick == Pick::VideoVersions ? kpObjectValue(version) : QVariant::fromValue(KPObjectRef(target)));
    }
    return true;
}

QVariant KXFolder::valueForKey(const QString& key) const
{
    if (key == kFolderTreeVersionsKey)
        return kxFolderTreeValues(versions());
    if (key == kFolderTreeVideoVersionsKey || key == kFolderTreeOwnersKey || key == kFolderTreeVideoClipsKey ||
        key == kFolderTreeSidecarsKey || key == kFolderTreeResidualsKey) {
        // There is no cache before initialize or after a fault; the reader then gets an empty
        // list, not an invalid value.
        if (!mTree->cache)
            return QVariantList();
        return mTree->cache->cacheForKey(key);
    }
    if (key == QLatin1String("isLeaf"))
        return isLeaf();
    return KDManagedObject::valueForKey(key);
}

QStringList KXFolder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // isLeaf is computed from the type alone, so observers of it need to hear only of folderType.
    if (key == QLatin1String("isLeaf"))
        return {QStringLiteral("folderType")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

// Like the four accessors after it, reads through valueForKey and so through the object cache,
// then turns the values into typed references.
QList<KXVideoVersionRef> KXFolder::videoVersions() const
{
    return kxFolderTreeCast<KXVideoVersion>(valueForKey(kFolderTreeVideoVersionsKey).toList());
}

QList<KXResourceOwnerRef> KXFolder::owners() const
{
    return kxFolderTreeCast<KXResourceOwner>(valueForKey(kFolderTreeOwnersKey).toList());
}

QList<KXVideoClipRef> KXFolder::videoClips() const
{
    return kxFolderTreeCast<KXVideoClip>(valueForKey(kFolderTreeVideoClipsKey).toList());
}

QList<KXSidecarRef> KXFolder::sidecars() const
{
    return kxFolderTreeCast<KXSidecar>(valueForKey(kFolderTreeSidecarsKey).toList());
}

QList<KXResidualRef> KXFolder::residuals() const
{
    return kxFolderTreeCast<KXResidual>(valueForKey(kFolderTreeResidualsKey).toList());
}

QList<KXFolderRef> KXFolder::subFoldersOfFolderType(qint64 type) const
{
    // A matching child is searched as well, so bins inside bins are found: bin A holding A1,
    // followed by bin B, gives A, A1, B.
    QList<KXFolderRef> out;
    for (const KXFolderRef& child : children()) {
        if (child->isOfType(type))
            out.append(child);
        out.append(child->subFoldersOfFolderType(type));
    }
    return out;
}

KXFolderRef KXFolder::superFolderOfFolderType(qint64 type) const
{
    // Starts at the parent and ends when a folder has none, so a folder outside any match gives a
    // null reference.
    for (KXFolderRef up = parent(); up; up = up->parent())
        if (up->isOfType(type))
            return up;
    return {};
}

QList<KXFolderRef> KXFolder::mediaBinChildren() const
{
    return subFoldersOfFolderType(KXFolderTypeMediaBin);
}

KXFolderRef KXFolder::cameraRollFolder() const
{
    const QList<KXFolderRef> found = subFoldersOfFolderType(KXFolderTypeCameraRollRoot);
    return found.isEmpty() ? KXFolderRef() : found.first();
}

QList<KXFolderRef> KXFolder::smartFolders() const
{
    return subFoldersOfFolderType(KXFolderTypeSmartFolder);
}

KXFolderRef KXFolder::projectFolder() const
{
    // In a const method shared_from_this yields a pointer to const; the casts give back the
    // ordinary folder reference without making a second owner.
    if (isProjectFolder())
        return std::const_pointer_cast<KXFolder>(std::static_pointer_cast<const KXFolder>(shared_from_this()));
    return superFolderOfFolderType(KXFolderTypeProject);
}

QList<KXVolumeRef> KXFolder::volumes() const
{
    QList<KXVolumeRef> out;
    // Many resources may lie on one volume; each volume is kept once, at its first appearance, and
    // resources without a volume are passed over.
    QSet<const KXVolume*> seen;
    for (const KXResourceOwnerRef& owner : owners())
        for (const KXVideoResourceRef& resource : owner->videoResources())
            if (KXVolumeRef volume = resource->volume(); volume && !seen.contains(volume.get())) {
                seen.insert(volume.get());
                out.append(volume);
            }
    return out;
}

int KXFolder::numberOfFolders(const QList<KXFolderRef>& folders) const
{
    int count = 0;
    for (const KXFolderRef& folder : folders) {
        // A simple folder that holds another simple folder and a camera roll counts 1 + 1 + 1 = 3.
        // Camera rolls are counted but not entered, and other types add nothing.
        if (folder->isSimpleFolder())
            count += 1 + numberOfFolders(folder->children());
        else if (folder->isCameraRollFolder())
            count += 1;
    }
    return count;
}

int KXFolder::numberOfBins(const QList<KXFolderRef>& folders) const
{
    int count = 0;
    for (const KXFolderRef& folder : folders) {
        // One bin beside a simple folder with two bins gives 3. Bins are not searched for further
        // bins, and types other than simple folders are not entered.
        if (folder->isMediaBinFolder())
            count += 1;
        else if (folder->isSimpleFolder())
            count += numberOfBins(folder->children());
    }
    return count;
}

QString KXFolder::folderTypeDescription() const
{
    if (isProjectFolder())
        return QStringLiteral("Project");
    if (isMediaBinFolder())
        return QStringLiteral("Bin");
    return QStringLiteral("Folder");
}

KXFolderRef KXFolder::nearestSibling() const
{
    const KXFolderRef up = parent();
    if (!up)
        return {};
    QList<KXFolderRef> siblings = up->children();
    // With at least two siblings, the last one has an index of 1 or more, so the step back at the
    // end stays within the list.
    if (siblings.size() < 2)
        return {};
    // Unset sort indexes count as 0, and the stable sort leaves equal ones in the order the parent
    // gave them.
    std::stable_sort(siblings.begin(), siblings.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const KXFolderRef& f) { return f.get() == this; });
    if (it == siblings.end())
        return {};
    const qsizetype index = it - siblings.begin();
    // Among A, B and C, leaving B selects C, and leaving C, which has no successor, selects B.
    return index + 1 < siblings.size() ? siblings[index + 1] : siblings[index - 1];
}

QString KXFolder::aggregatedProductionInfoForKey(const QString& key) const
{
    QList<KXVideoClipRef> clips = videoClips();
    // Fixes the order in which values are first met; clips with equal dates keep their order from
    // videoClips().
    std::stable_sort(clips.begin(), clips.end(), [](const KXVideoClipRef& a, const KXVideoClipRef& b) {
        return a->creationDate() < b->creationDate();
    });
    QStringList values;
    for (const KXVideoClipRef& clip : clips) {
        const KXProductionInfoRef info = clip->productionInfo();
        if (!info)
            continue;
        // The key is read by name, so one method serves all production fields. Clip values "A",
        // "", "B", "A" give "A, B".
        const QString value = info->valueForKey(key).toString();
        if (!value.isEmpty() && !values.contains(value))
            values.append(value);
    }
    return values.join(QStringLiteral(", "));
}

QString KXFolder::folderImageName() const
{
    // Types without a case, such as the projects root and grade bins, and an unset type get a null
    // string instead of an icon name.
    switch (folderType().value_or(0)) {
    case KXFolderTypeVolumesRoot:
        return kLibraryIconGlobalVolumes;
    case KXFolderTypeProject:
        return kLibraryIconProject;
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeImportedClipListsRoot:
        return kLibraryIconFolder;
    case KXFolderTypeMediaBin:
        return kLibraryIconMediaBin;
    case KXFolderTypeVolumes:
        return kLibraryIconVolumes;
    case KXFolderTypeJobs:
        return kLibraryIconJobs;
    case KXFolderTypeCameraRoll:
        return kLibraryIconCameraRoll;
    case KXFolderTypeCameraRollRoot:
        return kLibraryIconCameraRollFolder;
    case KXFolderTypeSmartFolder:
        return kLibraryIconSmartFolder;
    default:
        return {};
    }
}

QString KXProductionInfo::posterFilename() const
{
    // The uid is the whole file name; no extension is added.
    return uid();
}

QString KXProductionInfo::logoPath() const
{
    // Only joins the folder and the name; whether such a file exists is not checked here.
    return QDir(KUPathUtility::logosFolder()).filePath(posterFilename());
}
