/*
 * Keeps a lazily built tree of nodes over nested content and a selection stored as index paths
 * into it. Nodes ask the controller for their children on first access, and the controller reads
 * them from the content or through the children key path, sorting them unless the caller vouches
 * for the order. A change of content, sort descriptors or children key path ends in an arranging
 * that updates the made nodes level by level, tells the listeners before and after each step, and
 * then recomputes the selection from the nodes that stayed. A node taken out of the tree loses its
 * controller pointer, and that pointer is what membership is tested by.
 */
#include "platform/ui/KPTreeController.h"

#include "platform/core/KPAddressIndex.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

namespace {
const QString kTreeContent = QStringLiteral("content");
const QString kTreeArranged = QStringLiteral("arrangedObjects");
const QString kTreeSelectionIndexPaths = QStringLiteral("selectionIndexPaths");
const QString kTreeSelectedObjects = QStringLiteral("selectedObjects");
const QString kTreeSelectedNodes = QStringLiteral("selectedNodes");
const QString kTreeSortDescriptors = QStringLiteral("sortDescriptors");
// A content whose children lead back to an ancestor would build without end.
constexpr int kTreeMaximumDepth = 256;
// More separate runs of inserted or removed rows than this are told as one rearrangement.
constexpr qsizetype kTreeMostRunsTold = 16;

QVariantList indexPathValue(const KPIndexPath& path)
{
    QVariantList list;
    for (quint64 index : path)
        list.append(qulonglong(index));
    return list;
}

// Objects match by identity only, so two distinct objects with equal contents differ, and an
// object never matches a plain value. Plain values on both sides are compared as variants.
bool treeSameObject(const QVariant& first, const QVariant& second)
{
    const KPObject* a = kpObjectInValue(first);
    const KPObject* b = kpObjectInValue(second);
    if (a || b)
        return a == b;
    return first == second;
}

// Consecutive runs of the positions for which the test holds, as first and last position.
template <typename Test> QList<std::pair<qsizetype, qsizetype>> treeRuns(qsizetype count, Test test)
{
    // Positions 1, 2 and 5 give the runs {1, 2} and {5, 5}. Runs come out ascending and never
    // touch, which lets reconcile remove and insert them one by one.
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype i = 0; i < count; ++i) {
        if (!test(i))
            continue;
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = i;
        else
            runs.append({i, i});
    }
    return runs;
}
} // namespace

KPTreeNode::KPTreeNode(QVariant representedObject, KPTreeNode* parent, qsizetype indexInParent)
    : mRepresentedObject(std::move(representedObject)), mParent(parent), mIndex(indexInParent)
{
}

// The flag is set even without a controller, so a node that left the tree before its children were
// made answers with an empty list from then on.
const QList<std::shared_ptr<KPTreeNode>>& KPTreeNode::childNodes() const
{
    if (!mChildrenMade) {
        if (mController)
            mController->makeChildren(*this);
        mChildrenMade = true;
    }
    return mChildren;
}

bool KPTreeNode::hasChildNodes() const
{
    if (mChildrenMade)
        return !mChildren.isEmpty();
    // The depth test mirrors the one in arrangedChildObjects: a node past the limit would get no
    // child nodes, so it must not claim to have them.
    if (!mController || mDepth > kTreeMaximumDepth)
        return false;
    // Reads the unsorted children, since order does not matter for emptiness. The answer is kept
    // until the next arranging resets it to -1.
    if (mHasChildren < 0)
        mHasChildren = mController->childObjects(*this).isEmpty() ? 0 : 1;
    return mHasChildren == 1;
}

bool KPTreeNode::isLeaf() const
{
    if (!mLeafKnown) {
        // Without a controller the key paths are out of reach, so the answer comes from the
        // children already made; a node without a parent is not a leaf then either.
        mLeaf = mController ? mController->leafOfNode(*this) : mParent && mChildren.isEmpty();
        mLeafKnown = true;
    }
    return mLeaf;
}

KPIndexPath KPTreeNode::indexPath() const
{
    KPIndexPath path;
    // Climbs to the root, which adds no index itself: the third child of the first root object
    // gives [0, 2], and the root gives an empty path.
    for (const KPTreeNode* node = this; node->mParent; node = node->mParent)
        path.prepend(quint64(node->mIndex));
    return path;
}

