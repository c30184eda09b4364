/*
 * Queries a library store on behalf of the post-migrations. kxMigrationFetch turns a failed fetch
 * into an empty list so that callers can loop without handling errors, and kxMigrationProjects
 * builds on it. kxMigrationTableMayMatch is a count to run first, so that a fetch with nothing to
 * find can be skipped.
 */
#include "model/migrations/KXMigrationFetches.h"

#include "datastore/KDFetchUtility.h"
#include "model/KXFolder.h"
#include "platform/core/KPNotFound.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"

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

bool kxMigrationTableMayMatch(KDManagedObjectContext& context, const KPEntityDescription* entity, const QString& attribute,
                              const KPPredicateRef& predicate)
{
    const KPEntityDescription* root = entity->rootEntity();
    // An attribute declared only by the sub-entity can't be asked of the root, and for a root
    // entity the count would cover the same table as its fetch.
    if (root == entity || !root->attributeNamed(attribute))
        return true;
    KPFetchRequest request(root->name());
    request.setIncludesSubentities(true);
    request.setPredicate(predicate);
    KPError error;
    context.lock();
    const KDContextUnlockOnExit unlock{context};
    const qint64 count = context.countForFetchRequest(request, &error);
    // Any doubt counts as a match: a needless true costs one more fetch, while a wrong false would
    // make the caller skip objects that still need a value.
    return !error.isNull() || count == KPNotFound || count != 0;
}
