#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <QVariantList>
#include <functional>
#include <memory>

using KPIndexPath = QList<quint64>;

class KPTreeController;

// A node of a tree controller's tree: the represented object, its parent node, child nodes and
// index path. Observable by key: "representedObject", "parentNode", "childNodes", "isLeaf",
// "indexPath". Child nodes are made when they are first asked for, so a tree of many objects
// costs only the nodes that are looked at; a node keeps its identity while its object stays in
// the tree, across rearranging.
class KPTreeNode : public KPObject
{
    KP_OBJECT(KPTreeNode)

public:
    KPTreeNode(QVariant representedObject, KPTreeNode* parent, qsizetype indexInParent);

    QVariant representedObject() const { return mRepresentedObject; }
    KPTreeNode* parentNode() const { return mParent; }
    const QList<std::shared_ptr<KPTreeNode>>& childNodes() const;
    // Whether the node has child nodes, answered without making them when they are not made yet.
    bool hasChildNodes() const;
    bool isLeaf() const;
    KPIndexPath indexPath() const;
    qsizetype indexInParent() const { return mIndex; }
    // The node at a path below this node; null when the path leaves the tree.
    KPTreeNode* descendantNodeAtIndexPath(const KPIndexPath& path) const;

    QVariant valueForKey(const QString& key) const override;

private:
    friend class KPTreeController;
    QVariant mRepresentedObject;
    KPTreeNode* mParent;
    // Null once the node has left its controller's tree: it then makes no children.
    KPTreeController* mController = nullptr;
    qsizetype mIndex;
    int mDepth = 0;
    // Children in the order the objects give them, without the sort descriptors.
    bool mInGivenOrder = false;
    mutable bool mChildrenMade = false;
    mutable bool mLeafKnown = false;
    mutable bool mLeaf = true;
    // Whether the children not made yet would be any: -1 until asked (views ask every row).
    mutable qint8 mHasChildren = -1;
    mutable QList<std::shared_ptr<KPTreeNode>> mChildren;
    // The last setSelectionIndexPaths pass that reached the node (paths given twice).
    quint64 mSelectionPass = 0;
};

// Told of every change of a tree controller's nodes, before and after it, so that an item model
// can announce rows inserted, removed or rearranged in place of a reset. Between a "will" and
// its "did" the nodes are in the old state; after it in the new one. Nodes that left the tree
// stay alive until the outermost change is told.
class KPTreeChangeListener
{
public:
    KPTreeChangeListener() = default;
    virtual ~KPTreeChangeListener();
    KPTreeChangeListener(const KPTreeChangeListener&) = delete;
    KPTreeChangeListener& operator=(const KPTreeChangeListener&) = delete;

    // Child nodes first to last (inclusive) of the parent.
    virtual void treeWillInsertNodes(KPTreeNode* parent, qsizetype first, qsizetype last) = 0;
    virtual void treeDidInsertNodes() = 0;
    virtual void treeWillRemoveNodes(KPTreeNode* parent, qsizetype first, qsizetype last) = 0;
    virtual void treeDidRemoveNodes() = 0;
    // Any change of the parent's children at once: rows reordered, inserted and removed. Nodes
    // that left the tree answer isInTree false afterwards.
    virtual void treeWillRearrangeNodes(KPTreeNode* parent) = 0;
    virtual void treeDidRearrangeNodes(KPTreeNode* parent) = 0;

    // Starts and stops listening; the controller's end stops it as well.
    void listenToTree(KPTreeController* controller);
    KPTreeController* listenedTree() const { return mTree; }

private:
    friend class KPTreeController;
    KPTreeController* mTree = nullptr;
};

// The objects of an outline: content (the root objects), children read through the children
// key path, leaf and count key paths, a tree of nodes ("arrangedObjects", its root node
// representing nothing) and the selection as index paths. Observable keys: "content",
// "arrangedObjects", "selectionIndexPaths", "selectedObjects", "selectedNodes", "sortDescriptors"
// (the children of every node are ordered by them, stable for ties). Arranging again keeps the
// nodes of objects still present and changes only what changed; the selection follows the
// selected nodes that stay. Main thread only.
class KPTreeController : public KPObject
{
    KP_OBJECT(KPTreeController)

public:
    KPTreeController();
    ~KPTreeController() override;

