/*
 * Turns one version shown in the grid into the flat set of properties that the delegate paints,
 * and keeps that set current. The first request for the view fills it; after that, a change on an
 * observed key path or of the current version goes through refreshView to updateView, which
 * rereads the values and then calls the refresh handler. Posters come from one process-wide cache,
 * which marks a picture stale when it changes and makes it again at the next request. An item must
 * already be owned by a shared_ptr when it registers, because the will-save callback holds a weak
 * reference to it.
 */
#include "app/browser/KXBrowserCollectionViewItem.h"

#include "app/browser/KXVersionStacksController.h"
#include "app/shell/KXAppLog.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPColorConversion.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/values/KUNestedBool.h"

#include <unordered_map>

KP_REGISTER_ABSTRACT_CLASS(KXBrowserCollectionViewItem, KPObject);

namespace {
const QString kItemObserverName = QStringLiteral("itemObserver");
const QString kItemRepresentedObjectKey = QStringLiteral("representedObject");
const QString kItemSelectedKey = QStringLiteral("selected");

// Posters as pixmaps, by version: making a poster renders it, so each is made once and made
// again only after its version announces a new one.
class KXBrowserItemPosterCache
{
public:
    static KXBrowserItemPosterCache& shared()
    {
        // Allocated once and never deleted, so the pixmaps are not torn down during static
        // destruction, when the application object is already gone.
        static KXBrowserItemPosterCache* cache = new KXBrowserItemPosterCache;
        return *cache;
    }

    QPixmap posterForVersion(const KXVersionRef& version)
    {
        // Entries are found by address, and a new version can be allocated where a dead one was.
        // The weak pointer tells them apart: it has expired for the old version, so its picture is
        // not handed to the new one.
        auto found = mEntries.find(version.get());
        if (found != mEntries.end() && !found->second.stale && !found->second.version.expired())
            return found->second.pixmap;
        // Checked before adding, so the total can pass the limit by one poster. With posters of
        // 320 x 180 at 4 bytes a pixel (230,400 bytes), the 292nd takes mBytes over 64 MiB and the
        // next miss empties the whole map, observations included.
        if (mBytes > kByteLimit || mEntries.size() >= kEntryLimit) {
            mEntries.clear();
            mBytes = 0;
        }
        // Fetched before the map is touched, so an exception here leaves no half-filled entry
        // behind.
        const KXPoster poster = KXVersionPoster::poster(version);
        Entry& entry = mEntries[version.get()];
        entry.version = version;
        if (poster.isPlaceholder()) {
            // Every version without a poster shares one picture (and one scaled copy).
            if (mPlaceholder.isNull())
                mPlaceholder = QPixmap::fromImage(poster.image());
            entry.pixmap = mPlaceholder;
        } else {
            const QImage image = poster.image();
            // A null image stays a null pixmap, for which drawItem later puts in the
            // unknown-poster picture.
            entry.pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
            mBytes += size_t(image.sizeInBytes());
        }
        entry.stale = false;
        const KXVersion* key = version.get();
        // The callback keeps the address as a key and looks the entry up again, because the map
        // may have been emptied since; the address is not dereferenced. It just sets the flag, so
        // a burst of changes costs one new poster at the next request. For an entry being made
        // again, the assignment replaces the earlier observation.
        entry.observation = kpObserve(version.get(), QStringLiteral("poster"), 0, [this, key](auto&&...) {
            const auto changed = mEntries.find(key);
            if (changed != mEntries.end())
                changed->second.stale = true;
        });
        return entry.pixmap;
    }

private:
    // Posters of their own, in bytes; the shared placeholder counts once.
    static constexpr size_t kByteLimit = size_t(64) << 20;
    // Needed beside the byte limit because entries that show the shared placeholder add nothing to
    // mBytes.
    static constexpr size_t kEntryLimit = 20000;
    struct Entry
    {
        // Weak, so that a cached picture does not keep its version alive.
        std::weak_ptr<KXVersion> version;
        QPixmap pixmap;
        bool stale = false;
        KPKeyValueObservation observation;
    };
    std::unordered_map<const KXVersion*, Entry> mEntries;
    QPixmap mPlaceholder;
    size_t mBytes = 0;
};
// Whether two fillings of a view show the same (the drawing pass's own results left out).
bool kxShowsTheSame(const KXBrowserItemPrototypeProperties& a, const KXBrowserItemPrototypeProperties& b)
{
    // Images are compared by cache key, not by pixels: a poster that was made again counts as a
    // change even if it looks identical.
    return a.stackStyle == b.stackStyle && a.image.cacheKey() == b.image.cacheKey() && a.caption == b.caption &&
           a.name == b.name && a.selected == b.selected && a.active == b.active && a.flagged == b.flagged &&
           a.isOriginal == b.isOriginal && a.isGraded == b.isGraded && a.duration == b.duration && a.fps == b.fps &&
           a.objectID == b.objectID && a.numberOfResources == b.numberOfResources &&
           a.numberOfPlayableResources == b.numberOfPlayableResources &&
           a.numberOfMissingResources == b.numberOfMissingResources && a.rating == b.rating && a.labelColor == b.labelColor &&
           a.numberOfStackItems == b.numberOfStackItems && a.isVideoVersion == b.isVideoVersion;
}
} // namespace

