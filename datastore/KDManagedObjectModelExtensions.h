#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class KPEntityDescription;
class KPManagedObjectModel;
class KPRelationshipDescription;

// NSManagedObjectModel(KDExtensions): queries over a whole model.

// Every relationship of every entity (inherited ones once per entity that has them).
QSet<const KPRelationshipDescription*> relationships(const KPManagedObjectModel& model);
// The entities that are not abstract, by name.
QHash<QString, const KPEntityDescription*> concreteEntitiesByName(const KPManagedObjectModel& model);