    QVariant content() const { return mContent; }
    // An array of root objects; anything else makes an empty tree.
    void setContent(const QVariant& content);
    // Content whose objects and children the caller has already put in the order of the sort
    // descriptors at every level: the tree is built without sorting again (the same tree,
    // without reading every object's sort keys).
    void setContentInArrangedOrder(const QVariant& content);
    // The same for content none of whose objects is in the tree yet (a rebuild's new objects):
    // the nodes all leave without matching old objects to new, listeners are told one
    // rearrangement of the root, and the new nodes are made when first asked for. An object
    // that was in the tree gets a new node all the same.
    void replaceContentInArrangedOrder(const QVariant& content);
    QString childrenKeyPath() const { return mChildrenKeyPath; }
    void setChildrenKeyPath(const QString& keyPath);
    QString countKeyPath() const { return mCountKeyPath; }
    void setCountKeyPath(const QString& keyPath) { mCountKeyPath = keyPath; }
    QString leafKeyPath() const { return mLeafKeyPath; }
    void setLeafKeyPath(const QString& keyPath) { mLeafKeyPath = keyPath; }
    QList<KPSortDescriptor> sortDescriptors() const { return mSortDescriptors; }
    void setSortDescriptors(const QList<KPSortDescriptor>& descriptors);
    // Reads the content and the children of the nodes made so far again (after the children
    // changed) and sorts them.
    void rearrangeObjects();

    KPTreeNode* arrangedRoot() const { return mRoot.get(); }
    // Moves on at every arranging: what was derived from the nodes under an older count may no
    // longer hold (the root node stays the same one).
    quint64 arrangementCount() const { return mArrangementCount; }
    KPTreeNode* nodeAtIndexPath(const KPIndexPath& path) const;
    // Whether the node is in this controller's tree now.
    static bool isInTree(const KPTreeNode* node) { return node && node->mController; }

    QList<KPIndexPath> selectionIndexPaths() const { return mSelection; }
    // Paths outside the tree are left out; true when the selection changed.
    bool setSelectionIndexPaths(const QList<KPIndexPath>& paths);
    QList<KPTreeNode*> selectedNodes() const;
    QVariantList selectedObjects() const;

    // The children of an object by the children key path; an invalid value without one.
    QVariant childrenOfObject(const QVariant& object) const;

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    friend class KPTreeNode;
    friend class KPTreeChangeListener;
    QVariantList childObjects(const KPTreeNode& node) const;
    QVariantList arrangedChildObjects(const KPTreeNode& node) const;
    void makeChildren(const KPTreeNode& node) const;
    bool leafOfNode(const KPTreeNode& node) const;
    std::shared_ptr<KPTreeNode> makeNode(const QVariant& object, KPTreeNode& parent, qsizetype index) const;
    void arrange(bool sorts, bool replacing = false);
    void reconcile(KPTreeNode& node, const QVariantList& objects, bool inGivenOrder,
                   QList<std::shared_ptr<KPTreeNode>>& departed);
    void tellListeners(const std::function<void(KPTreeChangeListener&)>& tell);
    static void detach(KPTreeNode& node);

    QVariant mContent;
    QString mChildrenKeyPath;
    QString mCountKeyPath;
    QString mLeafKeyPath;
    std::shared_ptr<KPTreeNode> mRoot;
    QList<KPIndexPath> mSelection;
    QList<KPSortDescriptor> mSortDescriptors;
    QList<KPTreeChangeListener*> mListeners;
    // Set when an arranging changed the nodes; a rearranging that changed none is told as well.
    bool mNodesChanged = false;
    quint64 mArrangementCount = 0;
    quint64 mSelectionPass = 0;
};

Q_DECLARE_METATYPE(KPIndexPath)
