#include "platform/ui/KPTreeController.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPArrayController.h"

#include <QSet>

namespace {
const QString kTreeContent = QStringLiteral("content");
const QString kTreeArranged = QStringLiteral("arrangedObjects");
const QString kTreeSelectionIndexPaths = QStringLiteral("selectionIndexPaths");
const QString kTreeSelectedObjects = QStringLiteral("selectedObjects");
const QString kTreeSelectedNodes = QStringLiteral("selectedNodes");
const QString kTreeSortDescriptors = QStringLiteral("sortDescriptors");
// A content whose children lead back to an ancestor would build without end.
constexpr int kTreeMaximumDepth = 256;

QVariantList indexPathValue(const KPIndexPath& path)
{
    QVariantList list;
    for (quint64 index : path)
        list.append(qulonglong(index));
    return list;
}
} // namespace

KPTreeNode::KPTreeNode(QVariant representedObject, KPTreeNode* parent, KPIndexPath indexPath)
    : mRepresentedObject(std::move(representedObject)), mParent(parent), mIndexPath(std::move(indexPath))
{
}

KPTreeNode* KPTreeNode::descendantNodeAtIndexPath(const KPIndexPath& path) const
{
    const KPTreeNode* node = this;
    for (quint64 index : path) {
        if (index >= quint64(node->mChildren.size()))
            return nullptr;
        node = node->mChildren[qsizetype(index)].get();
    }
    return const_cast<KPTreeNode*>(node);
}

QVariant KPTreeNode::valueForKey(const QString& key) const
{
    if (key == QLatin1String("representedObject"))
        return mRepresentedObject;
    if (key == QLatin1String("parentNode"))
        return mParent ? kpObjectValue(const_cast<KPTreeNode*>(mParent)->shared_from_this()) : QVariant();
    if (key == QLatin1String("childNodes")) {
        QVariantList nodes;
        for (const auto& child : mChildren)
            nodes.append(kpObjectValue(child));
        return nodes;
    }
    if (key == QLatin1String("isLeaf") || key == QLatin1String("leaf"))
        return mLeaf;
    if (key == QLatin1String("indexPath"))
        return indexPathValue(mIndexPath);
    return KPObject::valueForKey(key);
}

KPTreeController::KPTreeController() : mRoot(std::make_shared<KPTreeNode>(QVariant(), nullptr, KPIndexPath{})) {}
KPTreeController::~KPTreeController() = default;

bool KPTreeController::automaticallyNotifiesObserversForKey(const QString& key) const
{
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

void KPTreeController::build(std::shared_ptr<KPTreeNode>& node, const QVariantList& unsorted, int depth, bool sorts)
{
    const QVariantList objects =
        !sorts || mSortDescriptors.isEmpty() ? unsorted : KPSortDescriptor::sortedArray(unsorted, mSortDescriptors);
    node->mChildren.clear();
    node->mLeaf = objects.isEmpty() && node->mParent;
    if (depth > kTreeMaximumDepth)
        return;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        KPIndexPath path = node->mIndexPath;
        path.append(quint64(i));
        auto child = std::make_shared<KPTreeNode>(objects[i], node.get(), path);
        const QVariant children = childrenOfObject(objects[i]);
        // Only an array holds children; anything else (a text, a number) leaves a leaf.
        build(child, children.typeId() == QMetaType::QVariantList ? children.toList() : QVariantList(), depth + 1, sorts);
        if (!mLeafKeyPath.isEmpty())
            child->mLeaf = kpValueForKeyPath(objects[i], mLeafKeyPath).toBool();
        node->mChildren.append(std::move(child));
    }
}

void KPTreeController::rearrangeObjects()
{
    arrange(true);
}

void KPTreeController::arrange(bool sorts)
{
    const QVariantList selected = selectedObjects();
    willChangeValueForKey(kTreeArranged);
    willChangeValueForKey(kTreeSelectionIndexPaths);
    willChangeValueForKey(kTreeSelectedObjects);
    willChangeValueForKey(kTreeSelectedNodes);
    mRoot = std::make_shared<KPTreeNode>(QVariant(), nullptr, KPIndexPath{});
    mRoot->mLeaf = false;
    const QVariantList roots =
        mContent.typeId() == QMetaType::QVariantList ? mContent.toList() : QVariantList();
    build(mRoot, roots, 0, sorts);
    // The selection keeps the paths that still lead to the same objects.
    QList<KPIndexPath> kept;
    for (const KPIndexPath& path : mSelection) {
        KPTreeNode* node = nodeAtIndexPath(path);
        if (node && KPArrayController::indexOfObject(selected, node->representedObject()) >= 0)
            kept.append(path);
    }
    mSelection = kept;
    didChangeValueForKey(kTreeSelectedNodes);
    didChangeValueForKey(kTreeSelectedObjects);
    didChangeValueForKey(kTreeSelectionIndexPaths);
    didChangeValueForKey(kTreeArranged);
}

void KPTreeController::setContent(const QVariant& content)
{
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
    if (path.isEmpty())
        return nullptr;
    return mRoot->descendantNodeAtIndexPath(path);
}

bool KPTreeController::setSelectionIndexPaths(const QList<KPIndexPath>& paths)
{
    QList<KPIndexPath> selection;
    QSet<KPIndexPath> seen;
    seen.reserve(paths.size());
    for (const KPIndexPath& path : paths) {
        if (nodeAtIndexPath(path) && !seen.contains(path)) {
            seen.insert(path);
            selection.append(path);
        }
    }
    if (selection == mSelection)
        return false;
    willChangeValueForKey(kTreeSelectionIndexPaths);
    willChangeValueForKey(kTreeSelectedObjects);
    willChangeValueForKey(kTreeSelectedNodes);
    mSelection = selection;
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
