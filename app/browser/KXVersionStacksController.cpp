/*
 * Groups the versions listed by one selection controller into a stack per owner and shows them as
 * grid items and as tree rows. Making the stacks marks both contents for rebuilding; each content
 * is then replaced and given the current selection. Selection and sort changes travel both ways
 * between the selection controller and the two view controllers, with nested flags that stop a
 * change from returning to where it began. Places recorded while grouping answer selection lookups
 * while the listing and contents stay unchanged; otherwise indexes built from the arranged objects
 * do.
 */
#include "app/browser/KXVersionStacksController.h"

#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPAddressIndex.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/values/KUNestedBool.h"

namespace {
// Items and rows both hold their version under the key "version", so a version's sort key such as
// "name" must become "version.name" before either controller can sort by it.
const QString kStacksVersionPrefix = QStringLiteral("version.");

// Raises a nested guard for the life of the scope.
class KXStacksGuard
{
public:
    explicit KXStacksGuard(const std::shared_ptr<KUNestedBool>& flag) : mFlag(flag) { mFlag->setBoolValue(true); }
    ~KXStacksGuard() { mFlag->setBoolValue(false); }
    // A copy would lower the flag a second time without having raised it, ending an enclosing
    // guard too early.
    KXStacksGuard(const KXStacksGuard&) = delete;
    KXStacksGuard& operator=(const KXStacksGuard&) = delete;

private:
    // Shared, so that the flag still exists when the scope ends even if the controller is released
    // inside it.
    std::shared_ptr<KUNestedBool> mFlag;
};

// Grid items and tree rows are unrelated types, so both casts are tried. Anything else gives null,
// which callers have to expect.
KXVersionRef kxItemVersion(const QVariant& item)
{
    if (auto representation = kpObjectFromValue<KXVersionCollectionViewRepresentation>(item))
        return representation->version();
    if (auto row = kpObjectFromValue<KXVersionOutlineViewRepresentation>(item))
        return row->version();
    return nullptr;
}

KXVersionRef kxNodeVersion(const KPTreeNode& node)
{
    return kxItemVersion(node.representedObject());
}

// Goes depth first, a parent before its children, and keeps the first path found for a version
// that occurs twice. The keys are bare addresses meant for lookup only, and the paths hold only
// for the arrangement that was walked.
void kxIndexNodes(const QList<std::shared_ptr<KPTreeNode>>& nodes, QHash<const KXVersion*, KPIndexPath>& index)
{
    for (const auto& node : nodes) {
        const KXVersionRef version = kxNodeVersion(*node);
        if (version && !index.contains(version.get()))
            index.insert(version.get(), node->indexPath());
        kxIndexNodes(node->childNodes(), index);
    }
}

bool kxSameDescriptors(const QList<KPSortDescriptor>& a, const QList<KPSortDescriptor>& b)
{
    return a == b;
}
} // namespace

KXVersionStacksController& KXVersionStacksController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = [] {
        // The holder is never deleted, so the shared controller is not destroyed at exit, when the
        // objects it observes might already be gone. Running awakeFromNib() inside the initializer
        // makes it happen once, before a caller gets the instance.
        auto* holder = new std::shared_ptr<KXVersionStacksController>(
            std::make_shared<KXVersionStacksController>(KXSelectionController::sharedController()));
        (*holder)->awakeFromNib();
        return holder;
    }();
    return **instance;
}

KXVersionStacksController::KXVersionStacksController(std::shared_ptr<KXSelectionController> selectionController)
    : mSelection(std::move(selectionController)), mDontUpdateTreeControllerSelection(std::make_shared<KUNestedBool>()),
      mDontUpdateCollectionViewSelection(std::make_shared<KUNestedBool>()),
      mDontUpdateVersionArraySelection(std::make_shared<KUNestedBool>()),
      mDontUpdateVersionSelectionDrawing(std::make_shared<KUNestedBool>()),
      mDontUpdateTreeControllerSortDescriptors(std::make_shared<KUNestedBool>()),
      mDontUpdateSelectionControllerSortDescriptors(std::make_shared<KUNestedBool>())
{
    // Both controllers go through the setters, not straight into the members, because the setters
    // also attach the selection and sort observations.
    auto items = std::make_shared<KPArrayController>();
    auto tree = std::make_shared<KPTreeController>();
    tree->setChildrenKeyPath(QStringLiteral("childrenRepresentations"));
    setCollectionViewItemController(items);
    setOutlineViewTreeController(tree);
}

