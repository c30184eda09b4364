#include "model/migrations/KXMigrationFetches.h"

#include "datastore/KDFetchUtility.h"
#include "model/KXFolder.h"

QList<KPManagedObjectRef> kxMigrationFetch(KDManagedObjectContext& context, const QString& entityName,
                                           const KPPredicateRef& predicate, bool byCreationDate)
{
    if (!predicate)
        return KDFetchUtility::allObjectsForEntity(entityName, &context, byCreationDate).value_or(QList<KPManagedObjectRef>());
    return KDFetchUtility::allObjectsForEntity(entityName, predicate, &context, byCreationDate)
        .value_or(QList<KPManagedObjectRef>());
}

QList<KPManagedObjectRef> kxMigrationProjects(KDManagedObjectContext& context)
{
    return kxMigrationFetch(context, QStringLiteral("Folder"), KPPredicate::withFormat("folderType == %d", int(KXFolderTypeProject)));
}
