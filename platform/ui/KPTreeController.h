#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <QVariantList>
#include <memory>

using KPIndexPath = QList<quint64>;

// A node of a tree controller's tree: the represented object, its parent node, child nodes and
// index path. Observable by key: "representedObject", "parentNode", "childNodes", "isLeaf",
// "indexPath".
class KPTreeNode : public KPObject
{
    KP_OBJECT(KPTreeNode)

public:
    KPTreeNode(QVariant representedObject, KPTreeNode* parent, KPIndexPath indexPath);

    QVariant representedObject() const { return mRepresentedObject; }
    KPTreeNode* parentNode() const { return mParent; }
    const QList<std::shared_ptr<KPTreeNode>>& childNodes() const { return mChildren; }
    bool isLeaf() const { return mLeaf; }
    KPIndexPath indexPath() const { return mIndexPath; }
    // The node at a path below this node; null when the path leaves the tree.
    KPTreeNode* descendantNodeAtIndexPath(const KPIndexPath& path) const;

    QVariant valueForKey(const QString& key) const override;

private:
    friend class KPTreeController;
    QVariant mRepresentedObject;
    KPTreeNode* mParent;
    KPIndexPath mIndexPath;
    QList<std::shared_ptr<KPTreeNode>> mChildren;
    bool mLeaf = true;
};

// The objects of an outline: content (the root objects), children read through the children
// key path, leaf and count key paths, a tree of nodes ("arrangedObjects", its root node
// representing nothing) and the selection as index paths. Observable keys: "content",
// "arrangedObjects", "selectionIndexPaths", "selectedObjects", "selectedNodes", "sortDescriptors"
// (the children of every node are ordered by them, stable for ties). Main thread only.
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
    QString childrenKeyPath() const { return mChildrenKeyPath; }
    void setChildrenKeyPath(const QString& keyPath);
    QString countKeyPath() const { return mCountKeyPath; }
    void setCountKeyPath(const QString& keyPath) { mCountKeyPath = keyPath; }
    QString leafKeyPath() const { return mLeafKeyPath; }
    void setLeafKeyPath(const QString& keyPath) { mLeafKeyPath = keyPath; }
    QList<KPSortDescriptor> sortDescriptors() const { return mSortDescriptors; }
    void setSortDescriptors(const QList<KPSortDescriptor>& descriptors);
    // Builds the nodes again from the content (after the children changed).
    void rearrangeObjects();

    KPTreeNode* arrangedRoot() const { return mRoot.get(); }
    KPTreeNode* nodeAtIndexPath(const KPIndexPath& path) const;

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
    void build(std::shared_ptr<KPTreeNode>& node, const QVariantList& objects, int depth, bool sorts);
    void arrange(bool sorts);

    QVariant mContent;
    QString mChildrenKeyPath;
    QString mCountKeyPath;
    QString mLeafKeyPath;
    std::shared_ptr<KPTreeNode> mRoot;
    QList<KPIndexPath> mSelection;
    QList<KPSortDescriptor> mSortDescriptors;
};

Q_DECLARE_METATYPE(KPIndexPath)
