/*
 * Turns an entity name and key-value equalities into fetch requests, and converts between managed
 * objects and their identifiers. The All and Any variants prepare the keys and hand over to
 * objectsForEntityNamedMatchingValues, which joins the predicates and runs the fetch. A failed
 * list fetch gives std::nullopt, so callers can tell it from an empty result. In the identifier
 * conversions an element of the wrong type throws, while an identifier that leads to no object
 * ends in std::nullopt.
 */
#include "extensions/foundation/KUObjectGraphAccessors.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPValue.h"
#include "logging/KULogger.h"
#include "extensions/foundation/KUManagedObjectCopying.h"

namespace {
KPPredicateRef equality(const QString& key, const QVariant& value)
{
    // The key fills %K, the key path placeholder, and the value fills %@, so neither is spliced
    // into the format text.
    return KPPredicate::predicateWithFormat(QStringLiteral("%K == %@"), {key, value});
}
} // namespace

namespace KUObjectGraphAccessors {

// A null result stands for both no match and a failed fetch; the log entry is what sets the
// failure apart.
KPManagedObjectRef anyObjectForEntityNamed(KPManagedObjectContext* context, const QString& entityName, const QString& key,
                                           const QVariant& value)
{
    KPFetchRequest request(entityName);
    // No sort order is set, so with several matches the one returned is not determined here. The
    // limit also means last() below is the single fetched object.
    request.setFetchLimit(1);
    if (!key.isEmpty())
        request.setPredicate(equality(key, value));
    KPError error;
    const QList<KPManagedObjectRef> result = context->executeFetchRequest(request, &error);
    if (!error.isNull()) {
        kpLog(kpFormat("WQCoreData: Error fetching Objects for Entity %@ with key %@ and value %@ from core data: %@", entityName,
                       key, kpDescription(value), error.description()));
        return nullptr;
    }
    return result.isEmpty() ? nullptr : result.last();
}

std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingAllValues(KPManagedObjectContext* context,
                                                                                 const QString& entityName,
                                                                                 const std::optional<QVariantList>& values,
                                                                                 const std::optional<QStringList>& keys)
{
    // Missing keys count as zero, so two values without keys throw, while an empty value list
    // without keys passes and fetches unfiltered. Missing values skip the check. Passing it
    // guarantees that the index lookup into the keys stays in range for the And case.
    if (values && values->size() != (keys ? keys->size() : 0))
        throw KPException(KPInvalidArgumentException, QStringLiteral("key count does not match value count"));
    return objectsForEntityNamedMatchingValues(context, entityName, values, keys, KPCompoundPredicateType::And);
}

std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingAnyValues(KPManagedObjectContext* context,
                                                                                 const QString& entityName,
                                                                                 const std::optional<QVariantList>& values,
                                                                                 const QString& key)
{
    // An empty key is passed on as no keys at all, which drops the filter and fetches every object
    // of the entity, whatever the values are.
    std::optional<QStringList> keys;
    if (!key.isEmpty())
        keys = QStringList{key};
    return objectsForEntityNamedMatchingValues(context, entityName, values, keys, KPCompoundPredicateType::Or);
}

std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingValues(KPManagedObjectContext* context,
                                                                              const QString& entityName,
                                                                              const std::optional<QVariantList>& values,
                                                                              const std::optional<QStringList>& keys,
                                                                              KPCompoundPredicateType type)
{
    KPFetchRequest request(entityName);
    // Without values, or without at least one key, the request keeps no predicate and matches the
    // whole entity.
    if (values && keys && !keys->isEmpty()) {
        QList<KPPredicateRef> parts;
        for (qsizetype i = 0; i < values->size(); ++i) {
            // Or tests each value against the first key; the other types pair value and key by
            // position. Values {1, 2} with key "a" give a == 1 OR a == 2, and with keys {"a", "b"}
            // under And they give a == 1 AND b == 2.
            const QString& key = type == KPCompoundPredicateType::Or ? keys->first() : keys->value(i);
            parts.append(equality(key, values->at(i)));
        }
        // The remaining type negates the joined alternatives, NOT (a == 1 OR b == 2), so an object
        // matching any one pair is excluded. With no parts it sets no predicate, whereas Or and
        // And still pass on the empty list.
        if (type == KPCompoundPredicateType::Or)
            request.setPredicate(KPCompoundPredicate::orPredicateWithSubpredicates(parts));
        else if (type == KPCompoundPredicateType::And)
            request.setPredicate(KPCompoundPredicate::andPredicateWithSubpredicates(parts));
        else if (!parts.isEmpty())
            request.setPredicate(KPCompoundPredicate::notPredicateWithSubpredicate(
                KPCompoundPredicate::orPredicateWithSubpredicates(parts)));
    }
    KPError error;
    const QList<KPManagedObjectRef> result = context->executeFetchRequest(request, &error);
    if (!error.isNull()) {
        kpLog(kpFormat("WQCoreData: Error fetching Objects for Entity %@ with keys %@ for values %@ from core data: %@",
                       entityName, keys ? kpDescription(QVariant(*keys)) : QString(),
                       values ? kpDescription(QVariant(*values)) : QString(), error.description()));
        return std::nullopt;
    }
    return result;
}

QVariantList arrayWithObjectIDsFromManagedObjects(const QVariantList& objects)
{
    QVariantList ids;
    for (const QVariant& element : objects) {
        // An element that does not unwrap to a managed object throws, and the identifiers gathered
        // so far are discarded with it.
        auto object = kpObjectFromValue<KPManagedObject>(element);
        if (!object)
            throw KPException(KPInvalidArgumentException, QStringLiteral("Some array objects are not of kind NSManagedObject"));
        ids.append(QVariant::fromValue(KUManagedObjectCopying::permanentObjectID(object)));
    }
    return ids;
}

// Elements are checked one at a time as they are reached: an unresolved identifier followed by a
// string returns std::nullopt before the string could throw.
std::optional<QList<KPManagedObjectRef>> arrayWithManagedObjectsFromObjectIDs(const QVariantList& objectIDs,
                                                                               KPManagedObjectContext* context)
{
    QList<KPManagedObjectRef> objects;
    for (const QVariant& element : objectIDs) {
        // The metaType comparison demands the exact stored type; canConvert alone would also
        // accept types that merely convert to an identifier.
        if (!element.canConvert<KPManagedObjectID>() || element.metaType() != QMetaType::fromType<KPManagedObjectID>())
            throw KPException(KPInvalidArgumentException, QStringLiteral("Some array objects are not of kind NSManagedObjectID"));
        const KPManagedObjectID id = element.value<KPManagedObjectID>();
        KPError error;
        // A null identifier skips the lookup and is treated as not found, with the error left
        // empty in the log message.
        KPManagedObjectRef object = id.isNull() ? nullptr : context->existingObjectWithID(id, &error);
        if (!object) {
            KULogger::logMessage(kpFormat("Could not find object with id %@ in context %@, error: %@", id.description(),
                                          context->description(), error.description()),
                                 0, QStringLiteral("error"), QStringLiteral("KorvaneExtensions"),
                                 kuCallerMetaData(__PRETTY_FUNCTION__, __func__, nullptr));
            // Giving up here keeps a returned list in step with the input, one object per
            // identifier at the same position.
            return std::nullopt;
        }
        objects.append(object);
    }
    return objects;
}

} // namespace KUObjectGraphAccessors