KPTreeNode* KPTreeNode::descendantNodeAtIndexPath(const KPIndexPath& path) const
{
    // An empty path returns this node. Each step goes through childNodes, so looking up a path
    // makes the nodes along it and their siblings.
    const KPTreeNode* node = this;
    for (quint64 index : path) {
        const QList<std::shared_ptr<KPTreeNode>>& children = node->childNodes();
        // Compared unsigned, so that an index too large for qsizetype is turned away here and not
        // converted to a negative position below.
        if (index >= quint64(children.size()))
            return nullptr;
        node = children[qsizetype(index)].get();
    }
    return const_cast<KPTreeNode*>(node);
}

QVariant KPTreeNode::valueForKey(const QString& key) const
{
    if (key == QLatin1String("representedObject"))
        return mRepresentedObject;
    // The node is handed out as a shared owner, which requires that nodes are created through
    // make_shared, as the constructor of the controller and makeNode do.
    if (key == QLatin1String("parentNode"))
        return mParent ? kpObjectValue(const_cast<KPTreeNode*>(mParent)->shared_from_this()) : QVariant();
    if (key == QLatin1String("childNodes")) {
        QVariantList nodes;
        for (const auto& child : childNodes())
            nodes.append(kpObjectValue(child));
        return nodes;
    }
    if (key == QLatin1String("isLeaf") || key == QLatin1String("leaf"))
        return isLeaf();
    if (key == QLatin1String("indexPath"))
        return indexPathValue(indexPath());
    return KPObject::valueForKey(key);
}

KPTreeChangeListener::~KPTreeChangeListener()
{
    listenToTree(nullptr);
}

void KPTreeChangeListener::listenToTree(KPTreeController* controller)
{
    // A listener follows one tree at a time: it leaves the old controller's list before joining
    // the new one, and passing null only leaves.
    if (mTree)
        mTree->mListeners.removeOne(this);
    mTree = controller;
    if (mTree)
        mTree->mListeners.append(this);
}

KPTreeController::KPTreeController() : mRoot(std::make_shared<KPTreeNode>(QVariant(), nullptr, 0))
{
    // The node constructor leaves the controller null. The root needs it set here, or it would
    // never make children.
    mRoot->mController = this;
}

KPTreeController::~KPTreeController()
{
    // Clears the back pointers so that a listener destroyed later does not reach into a controller
    // that is gone.
    for (KPTreeChangeListener* listener : mListeners)
        listener->mTree = nullptr;
    // Nodes held elsewhere outlive the controller: they make no children from then on.
    detach(*mRoot);
}

void KPTreeController::detach(KPTreeNode& node)
{
    node.mController = nullptr;
    // Only made children are visited; going through childNodes() here would build nodes just to
    // take them apart.
    if (node.mChildrenMade)
        for (const auto& child : node.mChildren)
            detach(*child);
}

void KPTreeController::tellListeners(const std::function<void(KPTreeChangeListener&)>& tell)
{
    // Set even when nobody listens: arrange reads it to learn whether reconcile changed any nodes.
    mNodesChanged = true;
    // Iterates over a copy because a callback may start or stop listening. The contains check
    // skips a listener that left, perhaps by being destroyed, during this round; one that joined
    // is first told in the next round.
    const QList<KPTreeChangeListener*> listeners = mListeners;
    for (KPTreeChangeListener* listener : listeners)
        if (mListeners.contains(listener))
            tell(*listener);
}

bool KPTreeController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // Changes of these keys are announced by the explicit willChange and didChange calls in this
    // class, so the automatic notification is switched off for them.
    static const QStringList manual{kTreeContent,         kTreeArranged,      kTreeSelectionIndexPaths,
                                    kTreeSelectedObjects, kTreeSelectedNodes, kTreeSortDescriptors};
    return !manual.contains(key) && KPObject::automaticallyNotifiesObserversForKey(key);
}

QVariant KPTreeController::childrenOfObject(const QVariant& object) const
{
    if (mChildrenKeyPath.isEmpty())
        return {};
    return kpValueForKeyPath(object, mChildrenKeyPath);
}