KXVersionStacksController::~KXVersionStacksController()
{
    KPNotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

// Starts following the selection controller. The initial option runs each handler at registration
// too, so a selection or sort order that already exists is taken over without waiting for a
// change.
void KXVersionStacksController::awakeFromNib()
{
    mSelectionIndexesObservation =
        kpObserve(mSelection.get(), QStringLiteral("selectedVersionIndexes"), KPKeyValueObservingOptionInitial,
                  [this](auto&&...) { handleVersionArraySelectionChange(); });
    mSortObservation = kpObserve(mSelection.get(), QStringLiteral("versionSortDescriptors"), KPKeyValueObservingOptionInitial,
                                 [this](auto&&...) { handleSelectionControllerSortDescriptorsChange(); });
}

bool KXVersionStacksController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The setters of these keys call willChange and didChange themselves; automatic announcements
    // on top would tell observers twice.
    static const QStringList manual{QStringLiteral("versionStacks"), QStringLiteral("collectionViewItemController"),
                                    QStringLiteral("outlineViewTreeController")};
    return !manual.contains(key) && KPObject::automaticallyNotifiesObserversForKey(key);
}

QVariant KXVersionStacksController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("collectionViewItemController"))
        return kpObjectValue(mItemController);
    if (key == QLatin1String("outlineViewTreeController"))
        return kpObjectValue(mTreeController);
    if (key == QLatin1String("versionStacks")) {
        // Stacks not made yet answer an invalid value, which a reader can tell from the empty list
        // of a listing without versions.
        if (!mVersionStacks)
            return {};
        QVariantList stacks;
        for (const auto& stack : *mVersionStacks)
            stacks.append(kpObjectValue(stack));
        return stacks;
    }
    if (key == QLatin1String("dontUpdateVersionArraySelection"))
        return kpObjectValue(mDontUpdateVersionArraySelection);
    if (key == QLatin1String("dontUpdateVersionSelectionDrawing"))
        return kpObjectValue(mDontUpdateVersionSelectionDrawing);
    return KPObject::valueForKey(key);
}

void KXVersionStacksController::setCollectionViewItemController(const std::shared_ptr<KPArrayController>& controller)
{
    if (controller == mItemController)
        return;
    willChangeValueForKey(QStringLiteral("collectionViewItemController"));
    // The old observation is dropped before the controller is replaced, so a selection change in
    // the former controller no longer reaches the handler.
    mItemSelectionObservation = {};
    mItemController = controller;
    if (mItemController)
        mItemSelectionObservation = kpObserve(mItemController.get(), QStringLiteral("selectionIndexes"), 0,
                                              [this](auto&&...) { handleCollectionViewSelectionChange(); });
    didChangeValueForKey(QStringLiteral("collectionViewItemController"));
}

void KXVersionStacksController::setOutlineViewTreeController(const std::shared_ptr<KPTreeController>& controller)
{
    if (controller == mTreeController)
        return;
    willChangeValueForKey(QStringLiteral("outlineViewTreeController"));
    mTreeSelectionObservation = {};
    mTreeSortObservation = {};
    mTreeController = controller;
    // Arrangement counts of two controllers can coincide, so the remembered count is set to a
    // value no real count is expected to reach; treeIndex() then rebuilds for the new tree.
    mIndexedArrangement = ~quint64(0);
    if (mTreeController) {
        mTreeSelectionObservation = kpObserve(mTreeController.get(), QStringLiteral("selectionIndexPaths"), 0,
                                              [this](auto&&...) { handleTreeControllerSelectionChange(); });
        mTreeSortObservation = kpObserve(mTreeController.get(), QStringLiteral("sortDescriptors"), 0,
                                         [this](auto&&...) { handleTreeControllerSortDescriptorsChange(); });
    }
    didChangeValueForKey(QStringLiteral("outlineViewTreeController"));
}

void KXVersionStacksController::setVersionStacks(const std::optional<QList<KXVersionsOwnerStackRef>>& stacks)
{
    willChangeValueForKey(QStringLiteral("versionStacks"));
    mVersionStacks = stacks;
    didChangeValueForKey(QStringLiteral("versionStacks"));
}

