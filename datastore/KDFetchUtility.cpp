/*
 * Builds a fetch request from an entity name, an optional predicate and two flags, and runs it
 * while holding the context's lock. The public functions are thin wrappers over two local helpers,
 * one for counts and one for lists, which share the request builder. Failures become plain
 * answers: 0 for a count, nullopt for a list. A caller of a count can therefore tell a failure
 * from an entity without objects by the log alone.
 */
#include "datastore/KDFetchUtility.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

namespace {
// Releases the lock in the destructor, so an exception thrown by the fetch cannot leave the
// context locked.
struct ContextLock
{
    KDManagedObjectContext* context;
    explicit ContextLock(KDManagedObjectContext* c) : context(c) { context->lock(); }
    ~ContextLock() { context->unlock(); }
};

KPFetchRequest request(const QString& entityName, const KPPredicateRef& predicate, bool subentities, bool sort)
{
    KPFetchRequest request(entityName);
    request.setIncludesSubentities(subentities);
    if (predicate)
        request.setPredicate(predicate);
    // Sorting needs a creationDate attribute on the entity; counts pass false because order does
    // not matter to them.
    if (sort)
        request.setSortDescriptors(std::vector<KPStoreSortDescriptor>{{QStringLiteral("creationDate"), true}});
    return request;
}

quint64 count(const QString& entityName, const KPPredicateRef& predicate, KDManagedObjectContext* context, bool subentities)
{
    KPError error;
    qint64 result = 0;
    {
        ContextLock lock(context);
        result = context->countForFetchRequest(request(entityName, predicate, subentities, false), &error);
    }
    // Negative results are stopped before the cast, which would turn -1 into 18446744073709551615.
    if (!error.isNull() || result == KPNotFound || result < 0) {
        KU_LOG_FUNCTION(0, "error", KDLogModule, kpFormat("Error fetching Objects count for Entity %@ ", entityName));
        return 0;
    }
    return static_cast<quint64>(result);
}

std::optional<QList<KPManagedObjectRef>> fetch(const QString& entityName, const KPPredicateRef& predicate,
                                               KDManagedObjectContext* context, bool sort, KPError* error)
{
    QList<KPManagedObjectRef> result;
    {
        ContextLock lock(context);
        result = context->executeFetchRequest(request(entityName, predicate, true, sort), error);
    }
    // The error is read without a null check, so callers must hand in a real one.
    if (!error->isNull())
        return std::nullopt;
    return result;
}
} // namespace

quint64 KDFetchUtility::countOfObjectsForEntity(const QString& entityName, KDManagedObjectContext* context,
                                                bool includingSubentities)
{
    return count(entityName, nullptr, context, includingSubentities);
}

quint64 KDFetchUtility::countOfObjectsForEntity(const QString& entityName, const KPPredicateRef& predicate,
                                                KDManagedObjectContext* context, bool includingSubentities)
{
    return count(entityName, predicate, context, includingSubentities);
}

std::optional<QList<KPManagedObjectRef>> KDFetchUtility::allObjectsForEntity(const QString& entityName,
                                                                             KDManagedObjectContext* context,
                                                                             bool sortByCreationDate)
{
    KPError error;
    // Without a predicate an empty result comes back as an empty list, and a failure is not logged
    // here.
    return fetch(entityName, nullptr, context, sortByCreationDate, &error);
}

std::optional<QList<KPManagedObjectRef>> KDFetchUtility::allObjectsForEntity(const QString& entityName,
                                                                             const KPPredicateRef& predicate,
                                                                             KDManagedObjectContext* context,
                                                                             bool sortByCreationDate)
{
    KPError error;
    auto result = fetch(entityName, predicate, context, sortByCreationDate, &error);
    if (!result) {
        KU_LOG_FUNCTION(0, "error", KDLogModule, kpFormat("Error fetching Objects for Entity %@ ", entityName));
        return std::nullopt;
    }
    // No match looks like a failure to the caller, but leaves no line in the log.
    if (result->isEmpty())
        return std::nullopt;
    return result;
}
