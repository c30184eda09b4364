/*
 * Groups versions into foldable stacks and gives the browser one item per version. A stack keeps
 * mVersions and mAllItems in parallel by index. In on-demand mode it holds at most the first item,
 * in mFirstItem, until makeItemEntries switches it to the full list, so folded stacks stay cheap.
 * Changes to the versions switch modes first and then edit both lists. mVisibleItems caches what
 * the browser shows, styled by position and fold state. Items point back to their stack weakly, so
 * the stack owns the items and not the reverse.
 */
#include "app/browser/KXVersionStacks.h"

#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "platform/core/KPKeyValueCoding.h"

namespace {
const QString kStackVersions = QStringLiteral("versions");
const QString kStackFolded = QStringLiteral("isFolded");

template <typename T> QVariantList kxStackObjectValues(const QList<std::shared_ptr<T>>& objects)
{
    QVariantList values;
    values.reserve(objects.size());
    for (const auto& object : objects)
        values.append(kpObjectValue(object));
    return values;
}
} // namespace

KXVersionCollectionViewRepresentation::KXVersionCollectionViewRepresentation(KXVersionRef version)
    : mVersion(std::move(version))
{
}

KXVersionCollectionViewRepresentation::~KXVersionCollectionViewRepresentation()
{
    mVersion.reset();
    mStack.reset();
}

void KXVersionCollectionViewRepresentation::setStackStyle(qint32 style)
{
    changeValueForKey(QStringLiteral("stackStyle"), [&] { mStackStyle = style; });
}

// Returns null once the stack is gone. The static cast holds because the stack is only ever set
// from a KXVersionsStack.
std::shared_ptr<KXVersionsStack> KXVersionCollectionViewRepresentation::stack() const
{
    return std::static_pointer_cast<KXVersionsStack>(mStack.lock());
}

// Goes through changeValueForKey so that observers of the item hear of the change; newItem writes
// the member directly instead.
void KXVersionCollectionViewRepresentation::setStack(const std::shared_ptr<KXVersionsStack>& stack)
{
    changeValueForKey(QStringLiteral("stack"), [&] { mStack = stack; });
}

void KXVersionCollectionViewRepresentation::setVersion(const KXVersionRef& version)
{
    changeValueForKey(QStringLiteral("version"), [&] { mVersion = version; });
}

QVariant KXVersionCollectionViewRepresentation::valueForKey(const QString& key) const
{
    if (key == QLatin1String("stackStyle"))
        return mStackStyle;
    if (key == QLatin1String("stack"))
        return kpObjectValue(mStack.lock());
    if (key == QLatin1String("version"))
        return kpObjectValue(mVersion);
    return KPObject::valueForKey(key);
}

void KXVersionCollectionViewRepresentation::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("stackStyle"))
        setStackStyle(value.toInt());
    else if (key == QLatin1String("stack"))
        setStack(kpObjectFromValue<KXVersionsStack>(value));
    else if (key == QLatin1String("version"))
        setVersion(kpObjectFromValue<KXVersion>(value));
    else
        KPObject::setValueForKey(value, key);
}

// The row itself stands for the first version, or for a null one when the list is empty. With two
// or more versions the full list is kept, first one included, and child rows are made only when
// asked for.
std::shared_ptr<KXVersionOutlineViewRepresentation>
KXVersionOutlineViewRepresentation::createForStack(const QList<KXVersionRef>& versions)
{
    auto row = std::make_shared<KXVersionOutlineViewRepresentation>(versions.value(0));
    if (versions.size() > 1)
        row->mPendingChildren = versions;
    return row;
}

// Makes the child rows on the first request and keeps them. For versions A, B and C the row stands
// for A, so the loop starts at 1 and makes rows for B and C. Clearing the pending list stops a
// second call from adding them again, so callers keep getting the same row objects.
QList<std::shared_ptr<KXVersionOutlineViewRepresentation>> KXVersionOutlineViewRepresentation::childrenRepresentations() const
{
    if (!mPendingChildren.isEmpty()) {
        mChildren.reserve(mPendingChildren.size() - 1);
        for (qsizetype i = 1; i < mPendingChildren.size(); ++i)
            mChildren.append(std::make_shared<KXVersionOutlineViewRepresentation>(mPendingChildren[i]));
        mPendingChildren.clear();
    }
    return mChildren;
}

void KXVersionOutlineViewRepresentation::setChildrenRepresentations(
    const QList<std::shared_ptr<KXVersionOutlineViewRepresentation>>& children)
{
    changeValueForKey(QStringLiteral("childrenRepresentations"), [&] {
        // Versions still pending are dropped, or the next read would append rows for them to the
        // children given here.
        mPendingChildren.clear();
        mChildren = children;
    });
}