QVariantList KPTreeController::childObjects(const KPTreeNode& node) const
{
    // Only an array holds children; anything else (a text, a number) leaves a leaf.
    const QVariant children = node.mParent ? childrenOfObject(node.mRepresentedObject) : mContent;
    return children.typeId() == QMetaType::QVariantList ? children.toList() : QVariantList();
}

QVariantList KPTreeController::arrangedChildObjects(const KPTreeNode& node) const
{
    // The root has depth 0, so nodes at depth 256 still get children and those at depth 257 get
    // none. This ends both lazy building and the recursion of reconcile on cyclic content.
    if (node.mDepth > kTreeMaximumDepth)
        return {};
    const QVariantList objects = childObjects(node);
    return node.mInGivenOrder || mSortDescriptors.isEmpty() ? objects
                                                            : KPSortDescriptor::sortedArray(objects, mSortDescriptors);
}

bool KPTreeController::leafOfNode(const KPTreeNode& node) const
{
    // The root is never a leaf, even with empty content.
    if (!node.mParent)
        return false;
    if (!mLeafKeyPath.isEmpty())
        return kpValueForKeyPath(node.mRepresentedObject, mLeafKeyPath).toBool();
    // Past the depth limit the made list is empty whatever the object holds, so there the objects
    // are read instead.
    if (node.mChildrenMade && node.mDepth <= kTreeMaximumDepth)
        return node.mChildren.isEmpty();
    return childObjects(node).isEmpty();
}

std::shared_ptr<KPTreeNode> KPTreeController::makeNode(const QVariant& object, KPTreeNode& parent, qsizetype index) const
{
    auto node = std::make_shared<KPTreeNode>(object, &parent, index);
    // The controller is const here because children are made from const getters; the node needs it
    // writable only to pass it on.
    node->mController = const_cast<KPTreeController*>(this);
    node->mDepth = parent.mDepth + 1;
    // Inherited so that a level made long after the arranging still follows that arranging's
    // choice between sorting and the given order.
    node->mInGivenOrder = parent.mInGivenOrder;
    return node;
}

void KPTreeController::makeChildren(const KPTreeNode& node) const
{
    // No listener is told: making nodes on demand shows what the content already held and is not a
    // change of the tree.
    const QVariantList objects = arrangedChildObjects(node);
    node.mChildren.clear();
    node.mChildren.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        node.mChildren.append(makeNode(objects[i], const_cast<KPTreeNode&>(node), i));
    node.mChildrenMade = true;
}

void KPTreeController::rearrangeObjects()
{
    arrange(true);
}

