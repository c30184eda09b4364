#pragma once

#include "platform/ui/KPTreeController.h"

#include <optional>

// A tree controller that finds the index path of a model object in its content, upward through
// parentKeyPath when model objects know their parent, else downward from the content, so that
// code can select model objects rather than tree nodes.
class KUTreeController : public KPTreeController
{
    KP_OBJECT(KUTreeController)

public:
    QString parentKeyPath() const { return mParentKeyPath; }
    void setParentKeyPath(const QString& keyPath) { mParentKeyPath = keyPath; }

    // Selects the paths of the objects (model objects or tree nodes) in the given order,
    // leaving out those without a path.
    void setSelectedObjects(const QVariantList& objects);

    // The object's path in the content; none when the content is not an array or the object is
    // missing from the tree (at any level of the walk).
    std::optional<KPIndexPath> indexPathToObject(const QVariant& object) const;
    std::optional<KPIndexPath> indexPathToObject(const QVariant& object, const std::optional<KPIndexPath>& path) const;
    std::optional<KPIndexPath> indexPathToObject(const QVariant& object, const QVariant& children) const;

    bool isLeaf(const QVariant& object) const;
    qint64 childCountOfObject(const QVariant& object) const;

private:
    QString mParentKeyPath;
};
