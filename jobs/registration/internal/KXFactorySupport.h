#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// What the job and task factories share: a transaction that ends on every path, the lookup of
// an identifier list, and their error entries.
namespace KXFactorySupport {

// The factories' transaction: one that ends on every path.
using Transaction = KXJobsModelAccess::Transaction;

// The context's objects of the identifiers, in order, each of the class; none as soon as one
// is missing or of another class.
template <typename T>
std::optional<QList<std::shared_ptr<T>>> objectsForIDs(const QList<KPManagedObjectID>& ids, KDManagedObjectContext* context)
{
    QVariantList values;
    values.reserve(ids.size());
    for (const KPManagedObjectID& id : ids)
        values.append(QVariant::fromValue(id));
    const std::optional<QList<KPManagedObjectRef>> objects =
        KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs(values, context);
    if (!objects)
        return std::nullopt;
    QList<std::shared_ptr<T>> typed;
    typed.reserve(objects->size());
    for (const KPManagedObjectRef& object : *objects) {
        auto cast = std::dynamic_pointer_cast<T>(object);
        if (!cast)
            return std::nullopt;
        typed.append(cast);
    }
    return typed;
}

// The object of a permanent identifier as the class; null for a null identifier, a missing
// object or another class (no exception).
template <typename T> std::shared_ptr<T> objectForID(const KPManagedObjectID& id, KDManagedObjectContext* context)
{
    if (id.isNull() || id.isTemporaryID())
        return nullptr;
    return std::dynamic_pointer_cast<T>(context->existingObjectWithPermanentID(id));
}

// An error entry of the jobs library for a factory's class operation: level 0, tag "error",
// the class name, the operation's full signature and the class's own address.
void logError(const QString& className, const char* signature, const void* anchor, const QString& message);

} // namespace KXFactorySupport