// Only drops the stacks: the grid and tree keep their old contents until one of the recreate
// methods runs, finds no stacks and makes them anew.
void KXVersionStacksController::invalidateStacks()
{
    setVersionStacks(std::nullopt);
}

// Does nothing while stacks exist, so a changed listing shows up only after invalidateStacks().
// Stacks are ordered by the first appearance of their owner, and versions within a stack keep the
// listing's order.
void KXVersionStacksController::recreateStacks()
{
    if (mVersionStacks)
        return;
    // Grouped first and handed to each new stack whole: a stack nobody observes yet needs no
    // announcement per version. The first pass finds each version's stack and place, the second
    // fills lists of the size found.
    QList<KXResourceOwnerRef> owners;
    std::vector<qint32> counts;
    KPAddressIndex byOwner;
    const QList<KXVersionRef> versions = mSelection->versions().value_or(QList<KXVersionRef>());
    mGroupedPlaces.clear();
    mGroupedPlaces.reserve(size_t(versions.size()));
    // For versions owned by A, B, A the recorded places are (0,0), (1,0), (0,1), as stack and
    // position within it, and the counts end as 2 and 1.
    for (const KXVersionRef& version : versions) {
        KXResourceOwnerRef owner = version->owner();
        const auto [found, added] = byOwner.insert(owner.get(), owners.size());
        const qint32 stack = qint32(*found);
        if (added) {
            // The list also keeps the owner alive, so its address cannot be reused for another
            // owner while it serves as a key.
            owners.append(std::move(owner));
            counts.push_back(0);
        }
        mGroupedPlaces.emplace_back(stack, counts[size_t(stack)]++);
    }
    QList<QList<KXVersionRef>> grouped(owners.size());
    for (qsizetype i = 0; i < grouped.size(); ++i)
        grouped[i].reserve(counts[size_t(i)]);
    for (qsizetype i = 0; i < versions.size(); ++i)
        grouped[mGroupedPlaces[size_t(i)].first].append(versions[i]);
    // Holding the list shares its data with the selection controller's, so a later change there
    // has to detach; isSharedWith() then tells cheaply whether the recorded places still apply.
    mGroupedListing = versions;
    QList<KXVersionsOwnerStackRef> stacks;
    stacks.reserve(grouped.size());
    for (qsizetype i = 0; i < grouped.size(); ++i)
        stacks.append(KXVersionsOwnerStack::createAppending(std::move(owners[i]), std::move(grouped[i])));
    setVersionStacks(stacks);
    // Both marks are set before the notification is posted, so a receiver that asks for
    // representations gets a rebuild and not an early return.
    mShouldRecreateOutline = true;
    mShouldRecreateCollection = true;
    KPNotificationCenter::defaultCenter().post(KXVersionStacksControllerDidRecreateStacksNotification, this);
}

void KXVersionStacksController::recreateCollectionViewRepresentations()
{
    if (!mVersionStacks)
        recreateStacks();
    if (!mShouldRecreateCollection)
        return;
    // Cleared before the work because handleVersionArraySelectionChange(), called at the end,
    // passes over a content that is still marked.
    mShouldRecreateCollection = false;
    QVariantList items;
    items.reserve(mVersionStacks->size());
    // The item of each stack's first version, by stack; -1 for a stack showing none or more.
    std::vector<qint32> itemOfStack(size_t(mVersionStacks->size()), -1);
    for (qsizetype s = 0; s < mVersionStacks->size(); ++s) {
        const KXVersionsOwnerStackRef& stack = mVersionStacks->at(s);
        // A new stack starts unfolded. Folding it before its items are asked for makes it
        // contribute its first item alone.
        stack->setFolded(true);
        // Only items are appended: the one shown is read in place.
        if (stack->appendVisibleBrowserItems(items) == 1 &&
            static_cast<const KXVersionCollectionViewRepresentation*>(kpObjectInValue(items.constLast()))->version() ==
                stack->versionList().constFirst())
            itemOfStack[size_t(s)] = qint32(items.size() - 1);
    }
    {
        // Replacing the content can change the grid's selection; without the guard that change
        // would be written to the selection controller as if the user had made it.
        KXStacksGuard guard(mDontUpdateVersionArraySelection);
        // The listing is sorted by the controllers' own descriptors and the items keep its order.
        mItemController->setContentInArrangedOrder(items);
    }
    // Every listed version as grouped: its stack's item when it is the stack's first version.
    mItemsByListing = {};
    if (mGroupedPlaces.size() == size_t(mGroupedListing.size())) {
        mItemsByListing.listing = mGroupedListing;
        // With owners A, B, A the entries become 0, 1, -1: the third version is hidden in A's
        // folded stack and has no item to select. Each place is checked against the stack as it is
        // now, and a mismatch also leaves -1.
        mItemsByListing.items.assign(mGroupedPlaces.size(), -1);
        for (size_t i = 0; i < mGroupedPlaces.size(); ++i) {
            const auto [stack, place] = mGroupedPlaces[i];
            if (place == 0 && size_t(stack) < itemOfStack.size() && itemOfStack[size_t(stack)] >= 0 &&
                mVersionStacks->at(stack)->versionList().first() == mGroupedListing.at(qsizetype(i)))
                mItemsByListing.items[i] = itemOfStack[size_t(stack)];
        }
    }
    // Kept so that itemsIndexHolds() can compare it with the arranged list. Holding a reference
    // forces any edit of that list, such as unfolding a stack, to detach from this one.
    mItemsContent = items;
    handleVersionArraySelectionChange();
}