// Brings the made children of the node to the objects: nodes of objects that stay are kept (and
// their made children brought up to date in turn), the others leave, new objects get new nodes.
// Runs of rows inserted or removed are told as such while there are few; a new order of the kept
// nodes, or many runs, is told as one rearrangement.
void KPTreeController::reconcile(KPTreeNode& node, const QVariantList& objects, bool inGivenOrder,
                                 QList<std::shared_ptr<KPTreeNode>>& departed)
{
    // Each level goes through matching old nodes to new objects, telling and applying the
    // difference, and then descending into the kept nodes. Parents are finished before their
    // children, so a listener hears about a node's rows only after the node itself is in place.
    QList<std::shared_ptr<KPTreeNode>>& children = node.mChildren;
    const qsizetype oldCount = children.size();
    const qsizetype newCount = objects.size();
    bool same = oldCount == newCount;
    for (qsizetype i = 0; same && i < newCount; ++i)
        same = treeSameObject(children[i]->mRepresentedObject, objects[i]);
    if (!same) {
        // The old position of each new object's node, -1 for a new object. An object listed
        // twice takes its old nodes in order.
        QList<qsizetype> matched(newCount, -1);
        QList<qsizetype> newPosition(oldCount, -1);
        KPAddressIndex first(oldCount);
        QList<qsizetype> next(oldCount, -1);
        bool objectsOnly = true;
        // Runs backwards so that the index ends up holding the lowest old position of each object,
        // with next linking to the higher ones. For old rows [A, B, A] the index has A at 0 and
        // next[0] is 2.
        for (qsizetype i = oldCount - 1; objectsOnly && i >= 0; --i) {
            const KPObject* object = kpObjectInValue(children[i]->mRepresentedObject);
            objectsOnly = object != nullptr;
            const auto [found, added] = first.insert(object, i);
            if (!added) {
                next[i] = *found;
                *found = i;
            }
        }
        for (qsizetype j = 0; objectsOnly && j < newCount; ++j) {
            const KPObject* object = kpObjectInValue(objects[j]);
            objectsOnly = object != nullptr;
            qsizetype* found = first.find(object);
            // Takes the head of the chain and advances it. With old rows [A, B, A], new rows [A,
            // A, A] match 0, 2 and -1: the third A finds the chain used up and gets a new node.
            if (found && *found >= 0) {
                matched[j] = *found;
                newPosition[*found] = j;
                *found = next[*found];
            }
        }
        // Values that are no objects are compared by value: their rows are all replaced.
        if (!objectsOnly) {
            matched.fill(-1);
            newPosition.fill(-1);
        }
        bool inOrder = true;
        // The kept nodes are in order when their old positions strictly ascend. Only then can
        // removals and insertions alone produce the new list.
        for (qsizetype j = 0, last = -1; inOrder && j < newCount; ++j)
            if (matched[j] >= 0) {
                inOrder = matched[j] > last;
                last = matched[j];
            }
        // Old [A, B, C, D] and new [A, X, C, D, Y] give matched [0, -1, 2, 3, -1], so row 1 is
        // removed, leaving [A, C, D], and then X goes in at 1 and Y at 4.
        const auto removed = treeRuns(oldCount, [&](qsizetype i) { return newPosition[i] < 0; });
        const auto inserted = treeRuns(newCount, [&](qsizetype j) { return matched[j] < 0; });
        // Both kinds of runs count together: dropping every other row of 40 makes 20 runs and is
        // told as one rearrangement.
        if (inOrder && removed.size() + inserted.size() <= kTreeMostRunsTold) {
            const auto renumber = [&](qsizetype from) {
                for (qsizetype i = from; i < children.size(); ++i)
                    children[i]->mIndex = i;
            };
            // Goes from the last run to the first, because the runs hold old positions and a
            // removal shifts everything behind it.
            for (qsizetype r = removed.size() - 1; r >= 0; --r) {
                const auto [from, to] = removed[r];
                tellListeners([&](KPTreeChangeListener& l) { l.treeWillRemoveNodes(&node, from, to); });
                for (qsizetype i = from; i <= to; ++i) {
                    detach(*children[i]);
                    departed.append(children[i]);
                }
                children.remove(from, to - from + 1);
                // Indexes must be right before the listeners hear of the removal, since
                // indexPath() is built from them.
                renumber(from);
                tellListeners([](KPTreeChangeListener& l) { l.treeDidRemoveNodes(); });
            }
            // Goes from the first run to the last: once everything before a run is in place, its
            // new positions are also its positions in the list.
            for (const auto& [from, to] : inserted) {
                tellListeners([&](KPTreeChangeListener& l) { l.treeWillInsertNodes(&node, from, to); });
                // Opens the gap with null entries, which the loop below must fill before any
                // listener or renumbering touches the list.
                children.insert(from, to - from + 1, nullptr);
                for (qsizetype j = from; j <= to; ++j)
                    children[j] = makeNode(objects[j], node, j);
                renumber(to + 1);
                tellListeners([](KPTreeChangeListener& l) { l.treeDidInsertNodes(); });
            }
        } else {
            tellListeners([&](KPTreeChangeListener& l) { l.treeWillRearrangeNodes(&node); });
            QList<std::shared_ptr<KPTreeNode>> arranged;
            arranged.reserve(newCount);
            for (qsizetype j = 0; j < newCount; ++j) {
                if (matched[j] >= 0) {
                    // A kept node is the same object with a new index, so its made children and
                    // pointers held to it carry over.
                    arranged.append(children[matched[j]]);
                    arranged.last()->mIndex = j;
                } else {
                    arranged.append(makeNode(objects[j], node, j));
                }
            }
            // Must run before the list is overwritten, while the old positions still lead to the
            // leaving nodes.
            for (qsizetype i = 0; i < oldCount; ++i)
                if (newPosition[i] < 0) {
                    detach(*children[i]);
                    departed.append(children[i]);
                }
            children = std::move(arranged);
            tellListeners([&](KPTreeChangeListener& l) { l.treeDidRearrangeNodes(&node); });
        }
    }
    // Runs even when the rows are unchanged, because the objects' own children or leaf values may
    // have changed. Children not made yet stay unmade and will be read fresh.
    for (const auto& child : children) {
        child->mInGivenOrder = inGivenOrder;
        child->mLeafKnown = false;
        child->mHasChildren = -1;
        if (child->mChildrenMade)
            reconcile(*child, arrangedChildObjects(*child), inGivenOrder, departed);
    }
}