std::shared_ptr<KXBrowserCollectionViewItem>
KXBrowserCollectionViewItem::create(const KXVersionCollectionViewRepresentationRef& representation,
                                    std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks,
                                    bool observe)
{
    // Registration happens here and not in the constructor because weak_from_this() gives an empty
    // pointer until a shared_ptr owns the item. The represented object is stored directly, without
    // change notifications, as nothing can be observing the item yet.
    auto item = std::make_shared<KXBrowserCollectionViewItem>(Tag{}, std::move(selection), stacks);
    item->mRepresentedObject = representation;
    if (observe)
        item->registerObservations();
    return item;
}

KXBrowserCollectionViewItem::KXBrowserCollectionViewItem(Tag, std::shared_ptr<KXSelectionController> selection,
                                                         KXVersionStacksController* stacks)
    : mSelection(std::move(selection)), mStacks(stacks)
{
}

// A token of 0 means that no will-save observer was added, which is the case for an item that
// never registered or whose selection had no main context.
KXBrowserCollectionViewItem::~KXBrowserCollectionViewItem()
{
    if (mWillSaveToken)
        KPNotificationCenter::defaultCenter().removeObserver(mWillSaveToken);
    stopObservingTransactions();
}

// A second call does nothing, so the destructor can follow an earlier explicit stop. mRegistered
// stays true, which means startObserving does not register a stopped item again.
void KXBrowserCollectionViewItem::stopObservingTransactions()
{
    if (!mObserving)
        return;
    mObserving = false;
    KUTransactionObservableMediation::removeTransactionObserver(this, this, kItemObserverName);
}

const QStringList& KXBrowserCollectionViewItem::observedKeyPaths()
{
    // The paths begin at the item's own keys, representedObject or selected, so valueForKey has to
    // answer both.
    static const QStringList paths{
        QStringLiteral("representedObject.version.poster"),
        QStringLiteral("representedObject.version.caption"),
        QStringLiteral("representedObject.version.owner.name"),
        QStringLiteral("representedObject.version.owner.flag"),
        QStringLiteral("representedObject.version.owner.rating"),
        QStringLiteral("representedObject.version.isOriginal"),
        QStringLiteral("representedObject.version.videoClip.duration"),
        QStringLiteral("representedObject.version.videoClip.fps"),
        QStringLiteral("representedObject.stackStyle"),
        QStringLiteral("representedObject.version.objectID"),
        QStringLiteral("selected"),
        QStringLiteral("representedObject.version.owner.resources.@count"),
        QStringLiteral("representedObject.version.owner.numberOfMissingResources"),
        QStringLiteral("representedObject.version.videoClip.numberOfPlayableResources"),
        QStringLiteral("representedObject.version.owner.labelColor"),
        QStringLiteral("representedObject.version.isGraded"),
    };
    return paths;
}