void KXVersionStacksController::recreateOutlineViewRepresentations()
{
    if (!mVersionStacks)
        recreateStacks();
    if (!mShouldRecreateOutline)
        return;
    // Cleared first for the same reason as the grid's mark: the closing selection update would
    // otherwise leave the tree out.
    mShouldRecreateOutline = false;
    QVariantList rows;
    rows.reserve(mVersionStacks->size());
    // The row of each stack; the rows keep the listing's order, so the places of the versions are
    // known as they are made.
    std::vector<qint32> rowOfStack(size_t(mVersionStacks->size()), -1);
    for (qsizetype s = 0; s < mVersionStacks->size(); ++s) {
        const KXVersionsOwnerStackRef& stack = mVersionStacks->at(s);
        stack->setFolded(true);
        // An empty stack gets no row, so row numbers can lag behind stack numbers: if stack 1 of
        // three is empty, stack 2 has row 1.
        if (stack->countOfVersions() == 0)
            continue;
        rowOfStack[size_t(s)] = qint32(rows.size());
        rows.append(kpObjectValue(KXVersionOutlineViewRepresentation::createForStack(stack->versionList())));
    }
    {
        KXStacksGuard drawing(mDontUpdateVersionSelectionDrawing);
        KXStacksGuard selection(mDontUpdateVersionArraySelection);
        // Stacks and their versions keep the sorted listing's order; every row is new.
        mTreeController->replaceContentInArrangedOrder(rows);
    }
    // The places recorded at grouping, checked against the stacks (which may have changed since).
    mRowsByListing = {};
    mRowsByListing.listing = mGroupedListing;
    mRowsByListing.rows.reserve(mGroupedPlaces.size());
    // Unlike the grid's entries this is all or nothing: one place that no longer matches drops the
    // whole record, and treeIndex() answers in its stead.
    bool holds = mGroupedPlaces.size() == size_t(mGroupedListing.size());
    for (size_t i = 0; holds && i < mGroupedPlaces.size(); ++i) {
        const auto [stack, place] = mGroupedPlaces[i];
        holds = stack < mVersionStacks->size() && rowOfStack[size_t(stack)] >= 0 &&
                place < mVersionStacks->at(stack)->countOfVersions() &&
                mVersionStacks->at(stack)->versionList()[place] == mGroupedListing.at(qsizetype(i));
        // The first version is the stack's row itself, marked by child -1; the version at place 1
        // is child 0, place 2 is child 1, and so on.
        if (holds)
            mRowsByListing.rows.emplace_back(rowOfStack[size_t(stack)], place - 1);
    }
    if (!holds)
        mRowsByListing = {};
    // Read after the rows were put in, so that the record counts as valid for this arrangement and
    // stops holding at the next one.
    mRowsArrangement = mTreeController->arrangementCount();
    handleVersionArraySelectionChange();
}

// After the first call only the tree gets its selection, since the grid is still marked for
// rebuilding; the second call then sets both.
void KXVersionStacksController::recreateRepresentations()
{
    recreateOutlineViewRepresentations();
    recreateCollectionViewRepresentations();
}

