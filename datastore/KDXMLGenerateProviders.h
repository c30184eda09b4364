#pragma once

#include "platform/store/KPManagedObjectModel.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class KPManagedObject;

// The name and type of a value that the export writes like an entity's attribute.
struct KDXMLAttributeDescription
{
    QString name;
    KPAttributeType attributeType = KPAttributeType::Undefined;
};
// From name (or key) to description; visited in ascending name order.
using KDXMLAttributeDescriptions = QMap<QString, KDXMLAttributeDescription>;

// The optional operations by which an entity shapes its export. A callable that is set means
// that objects of the entity answer the operation:
// - ignoredProperties: names of properties neither written nor followed (and additional
//   attributes not written);
// - additionalAttributes: extra typed values, read from the object by key;
// - additionalRelationships: keys of extra related values (dictionaries, sets as lists of
//   objects, single objects), read from the object by key, in this order.
struct KDXMLGenerateProvider
{
    std::function<QSet<QString>(const KPManagedObject&)> ignoredProperties;
    std::function<KDXMLAttributeDescriptions(const KPManagedObject&)> additionalAttributes;
    std::function<QStringList(const KPManagedObject&)> additionalRelationships;
};

// The registry of providers by entity name. Each operation is looked up on its own from the
// object's entity up through its super-entities, as an extension group on a class applies to its
// subclasses. Thread-safe.
namespace KDXMLGenerateProviders {
void registerProvider(const QString& entityName, const KDXMLGenerateProvider& provider);
void removeProvider(const QString& entityName);

// The operations that objects of the entity answer (each the nearest one set).
KDXMLGenerateProvider resolvedProviderForEntity(const KPEntityDescription* entity);
} // namespace KDXMLGenerateProviders
