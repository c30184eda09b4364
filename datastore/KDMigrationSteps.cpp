/*
 * Registers the two step base classes and gives pre-migration steps a bulk deletion, which fetches
 * the matching objects and then deletes them under the context's lock.
 */
#include "datastore/KDMigrationSteps.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"

KP_REGISTER_CLASS(KDPreMigration, KPObject);
KP_REGISTER_CLASS(KDPostMigration, KPObject);

void KDPreMigration::deleteObjectsForEntity(const QString& entityName, const KPPredicateRef& predicate,
                                            KDManagedObjectContext& context)
{
    // A fetch without a value counts as an empty list: nothing is deleted and the log says 0.
    QList<KPManagedObjectRef> objects =
        KDFetchUtility::allObjectsForEntity(entityName, predicate, &context).value_or(QList<KPManagedObjectRef>());
    // Taken now because the loop empties the list.
    const qsizetype count = objects.size();
    context.lock();
    while (!objects.isEmpty()) {
        // Out of the list first; the reference keeps it alive until the deletion is done.
        const KPManagedObjectRef object = objects.takeLast();
        context.deleteObject(object);
    }
    context.unlock();
    KU_LOG_INFO(KDLogModule, kpFormat("Pre migration %@ deleted %lu objects of entity named %@", className(),
                                      (unsigned long)count, entityName));
}