QVariant KXVersionOutlineViewRepresentation::valueForKey(const QString& key) const
{
    if (key == QLatin1String("version"))
        return kpObjectValue(mVersion);
    if (key == QLatin1String("childrenRepresentations"))
        return kxStackObjectValues(childrenRepresentations());
    return KPObject::valueForKey(key);
}

// Makes all items at once. The stack must already be held by a shared pointer at this point,
// because each item takes its weak link through weak_from_this; the same goes for every path that
// makes items.
std::shared_ptr<KXVersionsStack> KXVersionsStack::create(const QList<KXVersionRef>& versions)
{
    auto stack = std::make_shared<KXVersionsStack>();
    stack->mVersions = versions;
    stack->setAllBrowserItemsForVersions(versions);
    return stack;
}

std::shared_ptr<KXVersionsStack> KXVersionsStack::createAppending(QList<KXVersionRef> versions)
{
    auto stack = std::make_shared<KXVersionsStack>();
    stack->appendVersionsWithItemsOnDemand(std::move(versions));
    return stack;
}

// Adds versions without making their items. An empty stack enters on-demand mode. A stack that
// already had versions gets its entries first and then null entries for the new ones: two versions
// plus three gives five entries, and itemAt fills the null ones later.
void KXVersionsStack::appendVersionsWithItemsOnDemand(QList<KXVersionRef> versions)
{
    makeItemEntries();
    if (mVersions.isEmpty())
        mVersions = std::move(versions);
    else
        mVersions.append(versions);
    mItemsOnDemand = mAllItems.isEmpty();
    if (!mItemsOnDemand)
        mAllItems.resize(mVersions.size());
}

void KXVersionsStack::setVersions(const QList<KXVersionRef>& versions)
{
    // A first item made on demand becomes its version's entry first: the items made keep their
    // versions, and a new count still has every item rebuilt, as with all entries made.
    if (mFirstItem)
        makeItemEntries();
    // The item list is not resized here. If the counts now differ, updateVisibleBrowserItems
    // rebuilds all items the next time it runs.
    mVersions = versions;
}

// Leaves on-demand mode: afterwards mAllItems has one entry per version, null where no item was
// made yet. It does nothing if the mode is already off. Being const, it changes only cached state.
void KXVersionsStack::makeItemEntries() const
{
    if (!mItemsOnDemand)
        return;
    mItemsOnDemand = false;
    mAllItems.resize(mVersions.size());
    // The first item is moved and not made anew, so whoever holds or observes it keeps the live
    // one.
    if (!mAllItems.isEmpty())
        mAllItems.first() = std::move(mFirstItem);
    mFirstItem.reset();
}

KXVersionCollectionViewRepresentationRef KXVersionsStack::newItem(const KXVersionRef& version) const
{
    // A new item has no observers to tell of its stack.
    auto item = std::make_shared<KXVersionCollectionViewRepresentation>(version);
    // The cast is needed because weak_from_this on a const object gives a pointer to const, which
    // the item's link cannot take.
    item->mStack = const_cast<KXVersionsStack*>(this)->weak_from_this();
    return item;
}

// Returns the item of a version, making it if needed; index must lie within mVersions. Asking for
// 0 in on-demand mode makes just that one item, while any other index creates all entries first.
// The reference points into the stack's own storage, so copy it before anything that may switch
// modes or change the list.
const KXVersionCollectionViewRepresentationRef& KXVersionsStack::itemAt(qsizetype index) const
{
    if (mItemsOnDemand && index == 0) {
        if (!mFirstItem)
            mFirstItem = newItem(mVersions.at(0));
        return mFirstItem;
    }
    makeItemEntries();
    KXVersionCollectionViewRepresentationRef& item = mAllItems[index];
    if (!item)
        item = newItem(mVersions.at(index));
    return item;
}

QList<KXVersionCollectionViewRepresentationRef> KXVersionsStack::allBrowserItems() const
{
    makeItemEntries();
    // Both sizes bound the loop because setVersions can leave the two lists with different
    // lengths.
    for (qsizetype i = 0; i < mAllItems.size() && i < mVersions.size(); ++i)
        itemAt(i);
    return mAllItems;
}

// These keys are announced by hand in the methods that change them. "folded" is the second name
// under which valueForKey answers the fold state.
bool KXVersionsStack::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return key != kStackVersions && key != kStackFolded && key != QLatin1String("folded") &&
           KPObject::automaticallyNotifiesObserversForKey(key);
}

