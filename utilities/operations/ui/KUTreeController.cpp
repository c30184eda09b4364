/*
 * Finds the index path of a model object or tree node in the controller's content and selects
 * objects by those paths. The one-argument indexPathToObject() takes a tree node's own path, walks
 * upward when a parent key path is set, and otherwise searches downward from the content.
 * setSelectedObjects() collects such paths for the base class to select. isLeaf() and
 * childCountOfObject() also ask a tree node first and fall back on the key paths for model
 * objects.
 */
#include "utilities/operations/ui/KUTreeController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPArrayController.h"

KP_REGISTER_CLASS(KUTreeController, KPTreeController);

namespace {
// Null means that the object is a plain model object, and callers then read it through key paths.
std::shared_ptr<KPTreeNode> treeNodeOf(const QVariant& object)
{
    return kpObjectFromValue<KPTreeNode>(object);
}

// Wraps the child nodes as values, so that nodes and model children go through the same list code.
QVariantList nodeValues(const KPTreeNode& node)
{
    QVariantList nodes;
    for (const auto& child : node.childNodes())
        nodes.append(kpObjectValue(child));
    return nodes;
}

qsizetype indexAmong(const QVariantList& siblings, const QVariant& object)
{
    return KPArrayController::indexOfObject(siblings, object);
}
} // namespace

void KUTreeController::setSelectedObjects(const QVariantList& objects)
{
    // Paths are gathered first and set in one call, so the selection changes once; if no object
    // has a path, the list passed on is empty.
    QList<KPIndexPath> paths;
    for (const QVariant& object : objects) {
        if (const std::optional<KPIndexPath> path = indexPathToObject(object))
            paths.append(*path);
    }
    setSelectionIndexPaths(paths);
}

std::optional<KPIndexPath> KUTreeController::indexPathToObject(const QVariant& object) const
{
    if (content().typeId() != QMetaType::QVariantList)
        return std::nullopt;
    if (const auto node = treeNodeOf(object))
        return node->indexPath();
    // The typed empty optional picks the upward overload; the QVariant in the last line picks the
    // downward one.
    if (!mParentKeyPath.isEmpty())
        return indexPathToObject(object, std::optional<KPIndexPath>());
    return indexPathToObject(object, content());
}

std::optional<KPIndexPath> KUTreeController::indexPathToObject(const QVariant& object,
                                                               const std::optional<KPIndexPath>& path) const
{
    // A given path is the tail of the result, as indexes are put in front of it: with path {5}, an
    // object at {1, 1} gives {1, 1, 5}.
    KPIndexPath walked = path.value_or(KPIndexPath{});
    QVariant current = object;
    // Each step goes one level up; a chain of parents longer than any tree is a loop.
    for (int depth = 0; depth < 4096; ++depth) {
        QVariant parent;
        const auto node = treeNodeOf(current);
        if (node) {
            // The root node stands for no parent.
            KPTreeNode* parentNode = node->parentNode();
            // A parent without a parent of its own is the root, so the value stays null and the
            // walk ends at the content.
            if (parentNode && parentNode->parentNode())
                parent = kpObjectValue(parentNode->shared_from_this());
        } else {
            parent = kpValueForKeyPath(current, mParentKeyPath);
        }
        const bool hasParent = !kpIsNullOrMissing(parent);
        QVariant siblings;
        if (!hasParent)
            siblings = content();
        else if (const auto parentNode = treeNodeOf(parent))
            siblings = nodeValues(*parentNode);
        else
            siblings = childrenOfObject(parent);

        // Stays 0 when the siblings are not a list, since they then have no order to search.
        quint64 index = 0;
        if (siblings.typeId() == QMetaType::QVariantList) {
            const qsizetype found = indexAmong(siblings.toList(), current);
            // Missing from its siblings: the object is not in the tree, so it has no path.
            if (found < 0)
                return std::nullopt;
            index = quint64(found);
        }
        // The walk runs from the object to the top, so each index goes in front. For D in content
        // [A, B] with B holding [C, D], 1 is found first, then 1 for B: {1, 1}.
        walked.prepend(index);
        if (!hasParent)
            return walked;
        current = parent;
    }
    return std::nullopt;
}

// Searches depth first: each child is compared before its own children are searched, and the first
// match wins. An object that appears twice gets the path met first in that order.
std::optional<KPIndexPath> KUTreeController::indexPathToObject(const QVariant& object, const QVariant& children) const
{
    if (kpIsNullOrMissing(object) || children.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = children.toList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariant& child = list[i];
        if (KPArrayController::sameObject(child, object))
            return KPIndexPath{quint64(i)};
        const auto node = treeNodeOf(child);
        const QVariant grandchildren = node ? QVariant(nodeValues(*node)) : childrenOfObject(child);
        if (std::optional<KPIndexPath> below = indexPathToObject(object, grandchildren)) {
            // The path from below starts at the child's level, so this child's index goes in
            // front: {0} found under child 2 becomes {2, 0}.
            below->prepend(quint64(i));
            return below;
        }
    }
    return std::nullopt;
}

// The first source that is set decides: leaf key path, then count, then children. With none set,
// an object is not a leaf although childCountOfObject() gives 0 for it.
bool KUTreeController::isLeaf(const QVariant& object) const
{
    if (const auto node = treeNodeOf(object))
        return node->isLeaf();
    if (!leafKeyPath().isEmpty())
        return kpValueForKeyPath(object, leafKeyPath()).toBool();
    if (!countKeyPath().isEmpty())
        return kpValueForKeyPath(object, countKeyPath()).toLongLong() == 0;
    if (!childrenKeyPath().isEmpty())
        return childrenOfObject(object).toList().isEmpty();
    return false;
}

qint64 KUTreeController::childCountOfObject(const QVariant& object) const
{
    if (const auto node = treeNodeOf(object))
        return node->childNodes().size();
    if (!countKeyPath().isEmpty())
        return kpValueForKeyPath(object, countKeyPath()).toLongLong();
    if (!childrenKeyPath().isEmpty())
        return childrenOfObject(object).toList().size();
    return 0;
}
