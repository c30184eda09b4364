#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the task factories share: their transaction, the undo of a failed call's inserts, the
// lookup of identifier arrays and their error entries.
namespace KorvaneJobs {

// One transaction that ends on every path: explicitly on returns, from the destructor (its
// errors swallowed) when an exception unwinds the call.
class KXFactoryTransaction
{
public:
    explicit KXFactoryTransaction(KDManagedObjectContext* context)
        : mContext(context), mTransaction(context->beginTransactionWithName(QString()))
    {
    }
    ~KXFactoryTransaction();
    void end();
    KXFactoryTransaction(const KXFactoryTransaction&) = delete;
    KXFactoryTransaction& operator=(const KXFactoryTransaction&) = delete;

private:
    KDManagedObjectContext* mContext;
    KDManagedObjectTransactionRef mTransaction;
};

// The objects one call inserted, deleted again (with what they own) unless the call succeeds,
// also when an exception unwinds it, so that the transaction's end never saves half a job.
class KXFactoryInserts
{
public:
    explicit KXFactoryInserts(KDManagedObjectContext* context) : mContext(context) {}
    ~KXFactoryInserts();
    void add(const KPManagedObjectRef& object) { mObjects.append(object); }
    void keep() { mKept = true; }
    void discard();
    const QList<KPManagedObjectRef>& objects() const { return mObjects; }
    KXFactoryInserts(const KXFactoryInserts&) = delete;
    KXFactoryInserts& operator=(const KXFactoryInserts&) = delete;

private:
    KDManagedObjectContext* mContext;
    QList<KPManagedObjectRef> mObjects;
    bool mKept = false;
};

// The context's objects for the identifiers, in order; none when one is null, cannot be found
// or is not of the class.
std::optional<QList<KPManagedObjectRef>> factoryObjectsForIDs(const QList<KPManagedObjectID>& ids,
                                                              KDManagedObjectContext* context);
template <typename T>
std::optional<QList<std::shared_ptr<T>>> factoryObjectsForIDs(const QList<KPManagedObjectID>& ids,
                                                              KDManagedObjectContext* context)
{
    const std::optional<QList<KPManagedObjectRef>> objects = factoryObjectsForIDs(ids, context);
    if (!objects) return std::nullopt;
    QList<std::shared_ptr<T>> typed;
    typed.reserve(objects->size());
    for (const KPManagedObjectRef& object : *objects) {
        auto cast = std::dynamic_pointer_cast<T>(object);
        if (!cast) return std::nullopt;
        typed.append(cast);
    }
    return typed;
}

// The permanent identifiers of the objects in order, obtained in one pass; none (with the
// error) when the store cannot give them.
std::optional<QList<KPManagedObjectID>> factoryPermanentIDs(KDManagedObjectContext* context,
                                                            const QList<KPManagedObjectRef>& objects, KPError* error);

// An error entry of a factory's class operation: level 0, tag "error", module "KorvaneJobs",
// metadata "class", "prettyFunctionOutput" (the operation's signature) and "pointer".
void logFactoryError(const QString& className, const QString& signature, const QString& message);

// The inserts of one task factory call in a transaction of its own: insertTask(i) inserts the
// i-th of count tasks (null when the insert failed). The tasks' permanent identifiers in creation
// order; on a failure (logged) every task of the call is deleted again, with what it owns, and
// the answer is none. The transaction ends on every path.
std::optional<QList<KPManagedObjectID>> insertTasksInTransaction(
    KDManagedObjectContext* context, qsizetype count, const std::function<KPManagedObjectRef(qsizetype)>& insertTask,
    const QString& className, const QString& signature);

// The tasks of a tape job: a plain task named "init", one task for each pair of an outer and an
// inner object (outer loop first, both in their order), a plain task named "reset".
std::optional<QList<KPManagedObjectID>> changerFramedTaskIDs(
    KDManagedObjectContext* context, qsizetype outerCount, qsizetype innerCount,
    const std::function<KPManagedObjectRef(qsizetype outer, qsizetype inner)>& insertPair, const QString& className,
    const QString& signature);

} // namespace KorvaneJobs