void KPTreeController::arrange(bool sorts, bool replacing)
{
    // The selected nodes that stay in the tree stay selected, wherever they move.
    QList<std::shared_ptr<KPTreeNode>> selected;
    // The content may already be the new one here, but the paths still lead to the old nodes:
    // every path in mSelection was looked up or taken from a node, so the nodes along it are made.
    for (const KPIndexPath& path : mSelection)
        if (KPTreeNode* node = nodeAtIndexPath(path))
            selected.append(std::static_pointer_cast<KPTreeNode>(node->shared_from_this()));
    // The four keys are bracketed around the whole arranging and closed in reverse order, after
    // mSelection holds the new paths.
    willChangeValueForKey(kTreeArranged);
    willChangeValueForKey(kTreeSelectionIndexPaths);
    willChangeValueForKey(kTreeSelectedObjects);
    willChangeValueForKey(kTreeSelectedNodes);
    // Nodes that leave stay alive until every listener has been told.
    QList<std::shared_ptr<KPTreeNode>> departed;
    // Set on the root before anything is read, as arrangedChildObjects and makeNode take the order
    // from it. A later arranging that sorts clears it again.
    mRoot->mInGivenOrder = !sorts;
    mNodesChanged = false;
    ++mArrangementCount;
    // A view of an empty tree asks only whether the root has children: it is told that the
    // answer may have changed, as no rows it knows of are.
    const bool rootAsked = mRoot->mHasChildren >= 0;
    mRoot->mHasChildren = -1;
    if (mRoot->mChildrenMade && replacing) {
        tellListeners([&](KPTreeChangeListener& l) { l.treeWillRearrangeNodes(mRoot.get()); });
        // The old nodes are detached before the listeners get the "did" call, so isInTree already
        // answers false for them there. The root stays unmade until its children are asked for
        // again.
        departed = std::move(mRoot->mChildren);
        mRoot->mChildren.clear();
        for (const auto& child : departed)
            detach(*child);
        mRoot->mChildrenMade = false;
        tellListeners([&](KPTreeChangeListener& l) { l.treeDidRearrangeNodes(mRoot.get()); });
    } else {
        if (mRoot->mChildrenMade)
            reconcile(*mRoot, arrangedChildObjects(*mRoot), !sorts, departed);
        // Nothing moved: views still show the objects' values again.
        if ((mRoot->mChildrenMade || rootAsked) && !mNodesChanged) {
            tellListeners([&](KPTreeChangeListener& l) { l.treeWillRearrangeNodes(mRoot.get()); });
            tellListeners([&](KPTreeChangeListener& l) { l.treeDidRearrangeNodes(mRoot.get()); });
        }
    }
    // Distinct nodes stay at distinct paths.
    QList<KPIndexPath> kept;
    kept.reserve(selected.size());
    // Paths are taken from the surviving nodes themselves: an object selected at [2] that sorts to
    // the front becomes [0]. After a replacing arrangement no old node is in the tree, so the
    // selection ends up empty.
    for (const auto& node : selected)
        if (isInTree(node.get()))
            kept.append(node->indexPath());
    mSelection = std::move(kept);
    didChangeValueForKey(kTreeSelectedNodes);
    didChangeValueForKey(kTreeSelectedObjects);
    didChangeValueForKey(kTreeSelectionIndexPaths);
    didChangeValueForKey(kTreeArranged);
}