// Searches the existing stacks only and never makes them; null means no stacks yet, no version, or
// no stack of its owner.
KXVersionsOwnerStackRef KXVersionStacksController::stackForVersion(const KXVersionRef& version) const
{
    if (!mVersionStacks || !version)
        return nullptr;
    return stackForOwner(version->owner(), *mVersionStacks);
}

KXVersionsOwnerStackRef KXVersionStacksController::stackForOwner(const KXResourceOwnerRef& owner,
                                                                 const QList<KXVersionsOwnerStackRef>& stacks)
{
    for (const KXVersionsOwnerStackRef& stack : stacks) {
        if (stack->owner() == owner)
            return stack;
    }
    return nullptr;
}

// Looks at the top level only, where a stack is represented by the row of its first version. The
// node stays owned by the tree, so the pointer must not be kept across a rearrangement.
KPTreeNode* KXVersionStacksController::parentVersionOutlineViewRepresentationForVersionStack(const KXVersionsStackRef& stack) const
{
    if (!stack || stack->countOfVersions() == 0)
        return nullptr;
    const KXVersionRef first = stack->objectInVersionsAtIndex(0);
    for (const auto& node : mTreeController->arrangedRoot()->childNodes()) {
        if (kxNodeVersion(*node) == first)
            return node.get();
    }
    return nullptr;
}

// Searches depth first, comparing each node before its children, and answers nothing when the
// version has no row.
std::optional<KPIndexPath> KXVersionStacksController::indexPathForVersion(const KXVersionRef& version,
                                                                          const QList<std::shared_ptr<KPTreeNode>>& nodes)
{
    for (const auto& node : nodes) {
        if (kxNodeVersion(*node) == version)
            return node->indexPath();
        if (auto found = indexPathForVersion(version, node->childNodes()))
            return found;
    }
    return std::nullopt;
}

// Maps a version to the positions of its items in the arranged grid, rebuilt on demand. The
// reference points to the cached index, which a later call may overwrite.
const KXVersionStacksController::KXItemIndex& KXVersionStacksController::itemIndex() const
{
    const QVariantList arranged = mItemController->arrangedObjects();
    // The arranged list is shared with the controller until it changes, so sharing tells that
    // the index still holds.
    if (!mItemIndex.arranged.isSharedWith(arranged) || mItemIndex.next.size() != size_t(arranged.size())) {
        mItemIndex.arranged = arranged;
        mItemIndex.first.clear();
        mItemIndex.first.reserve(arranged.size());
        mItemIndex.next.assign(size_t(arranged.size()), -1);
        for (qsizetype i = 0; i < arranged.size(); ++i) {
            const KXVersion* version = kxItemVersion(arranged[i]).get();
            const auto found = mItemIndex.first.constFind(version);
            if (found == mItemIndex.first.constEnd()) {
                mItemIndex.first.insert(version, i);
                continue;
            }
            // A version shown twice: chained from its first item, in item order.
            qsizetype tail = *found;
            // For a version at items 0, 3 and 5, first gives 0, next[0] gives 3, next[3] gives 5
            // and next[5] stays -1, which ends the chain.
            while (mItemIndex.next[size_t(tail)] >= 0)
                tail = mItemIndex.next[size_t(tail)];
            mItemIndex.next[size_t(tail)] = i;
        }
    }
    return mItemIndex;
}

// The whole tree is walked again only when its arrangement count differs from the one last
// indexed, so repeated selection changes cost lookups alone.
const QHash<const KXVersion*, KPIndexPath>& KXVersionStacksController::treeIndex() const
{
    if (mTreeController->arrangementCount() != mIndexedArrangement) {
        mIndexedArrangement = mTreeController->arrangementCount();
        mTreeIndex.clear();
        kxIndexNodes(mTreeController->arrangedRoot()->childNodes(), mTreeIndex);
    }
    return mTreeIndex;
}

// The record is tied to both sides: the listing it was indexed by and the arranged items it points
// to. Either one changing makes it unusable.
bool KXVersionStacksController::itemsIndexHolds(const QList<KXVersionRef>& listing) const
{
    return !mItemsByListing.items.empty() && listing.isSharedWith(mItemsByListing.listing) &&
           mItemController->arrangedObjects().isSharedWith(mItemsContent);
}