// The set is built once and shared, since the paths are the same for all items.
QSet<QString> KXBrowserCollectionViewItem::transactionObservableKeyPaths() const
{
    static const QSet<QString> paths(observedKeyPaths().cbegin(), observedKeyPaths().cend());
    return paths;
}

// Registers first and refills afterwards, so that no change can slip in between the two. A view
// that was never filled needs no refill, because view() will read the current values anyway.
void KXBrowserCollectionViewItem::startObserving()
{
    if (mRegistered)
        return;
    registerObservations();
    if (!mViewIsInitialized || (mStacks && mStacks->dontUpdateVersionSelectionDrawing()->boolValue()))
        return;
    // Copied before updateView overwrites mView in place; otherwise there would be nothing to
    // compare the new values with.
    const KXBrowserItemPrototypeProperties shown = mView;
    updateView();
    if (!kxShowsTheSame(shown, mView) && mRefresh)
        mRefresh();
}

void KXBrowserCollectionViewItem::registerObservations()
{
    mRegistered = true;
    KUTransactionObservableMediation::addTransactionObserver(this, this, kItemObserverName, transactionObservableKeyPaths(),
                                                             kNotificationInterval);
    mObserving = true;
    if (KDManagedObjectContext* context = mSelection->mainContext()) {
        // Weak, so the notification center neither keeps the item alive nor calls into one that
        // has gone.
        std::weak_ptr<KPObject> weak = weak_from_this();
        mWillSaveToken = KPNotificationCenter::defaultCenter().addObserver(
            KPManagedObjectContextWillSaveNotification, context, [weak](const KPNotification&) {
                if (auto self = std::static_pointer_cast<KXBrowserCollectionViewItem>(weak.lock()))
                    self->managedObjectContextWillSave();
            });
    }
    // None of the observed key paths covers the current version, yet the active frame depends on
    // it: when it moves from one item to another, both have to be drawn again.
    mCurrentVersionObservation = kpObserve(
        mSelection.get(), KXSelectionControllerCurrentVersion, 0, [this](const QString& keyPath, KPObject* object, auto&&) {
            if (object == mSelection.get() && keyPath == KXSelectionControllerCurrentVersion)
                refreshView();
        });
}

// Setting the same object again sends no notifications. mViewIsInitialized is left as it is, so a
// view filled for the former object is overwritten by the next refill, and with a null object it
// keeps its last values.
void KXBrowserCollectionViewItem::setRepresentedObject(const KXVersionCollectionViewRepresentationRef& representation)
{
    if (representation == mRepresentedObject)
        return;
    willChangeValueForKey(kItemRepresentedObjectKey);
    mRepresentedObject = representation;
    didChangeValueForKey(kItemRepresentedObjectKey);
}

// This flag does not reach the drawing itself: updateViewWithVersion asks the selection controller
// whether the version is selected. The notification is what matters, as "selected" is an observed
// path and so leads to a refill.
void KXBrowserCollectionViewItem::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    willChangeValueForKey(kItemSelectedKey);
    mSelected = selected;
    didChangeValueForKey(kItemSelectedKey);
}

// Without a represented object the result is an invalid QVariant, not a variant that holds a null
// pointer.
QVariant KXBrowserCollectionViewItem::valueForKey(const QString& key) const
{
    if (key == kItemRepresentedObjectKey)
        return mRepresentedObject ? kpObjectValue(mRepresentedObject) : QVariant();
    if (key == kItemSelectedKey)
        return mSelected;
    return KPObject::valueForKey(key);
}

// The setters announce these two keys by hand, so automatic notification is turned off for them;
// with both, a change would be announced twice.
bool KXBrowserCollectionViewItem::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return key != kItemRepresentedObjectKey && key != kItemSelectedKey && KPObject::automaticallyNotifiesObserversForKey(key);
}

KXBrowserItemPrototypeProperties& KXBrowserCollectionViewItem::view()
{
    if (!mRepresentedObject || mViewIsInitialized)
        return mView;
    // The flag is set last, so an exception is logged and leaves the view unfilled, and the next
    // call tries again. The caller gets mView either way, possibly with just some of its
    // properties set.
    try {
        updateView();
        const auto stack = mRepresentedObject->stack();
        mView.numberOfStackItems = stack ? qint32(stack->countOfVersions()) : 0;
        mViewIsInitialized = true;
    } catch (const KPException& exception) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule, kpFormat("ERROR: try bind prototypeView %@", exception.reason()));
    }
    return mView;
}