// The entries are made before the version list changes, since they are sized from it and would
// otherwise already count the new version.
void KXVersionsStack::insertObjectInVersionsAtIndex(const KXVersionRef& version, qsizetype index)
{
    makeItemEntries();
    willChange(KPKeyValueChangeKind::Insertion, {index}, kStackVersions);
    mVersions.insert(index, version);
    // Adds an item only if the lists matched before: three items and now four versions pass the
    // test. Lists already out of step are left for updateVisibleBrowserItems to rebuild.
    if (mAllItems.size() + 1 == mVersions.size())
        mAllItems.insert(index, newItem(version));
    didChange(KPKeyValueChangeKind::Insertion, {index}, kStackVersions);
}

void KXVersionsStack::removeObjectFromVersionsAtIndex(qsizetype index)
{
    makeItemEntries();
    willChange(KPKeyValueChangeKind::Removal, {index}, kStackVersions);
    mVersions.removeAt(index);
    if (index < mAllItems.size())
        mAllItems.removeAt(index);
    didChange(KPKeyValueChangeKind::Removal, {index}, kStackVersions);
}

void KXVersionsStack::replaceObjectInVersionsAtIndex(qsizetype index, const KXVersionRef& version)
{
    makeItemEntries();
    willChange(KPKeyValueChangeKind::Replacement, {index}, kStackVersions);
    mVersions.replace(index, version);
    // The new version gets a new item; the old item keeps its old version for anyone still holding
    // it.
    if (index < mAllItems.size())
        mAllItems.replace(index, newItem(version));
    didChange(KPKeyValueChangeKind::Replacement, {index}, kStackVersions);
}

void KXVersionsStack::setFolded(bool folded)
{
    // A stack with fewer than two versions cannot be folded, so asking for it counts as unfolding.
    const bool value = folded && mVersions.size() > 1;
    if (value == isFolded())
        return;
    // A stack nobody can observe yet (every stack of a rebuild) has nobody to tell.
    const bool announce = hasAnyObservers();
    // The answer is taken once and used for both calls, so they stay paired even if an observer
    // comes or goes in between.
    if (announce)
        willChangeValueForKey(kStackFolded);
    mFolded = value;
    // Visible items not computed yet are computed on request, from the new state.
    if (mVisibleItems)
        updateVisibleBrowserItems();
    if (announce)
        didChangeValueForKey(kStackFolded);
}

// Computes the list on first use and then returns the cached one. No value means the stack has
// nothing to show, and in that case each call tries again.
std::optional<QList<KXVersionCollectionViewRepresentationRef>> KXVersionsStack::visibleBrowserItems()
{
    if (!mVisibleItems)
        updateVisibleBrowserItems();
    return mVisibleItems;
}

// Adds the visible items to the caller's list and returns how many were added. The folded shortcut
// does not fill mVisibleItems, so later calls take it again while the stack stays folded.
qsizetype KXVersionsStack::appendVisibleBrowserItems(QVariantList& values)
{
    // Folded, with items whose count holds: the one item updateVisibleBrowserItems() would show.
    if (!mVisibleItems && isFolded() && (mItemsOnDemand || mAllItems.size() == mVersions.size())) {
        values.append(kpObjectValue(styledFoldedItem()));
        return 1;
    }
    const auto visible = visibleBrowserItems();
    if (!visible)
        return 0;
    for (const auto& item : *visible)
        values.append(kpObjectValue(item));
    return visible->size();
}

void KXVersionsStack::setVisibleBrowserItems(const std::optional<QList<KXVersionCollectionViewRepresentationRef>>& items)
{
    mVisibleItems = items;
}

// Gives the style for a version's place in the stack. Three versions unfolded give first, middle
// and last. Folding changes the answer for the first one only; the others keep their place style.
KXStackStyle KXVersionsStack::representationStyleForVersion(const KXVersionRef& version) const
{
    const qsizetype index = mVersions.indexOf(version);
    const qsizetype count = mVersions.size();
    if (index == 0) {
        if (count < 2)
            return KXStackStyleSingle;
        return isFolded() ? KXStackStyleFolded : KXStackStyleFirst;
    }
    // The test for index >= 0 matters for an empty stack: an unknown version has index -1 and
    // count - 1 is also -1, so without it the version would pass as the last one instead of being
    // logged.
    if (index >= 0 && index == count - 1)
        return KXStackStyleLast;
    if (index < 0) {
        KU_LOG_ERROR(KXAppLogModule, QStringLiteral("This Version is not a member of this stack."));
        return KXStackStyleSingle;
    }
    return KXStackStyleMiddle;
}