bool KXVersionStacksController::rowsIndexHold(const QList<KXVersionRef>& listing) const
{
    return !mRowsByListing.rows.empty() && listing.isSharedWith(mRowsByListing.listing) &&
           mTreeController->arrangementCount() == mRowsArrangement;
}

// Makes the path of a listed version on first use and keeps it. The index must lie within the
// recorded rows, so callers check rowsIndexHold() and the range first.
const KPIndexPath& KXVersionStacksController::indexPathOfListed(qsizetype index) const
{
    if (mRowsByListing.paths.size() != qsizetype(mRowsByListing.rows.size()))
        mRowsByListing.paths.resize(qsizetype(mRowsByListing.rows.size()));
    // Read without detaching: the list is shared with the tree's selection once a run was selected.
    const KPIndexPath& made = std::as_const(mRowsByListing.paths)[index];
    // A row's path has at least one index, so an empty path can stand for one not made yet.
    if (!made.isEmpty())
        return made;
    const auto [row, child] = mRowsByListing.rows[size_t(index)];
    KPIndexPath& path = mRowsByListing.paths[index];
    // Row 2 with child -1 becomes the path {2}; row 2 with child 0 becomes {2, 0}.
    path = child < 0 ? KPIndexPath{quint64(row)} : KPIndexPath{quint64(row), quint64(child)};
    return path;
}

// Swaps the items of an unfolded stack for its first one, in place. Relies on the stack's items
// lying next to each other in the arranged grid.
void KXVersionStacksController::foldStack(const KXVersionsStackRef& stack)
{
    if (!stack || stack->isFolded())
        return;
    // Taken before folding, because the size of the unfolded list is the number of grid items to
    // replace.
    const auto visible = stack->visibleBrowserItems();
    if (!visible || visible->isEmpty())
        return;
    {
        KXStacksGuard guard(mDontUpdateVersionArraySelection);
        const qsizetype position =
            KPArrayController::indexOfObject(mItemController->arrangedObjects(), kpObjectValue(visible->first()));
        // A stack whose first item is not in the grid stays as it was, and no notification is
        // posted.
        if (position < 0)
            return;
        stack->setFolded(true);
        QVariantList shown;
        for (const auto& item : stack->visibleBrowserItems().value_or(QList<KXVersionCollectionViewRepresentationRef>()))
            shown.append(kpObjectValue(item));
        // A stack of three whose first item is at 4 has items 4 to 6 replaced by one.
        mItemController->replaceArrangedObjects(position, visible->size(), shown);
    }
    rectifyCollectionViewSelection();
    KPNotificationCenter::defaultCenter().post(KXVersionStacksControllerDidFoldStackNotification, stack.get());
}

// The reverse of foldStack(): the single item shown makes way for the items of all versions. Only
// the grid changes; the tree has its own expansion.
void KXVersionStacksController::unfoldStack(const KXVersionsStackRef& stack)
{
    if (!stack || !stack->isFolded())
        return;
    const auto visible = stack->visibleBrowserItems();
    if (!visible || visible->isEmpty())
        return;
    const qsizetype position =
        KPArrayController::indexOfObject(mItemController->arrangedObjects(), kpObjectValue(visible->first()));
    if (position < 0)
        return;
    {
        KXStacksGuard guard(mDontUpdateVersionArraySelection);
        stack->setFolded(false);
        QVariantList shown;
        for (const auto& item : stack->visibleBrowserItems().value_or(QList<KXVersionCollectionViewRepresentationRef>()))
            shown.append(kpObjectValue(item));
        mItemController->replaceArrangedObjects(position, 1, shown);
    }
    rectifyCollectionViewSelection();
    KPNotificationCenter::defaultCenter().post(KXVersionStacksControllerDidUnfoldStackNotification, stack.get());
}

// Derives the grid's selection from the selected versions after items came or went. A selected
// version hidden by folding stays selected in the selection controller and is highlighted again
// once its stack is unfolded.
void KXVersionStacksController::rectifyCollectionViewSelection()
{
    QSet<const KXVersion*> selected;
    for (const KXVersionRef& version : mSelection->selectedVersions().value_or(QList<KXVersionRef>()))
        selected.insert(version.get());
    QList<qsizetype> indexes;
    const QVariantList arranged = mItemController->arrangedObjects();
    for (qsizetype i = 0; i < arranged.size(); ++i) {
        if (selected.contains(kxItemVersion(arranged[i]).get()))
            indexes.append(i);
    }
    // Keeps handleCollectionViewSelectionChange() from writing the grid's selection back, which
    // would deselect the versions that have no item at the moment.
    KXStacksGuard guard(mDontUpdateVersionArraySelection);
    mItemController->setSelectionIndexes(indexes);
}