void KPTreeController::setContent(const QVariant& content)
{
    // The content change is closed before the tree is arranged, so an observer of "content" can
    // still meet the old nodes.
    willChangeValueForKey(kTreeContent);
    mContent = content;
    didChangeValueForKey(kTreeContent);
    rearrangeObjects();
}

void KPTreeController::setContentInArrangedOrder(const QVariant& content)
{
    willChangeValueForKey(kTreeContent);
    mContent = content;
    didChangeValueForKey(kTreeContent);
    arrange(false);
}

void KPTreeController::replaceContentInArrangedOrder(const QVariant& content)
{
    willChangeValueForKey(kTreeContent);
    mContent = content;
    didChangeValueForKey(kTreeContent);
    arrange(false, true);
}

void KPTreeController::setSortDescriptors(const QList<KPSortDescriptor>& descriptors)
{
    willChangeValueForKey(kTreeSortDescriptors);
    mSortDescriptors = descriptors;
    didChangeValueForKey(kTreeSortDescriptors);
    rearrangeObjects();
}

void KPTreeController::setChildrenKeyPath(const QString& keyPath)
{
    mChildrenKeyPath = keyPath;
    rearrangeObjects();
}

KPTreeNode* KPTreeController::nodeAtIndexPath(const KPIndexPath& path) const
{
    // An empty path would lead to the root, which is not a selectable node.
    if (path.isEmpty())
        return nullptr;
    return mRoot->descendantNodeAtIndexPath(path);
}

bool KPTreeController::setSelectionIndexPaths(const QList<KPIndexPath>& paths)
{
    // Distinct paths lead to distinct nodes: a path given twice is found by its node, marked with
    // this call's pass. The list given is kept as it is unless a path is left out.
    const quint64 pass = ++mSelectionPass;
    QList<KPIndexPath> selection;
    bool leftOut = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // For paths [p, p, q] the second p finds its node already marked, so the selection starts
        // as [p] and q is appended to give [p, q]. Since each call has a new pass number, old
        // marks need no clearing.
        KPTreeNode* node = nodeAtIndexPath(paths[i]);
        const bool taken = node && node->mSelectionPass == pass;
        if (node)
            node->mSelectionPass = pass;
        if (!node || taken) {
            if (!leftOut)
                selection = paths.first(i);
            leftOut = true;
        } else if (leftOut) {
            selection.append(paths[i]);
        }
    }
    if (!leftOut)
        selection = paths;
    // The comparison includes order, so the same paths in another order count as a change. An
    // equal list returns without notifying observers.
    if (selection == mSelection)
        return false;
    willChangeValueForKey(kTreeSelectionIndexPaths);
    willChangeValueForKey(kTreeSelectedObjects);
    willChangeValueForKey(kTreeSelectedNodes);
    mSelection = std::move(selection);
    didChangeValueForKey(kTreeSelectedNodes);
    didChangeValueForKey(kTreeSelectedObjects);
    didChangeValueForKey(kTreeSelectionIndexPaths);
    return true;
}

QList<KPTreeNode*> KPTreeController::selectedNodes() const
{
    QList<KPTreeNode*> nodes;
    for (const KPIndexPath& path : mSelection) {
        if (KPTreeNode* node = nodeAtIndexPath(path))
            nodes.append(node);
    }
    return nodes;
}

QVariantList KPTreeController::selectedObjects() const
{
    QVariantList objects;
    for (KPTreeNode* node : selectedNodes())
        objects.append(node->representedObject());
    return objects;
}

QVariant KPTreeController::valueForKey(const QString& key) const
{
    if (key == kTreeContent)
        return mContent;
    // Gives the root node, which stays the same object across arrangings; only its children
    // change.
    if (key == kTreeArranged)
        return kpObjectValue(mRoot);
    if (key == kTreeSelectedObjects)
        return selectedObjects();
    if (key == kTreeSelectedNodes) {
        QVariantList nodes;
        for (KPTreeNode* node : selectedNodes())
            nodes.append(kpObjectValue(node->shared_from_this()));
        return nodes;
    }
    if (key == kTreeSelectionIndexPaths) {
        QVariantList paths;
        for (const KPIndexPath& path : mSelection)
            paths.append(indexPathValue(path));
        return paths;
    }
    return KPObject::valueForKey(key);
}
