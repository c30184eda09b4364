/*
 * Turns section descriptions into stored templates and keys, finds them again, and gives clips a
 * property for each key. createTemplatesForSection drives the building: it makes one template per
 * entity class and calls addKey, which in turn calls addEnumValue. A template has no direct link
 * to its section here; both are joined through the keys, which is why templateOfSectionWithName
 * looks at a key to learn the section. Order is kept as index numbers starting at 1, which compare
 * and the sorted lists read back. Building relies on the caller's transaction, while filling a
 * clip opens its own.
 */
#include "model/KXManagedObjectContextSearchableProperties.h"

#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyEnumValue.h"
#include "model/KXSearchablePropertyKey.h"
#include "model/KXSearchablePropertySection.h"
#include "model/KXSearchablePropertyTemplate.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPException.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"

#include <algorithm>

namespace {
// A failed fetch and an empty one both give an empty list, and objects of another class are
// dropped, so callers can loop over the result without null checks. A null predicate means the
// whole entity.
template <typename T> QList<std::shared_ptr<T>> kxSearchableFetch(KDManagedObjectContext* context, const QString& entity,
                                                                  const KPPredicateRef& predicate)
{
    QList<std::shared_ptr<T>> out;
    const auto found = predicate ? KDFetchUtility::allObjectsForEntity(entity, predicate, context, false)
                                 : KDFetchUtility::allObjectsForEntity(entity, context, false);
    if (found)
        for (const KPManagedObjectRef& object : *found)
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                out.append(std::move(typed));
    return out;
}

// The list is taken by value, so sorting leaves the caller's list as it was. The stable sort keeps
// keys with equal indexes in the order they came in.
QList<KXSearchablePropertyKeyRef> kxSearchableSortedKeys(QList<KXSearchablePropertyKeyRef> keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const KXSearchablePropertyKeyRef& a, const KXSearchablePropertyKeyRef& b) {
        return a->compare(*b) < 0;
    });
    return keys;
}
} // namespace

KXSearchablePropertyEnumValueRef KXSearchablePropertyKey::addEnumValue(const QString& value)
{
    auto enumValue = std::dynamic_pointer_cast<KXSearchablePropertyEnumValue>(
        managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("SearchablePropertyEnumValue")));
    enumValue->setValue(value);
    // The count is read before the value is attached: with two values present the new one gets 3.
    // Attaching first would make it 4 and leave a gap.
    enumValue->setIndex(qint64(enumValues().size()) + 1);
    addEnumValuesObject(enumValue);
    return enumValue;
}

int KXSearchablePropertyKey::compare(const KXSearchablePropertyKey& other) const
{
    // A key without an index counts as 0 and so sorts before the numbered ones, which start at 1.
    const qint64 mine = index().value_or(0);
    const qint64 theirs = other.index().value_or(0);
    // Compared instead of subtracted, because the difference of two 64-bit numbers may not fit the
    // int result.
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertySection::sortedKeys() const
{
    return kxSearchableSortedKeys(keys());
}

KXSearchablePropertyKeyRef KXSearchablePropertyTemplate::addKey(const QString& key, const QString& type, qint64 index,
                                                                const KXSearchablePropertySectionRef& section)
{
    return addKey(key, type, QStringList(), index, section);
}

KXSearchablePropertyKeyRef KXSearchablePropertyTemplate::addKey(const QString& key, const QString& type,
                                                                const QStringList& values, qint64 /*index*/,
                                                                const KXSearchablePropertySectionRef& section)
{
    auto item = std::dynamic_pointer_cast<KXSearchablePropertyKey>(
        managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("SearchablePropertyKey")));
    item->setKey(key);
    item->setType(type);
    item->setSection(section);
    // Numbered by the keys the template already has, so this has to run before addKeysObject
    // below. Entries that were skipped in a description leave no gap: a field, a skipped entry and
    // another field get the indexes 1 and 2.
    item->setIndex(qint64(keys().size()) + 1);
    // Values are added in list order, which gives them the indexes 1, 2, 3 and so on. For string
    // and bool fields the list is empty and nothing is added.
    for (const QString& value : values)
        item->addEnumValue(value);
    addKeysObject(item);
    // shared_from_this needs the template to be held by a shared pointer already; on an object
    // built on the stack it would throw.
    item->setTemplate(std::static_pointer_cast<KXSearchablePropertyTemplate>(shared_from_this()));
    if (!item->propertyTemplate())
        KPException::raise(KPInternalInconsistencyException, QStringLiteral("Template of template item is nil where it shouldn't be."));
    return item;
}