void KXBrowserCollectionViewItem::updateView()
{
    if (!mRepresentedObject)
        return;
    // A version that is deleted or has lost its context is not read at all, and mView keeps what
    // it last showed.
    const KXVersionRef version = mRepresentedObject->version();
    if (!version || !version->managedObjectContext() || version->isDeleted())
        return;
    mView.stackStyle = mRepresentedObject->stackStyle();
    updateViewWithVersion(mView, version);
}

// Writes into the view it is given, so it can fill properties other than the item's own. The
// version must not be null. A version without an owner gets an empty name, no flag or label, and
// zero for the rating and the counts.
void KXBrowserCollectionViewItem::updateViewWithVersion(KXBrowserItemPrototypeProperties& view, const KXVersionRef& version) const
{
    view.isVideoVersion = false;
    view.image = KXBrowserItemPosterCache::shared().posterForVersion(version);
    const KXResourceOwnerRef owner = version->owner();
    view.name = owner ? owner->name() : QString();
    view.flagged = owner && owner->valueForKey(QStringLiteral("flag")).toBool();
    view.rating = owner ? owner->valueForKey(QStringLiteral("rating")).toInt() : 0;
    view.isOriginal = version->isOriginal();
    const auto label = owner ? owner->labelColor() : std::nullopt;
    view.labelColor = label ? std::optional<QColor>(kpQColor(*label)) : std::nullopt;
    view.objectID = version->objectID();
    const auto selected = mSelection->selectedVersions();
    view.selected = selected && selected->contains(version);
    view.numberOfResources = owner ? qint32(owner->resources().size()) : 0;
    view.numberOfMissingResources = owner ? qint32(owner->numberOfMissingResources()) : 0;
    view.numberOfPlayableResources = owner ? qint32(owner->numberOfPlayableResources()) : 0;
    const KXVersionRef current = mSelection->currentVersion();
    // Compared by object ID, so a different instance of the same record still counts as the
    // current version.
    view.active = current && view.objectID == current->objectID();
    if (const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version)) {
        view.isVideoVersion = true;
        view.caption = video->caption();
        const KXVideoClipRef clip = video->videoClip();
        // A missing clip or duration becomes 0, which drawItem takes as "draw no duration".
        view.duration = clip ? qint32(clip->duration().value_or(0)) : 0;
        view.fps = clip ? float(clip->fps().value_or(0)) : 0.0f;
        view.isGraded = video->isGraded();
    }
}

// Unlike startObserving, this calls the handler without checking whether anything changed.
void KXBrowserCollectionViewItem::refreshView()
{
    if (!mViewIsInitialized)
        return;
    if (mStacks && mStacks->dontUpdateVersionSelectionDrawing()->boolValue())
        return;
    updateView();
    if (mRefresh)
        mRefresh();
}

// The changed key paths are ignored, because a refill reads everything again.
void KXBrowserCollectionViewItem::observeTransactionWithName(const QString& name, KPObject*, const QSet<QString>&)
{
    if (name == kItemObserverName)
        refreshView();
}

// Lets go of a version that the save is about to remove, or that has already left its context, so
// the item does not hold on to it afterwards.
void KXBrowserCollectionViewItem::managedObjectContextWillSave()
{
    const KXVersionRef version = mRepresentedObject ? mRepresentedObject->version() : nullptr;
    if (version && (version->isDeleted() || !version->managedObjectContext()))
        setRepresentedObject(nullptr);
}

void KXBrowserCollectionViewItem::stackIconPressed()
{
    // Folding replaces the grid's content, which lets go of this item during the call.
    const auto keep = shared_from_this();
    // Copied because the action may replace or clear mStackIconAction while it runs, which would
    // destroy the function being executed.
    const auto action = mStackIconAction;
    if (action)
        action(*this);
}