// Carries the selected indexes of the listing over to the grid and tree. When the change came from
// one of them, its handler holds the matching flag, so that one is left alone and only the other
// is updated.
void KXVersionStacksController::handleVersionArraySelectionChange()
{
    const bool skipItems = mDontUpdateCollectionViewSelection->boolValue();
    const bool skipTree = mDontUpdateTreeControllerSelection->boolValue();
    if ((skipItems && skipTree) || (mShouldRecreateOutline && mShouldRecreateCollection))
        return;
    // Only the selections that are set are worked out: a content still to be rebuilt gets its
    // selection when it is.
    const bool setItems = !skipItems && !mShouldRecreateCollection;
    const bool setTree = !skipTree && !mShouldRecreateOutline;
    if (!setItems && !setTree)
        return;
    const QList<KXVersionRef> versions = mSelection->versions().value_or(QList<KXVersionRef>());
    const KPIndexSet indexes = mSelection->selectedVersionIndexes().value_or(KPIndexSet());
    QList<qsizetype> itemIndexes;
    QList<KPIndexPath> paths;
    // The places recorded when the contents were built answer while they hold; otherwise the
    // indexes of the arranged items and nodes.
    const bool itemsByListing = setItems && itemsIndexHolds(versions);
    const bool rowsByListing = setTree && rowsIndexHold(versions);
    const KXItemIndex* items = !setItems || itemsByListing ? nullptr : &itemIndex();
    const QHash<const KXVersion*, KPIndexPath>* tree = !setTree || rowsByListing ? nullptr : &treeIndex();
    // A run of listed rows (a range, all rows) takes its paths as one slice of the recorded ones.
    const bool pathsOfRun = rowsByListing && !indexes.isEmpty() && indexes.firstIndex() >= 0 &&
                            indexes.lastIndex() < versions.size() &&
                            indexes.lastIndex() - indexes.firstIndex() + 1 == indexes.count();
    if (setItems)
        itemIndexes.reserve(indexes.count());
    if (setTree && !pathsOfRun)
        paths.reserve(indexes.count());
    for (qsizetype index : indexes) {
        if (index < 0 || index >= versions.size())
            continue;
        if (itemsByListing) {
            // Versions hidden in a folded stack have -1 here and add no item, though their rows
            // are still selected in the tree.
            if (const qint32 item = mItemsByListing.items[size_t(index)]; item >= 0)
                itemIndexes.append(item);
        }
        // For a run the result is ignored: the call is needed to fill the recorded path before the
        // slice is taken below.
        if (pathsOfRun)
            indexPathOfListed(index);
        else if (rowsByListing)
            paths.append(indexPathOfListed(index));
        // When the records answered for both contents, the version itself need not be looked up.
        if (!items && !tree)
            continue;
        const KXVersion* version = versions[index].get();
        if (items)
            for (qsizetype item = items->first.value(version, -1); item >= 0; item = items->next[size_t(item)])
                itemIndexes.append(item);
        if (tree) {
            const auto found = tree->constFind(version);
            if (found != tree->constEnd())
                paths.append(*found);
        }
    }
    // Indexes 3, 4, 5 are a run since 5 - 3 + 1 equals their count; 3 and 5 are not, and had their
    // paths appended one by one.
    if (pathsOfRun)
        paths = mRowsByListing.paths.mid(indexes.firstIndex(), indexes.count());
    // Covers both setters, whose observers would otherwise pass the selection back to the
    // selection controller.
    KXStacksGuard guard(mDontUpdateVersionArraySelection);
    if (setItems)
        mItemController->setSelectionIndexes(itemIndexes);
    if (setTree)
        mTreeController->setSelectionIndexPaths(paths);
}