// The comparison is exact, so "Scene" and "scene" count as different keys.
bool KXSearchablePropertyTemplate::isKeyUsed(const QString& key) const
{
    const QList<KXSearchablePropertyKeyRef> all = keys();
    return std::any_of(all.begin(), all.end(), [&](const KXSearchablePropertyKeyRef& k) { return k->key() == key; });
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertyTemplate::keysSorted() const
{
    return kxSearchableSortedKeys(keys());
}

namespace XMSearchableProperties {

QList<KXSearchablePropertySectionRef> allSearchablePropertiesSections(KDManagedObjectContext* context)
{
    return kxSearchableFetch<KXSearchablePropertySection>(context, QStringLiteral("SearchablePropertySection"), nullptr);
}

KXSearchablePropertySectionRef searchablePropertiesSectionWithName(KDManagedObjectContext* context, const QString& name)
{
    const auto found = kxSearchableFetch<KXSearchablePropertySection>(
        context, QStringLiteral("SearchablePropertySection"), KPPredicate::predicateWithFormat(QStringLiteral("name == %@"), {name}));
    // Nothing here keeps names unique: when several sections share one, the first of the fetch is
    // answered, and no order was asked for.
    return found.isEmpty() ? KXSearchablePropertySectionRef() : found.first();
}

QList<KXSearchablePropertyTemplateRef> allSearchablePropertiesTemplatesForEntity(KDManagedObjectContext* context,
                                                                                 const QString& entityClass)
{
    return kxSearchableFetch<KXSearchablePropertyTemplate>(
        context, QStringLiteral("SearchablePropertyTemplate"),
        KPPredicate::predicateWithFormat(QStringLiteral("entityClass == %@"), {entityClass}));
}

KXSearchablePropertyTemplateRef templateOfSectionWithName(KDManagedObjectContext* context, const QString& sectionName,
                                                          const QString& entityClass)
{
    for (const KXSearchablePropertyTemplateRef& candidate : allSearchablePropertiesTemplatesForEntity(context, entityClass)) {
        const QList<KXSearchablePropertyKeyRef> keys = candidate->keys();
        // Without keys there is no way from the template to a section, so it cannot match and the
        // search moves on.
        if (keys.isEmpty())
            continue;
        // One key is enough, because createTemplatesForSection gives all keys of a template the
        // same section.
        const KXSearchablePropertySectionRef section = keys.first()->section();
        if (section && section->name() == sectionName)
            return candidate;
    }
    return {};
}

KXSearchablePropertySectionRef createTemplatesForSection(KDManagedObjectContext* context, const QVariantMap& description,
                                                         qint64 index)
{
    auto section = std::dynamic_pointer_cast<KXSearchablePropertySection>(
        context->insertNewObjectForEntityForName(QStringLiteral("SearchablePropertySection")));
    section->setIndex(index);
    section->setName(description.value(QStringLiteral("name")).toString());
    const QVariantMap propertyKeys = description.value(QStringLiteral("propertyKeys")).toMap();
    // A property-list dictionary has no order: the entity classes go in sorted order.
    for (auto it = propertyKeys.constBegin(); it != propertyKeys.constEnd(); ++it) {
        // The template is made before its entries are read, so it exists even when none of them
        // yields a key; templateOfSectionWithName then passes over it.
        auto propertyTemplate = std::dynamic_pointer_cast<KXSearchablePropertyTemplate>(
            context->insertNewObjectForEntityForName(QStringLiteral("SearchablePropertyTemplate")));
        propertyTemplate->setEntityClass(it.key());
        qint64 position = 0;
        for (const QVariant& entry : it.value().toList()) {
            ++position;
            // Has to be tested before the map conversion: a plain string converts to an empty map
            // and would be skipped as malformed.
            if (entry.typeId() == QMetaType::QString) {
                propertyTemplate->addKey(entry.toString(), QStringLiteral("string"), position, section);
                continue;
            }
            const QVariantMap field = entry.toMap();
            // An entry names exactly one field, since firstKey and first below read just one pair.
            // {"Take": {"bool": true}} passes; a map with two names is skipped whole.
            if (field.size() != 1)
                continue;
            const QString name = field.firstKey();
            const QVariantMap kind = field.first().toMap();
            if (kind.size() != 1)
                continue;
            // For bool the presence of the key decides and its value is not read. A kind that is
            // neither bool nor enum adds no key.
            if (kind.contains(QStringLiteral("bool")))
                propertyTemplate->addKey(name, QStringLiteral("bool"), position, section);
            else if (kind.contains(QStringLiteral("enum")))
                propertyTemplate->addKey(name, QStringLiteral("enum"), kind.value(QStringLiteral("enum")).toStringList(),
                                         position, section);
        }
    }
    return section;
}

void addSearchablePropertiesForKeysFromTemplate(KDManagedObjectContext* context,
                                                const KXSearchablePropertyTemplateRef& propertyTemplate,
                                                const KXVideoClipRef& videoClip)
{
    // Tested before the transaction begins, so this early return cannot leave one open.
    if (!propertyTemplate || !videoClip)
        return;
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    for (const KXSearchablePropertyKeyRef& key : propertyTemplate->keys()) {
        const KXSearchablePropertyRef property = insertNewSearchablePropertyWithKey(context, key);
        // The clip is asked before the new property is attached, otherwise it could find that very
        // property. With keys A, B and C and a clip that has B, three are inserted, one is deleted
        // and two are attached; a second call adds none.
        if (videoClip->searchablePropertyForKey(key->key()))
            deleteSearchableProperty(context, property);
        else
            videoClip->addSearchablePropertiesObject(property);
    }
    context->endTransaction(transaction);
}

KXSearchablePropertyRef insertNewSearchablePropertyWithKey(KDManagedObjectContext* context,
                                                           const KXSearchablePropertyKeyRef& key)
{
    auto property = std::dynamic_pointer_cast<KXSearchableProperty>(
        context->insertNewObjectForEntityForName(QStringLiteral("SearchableProperty")));
    // The property belongs to no clip yet; the caller attaches it or deletes it again.
    property->setKey(key);
    return property;
}

void deleteSearchableProperty(KDManagedObjectContext* context, const KXSearchablePropertyRef& property)
{
    if (property)
        context->deleteObject(property);
}

} // namespace XMSearchableProperties
