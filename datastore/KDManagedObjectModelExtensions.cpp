/*
 * Both queries walk the model's entities and return a new container of bare pointers to its
 * descriptions, so a result is usable only while those descriptions live.
 */
#include "datastore/KDManagedObjectModelExtensions.h"

#include "platform/store/KPManagedObjectModel.h"

QSet<const KPRelationshipDescription*> relationships(const KPManagedObjectModel& model)
{
    QSet<const KPRelationshipDescription*> all;
    for (const KPEntityDescription* entity : model.entities())
        for (const KPRelationshipDescription* relationship : entity->relationships())
            all.insert(relationship);
    return all;
}

QHash<QString, const KPEntityDescription*> concreteEntitiesByName(const KPManagedObjectModel& model)
{
    // Keyed by name: of two concrete entities with the same name, the later one replaces the
    // earlier.
    QHash<QString, const KPEntityDescription*> concrete;
    for (const KPEntityDescription* entity : model.entities())
        if (!entity->isAbstract())
            concrete.insert(entity->name(), entity);
    return concrete;
}