// Passes a selection made in the grid on to the selection controller. Only versions with a
// selected item are handed over, so those hidden in a folded stack are not among them.
void KXVersionStacksController::handleCollectionViewSelectionChange()
{
    if (mDontUpdateVersionArraySelection->boolValue())
        return;
    QList<KXVersionRef> versions;
    for (const QVariant& item : mItemController->selectedObjects()) {
        if (const KXVersionRef version = kxItemVersion(item))
            versions.append(version);
    }
    // Setting the versions leads back to handleVersionArraySelectionChange(); with this flag
    // raised it updates the tree but not the grid, where the change began.
    KXStacksGuard guard(mDontUpdateCollectionViewSelection);
    mSelection->setSelectedVersions(versions);
}

// The tree's counterpart of the grid handler: here the tree is spared and the grid follows.
void KXVersionStacksController::handleTreeControllerSelectionChange()
{
    if (mDontUpdateVersionArraySelection->boolValue())
        return;
    QList<KXVersionRef> versions;
    for (const QVariant& row : mTreeController->selectedObjects()) {
        if (const KXVersionRef version = kxItemVersion(row))
            versions.append(version);
    }
    KXStacksGuard guard(mDontUpdateTreeControllerSelection);
    mSelection->setSelectedVersions(versions);
}

// Hands the listing's sort order to both controllers under prefixed keys. An empty order is
// ignored, leaving the present arrangement.
void KXVersionStacksController::handleSelectionControllerSortDescriptorsChange()
{
    if (mDontUpdateSelectionControllerSortDescriptors->boolValue())
        return;
    const QList<KPSortDescriptor> descriptors = mSelection->versionSortDescriptors();
    if (descriptors.isEmpty())
        return;
    QList<KPSortDescriptor> prefixed;
    prefixed.reserve(descriptors.size());
    for (const KPSortDescriptor& descriptor : descriptors)
        prefixed.append(
            KPSortDescriptor(kStacksVersionPrefix + descriptor.key(), descriptor.ascending(), descriptor.comparison()));
    // This handler raises the very flag it tests, so a sort change that comes back through the
    // tree's handler does not start it again.
    KXStacksGuard guard(mDontUpdateSelectionControllerSortDescriptors);
    // With equal descriptors the objects are still rearranged, since the values they sort by may
    // have changed.
    if (kxSameDescriptors(mTreeController->sortDescriptors(), prefixed))
        mTreeController->rearrangeObjects();
    else
        mTreeController->setSortDescriptors(prefixed);
    if (kxSameDescriptors(mItemController->sortDescriptors(), prefixed))
        mItemController->rearrangeObjects();
    else
        mItemController->setSortDescriptors(prefixed);
}

// Turns a column sort of the tree into a sort of the listing. Only the first descriptor is passed
// on, so "version.rating" followed by others sorts by "rating" alone, with its direction and
// comparison kept.
void KXVersionStacksController::handleTreeControllerSortDescriptorsChange()
{
    if (mDontUpdateTreeControllerSortDescriptors->boolValue())
        return;
    const QList<KPSortDescriptor> descriptors = mTreeController->sortDescriptors();
    if (descriptors.isEmpty())
        return;
    const KPSortDescriptor& first = descriptors.first();
    // The table's columns are bound under "version."; a key without the prefix is taken as it is.
    const QString key =
        first.key().startsWith(kStacksVersionPrefix) ? first.key().mid(kStacksVersionPrefix.size()) : first.key();
    KXStacksGuard guard(mDontUpdateTreeControllerSortDescriptors);
    mSelection->sortVersionsWithSortDescriptors({KPSortDescriptor(key, first.ascending(), first.comparison())});
}

// Versions of a stack share their owner, so the first one's is enough and each clip is announced
// once per stack. Owners that are not video clips are passed over.
void KXVersionStacksController::reloadMissingResourcesOfAllCollectionViewItems()
{
    if (!mVersionStacks)
        return;
    const QString key = QStringLiteral("numberOfMissingResources");
    for (const KXVersionsOwnerStackRef& stack : *mVersionStacks) {
        if (stack->countOfVersions() == 0)
            continue;
        if (auto clip = std::dynamic_pointer_cast<KXVideoClip>(stack->objectInVersionsAtIndex(0)->owner())) {
            // No value is set between the two calls; the pair only makes observers read the number
            // again.
            clip->willChangeValueForKey(key);
            clip->didChangeValueForKey(key);
        }
    }
}