// The argument only decides whether items are made; they are built from mVersions, so the versions
// have to be set first. Without a value the item list is emptied and nothing is visible. Existing
// items are replaced, not reused.
void KXVersionsStack::setAllBrowserItemsForVersions(const std::optional<QList<KXVersionRef>>& versions)
{
    QList<KXVersionCollectionViewRepresentationRef> items;
    if (versions) {
        items.reserve(mVersions.size());
        for (const KXVersionRef& version : mVersions)
            items.append(newItem(version));
    }
    mAllItems = std::move(items);
    mFirstItem.reset();
    // On-demand mode ends before the visible items are computed, or itemAt(0) would make a
    // separate first item beside the one in mAllItems.
    mItemsOnDemand = false;
    updateVisibleBrowserItems();
}

// Prepares the single item a folded stack shows. The stack must have at least one version.
KXVersionCollectionViewRepresentationRef KXVersionsStack::styledFoldedItem()
{
    // Held here: the observers of the item may make the other items' entries, which moves it.
    const KXVersionCollectionViewRepresentationRef first = itemAt(0);
    const std::weak_ptr<KPObject> self = weak_from_this();
    // Two weak pointers share an owner when neither sorts before the other. The stack is set only
    // if it differs, so an item already linked to this stack sends no needless notice.
    if (first->mStack.owner_before(self) || self.owner_before(first->mStack))
        first->setStack(std::static_pointer_cast<KXVersionsStack>(shared_from_this()));
    first->setStackStyle(representationStyleForVersion(mVersions.constFirst()));
    return first;
}

void KXVersionsStack::updateVisibleBrowserItems()
{
    // While the items are made on demand every version has one (made when first asked for).
    if (mVersions.isEmpty() || (!mItemsOnDemand && mAllItems.isEmpty())) {
        setVisibleBrowserItems(std::nullopt);
        return;
    }
    // The rebuild calls this method again, but by then the counts match, so it goes no deeper.
    if (!mItemsOnDemand && mAllItems.size() != mVersions.size())
        setAllBrowserItemsForVersions(mVersions);
    // Only the first item is needed here, so a folded stack in on-demand mode stays in it.
    if (isFolded()) {
        setVisibleBrowserItems(QList<KXVersionCollectionViewRepresentationRef>{styledFoldedItem()});
        return;
    }
    makeItemEntries();
    const bool several = mVersions.size() > 1;
    // Four items get first, middle, middle and last; two get first and last. itemAt also fills
    // null entries on the way, so the list published below has an item in every place.
    for (qsizetype i = 0; i < mAllItems.size(); ++i) {
        // Index-based styles: the same answers as representationStyleForVersion without a
        // search per item.
        const KXStackStyle style = !several                    ? KXStackStyleSingle
                                   : i == 0                    ? KXStackStyleFirst
                                   : i == mAllItems.size() - 1 ? KXStackStyleLast
                                                               : KXStackStyleMiddle;
        itemAt(i)->setStackStyle(style);
    }
    setVisibleBrowserItems(mAllItems);
}

QVariant KXVersionsStack::valueForKey(const QString& key) const
{
    if (key == kStackVersions)
        return kxStackObjectValues(mVersions);
    if (key == kStackFolded || key == QLatin1String("folded"))
        return isFolded();
    if (key == QLatin1String("allBrowserItems"))
        return kxStackObjectValues(allBrowserItems());
    if (key == QLatin1String("visibleBrowserItems")) {
        // Reading this key may compute and cache the list, hence the cast. A stack with nothing to
        // show answers an invalid QVariant, which differs from an empty list.
        auto items = const_cast<KXVersionsStack*>(this)->visibleBrowserItems();
        return items ? QVariant(kxStackObjectValues(*items)) : QVariant();
    }
    return KPObject::valueForKey(key);
}

std::shared_ptr<KXVersionsOwnerStack> KXVersionsOwnerStack::create(const QList<KXVersionRef>& versions)
{
    auto stack = std::make_shared<KXVersionsOwnerStack>();
    // The versions go in first because the next call builds the items from them.
    stack->setVersions(versions);
    stack->setAllBrowserItemsForVersions(versions);
    return stack;
}

// Like the base class's createAppending, it leaves the items to be made on request, and it sets
// the owner before any version is added.
std::shared_ptr<KXVersionsOwnerStack> KXVersionsOwnerStack::createAppending(KXResourceOwnerRef owner,
                                                                            QList<KXVersionRef> versions)
{
    auto stack = std::make_shared<KXVersionsOwnerStack>();
    stack->setOwner(std::move(owner));
    stack->appendVersionsWithItemsOnDemand(std::move(versions));
    return stack;
}

QVariant KXVersionsOwnerStack::valueForKey(const QString& key) const
{
    if (key == QLatin1String("owner"))
        return kpObjectValue(owner());
    return KXVersionsStack::valueForKey(key);
}
