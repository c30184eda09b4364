/*
 * Prepares old library stores for a schema step by changing or deleting the objects that the step
 * could not take over. Each class fetches its objects by a predicate and works directly on the
 * context it is given, without saving it. Rating repairs share one helper, and the other two
 * classes only issue deletions.
 */
#include "model/migrations/KXPreMigrations.h"

#include "datastore/KDFetchUtility.h"
#include "logging/KULogger.h"
#include "model/KXModelLog.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <cstdlib>

KP_REGISTER_CLASS(KXMandatoryRatingPreMigration, KDPreMigration);
KP_REGISTER_CLASS(KDSearchablePropertyPreMigration, KDPreMigration);
KP_REGISTER_CLASS(KDMandatoryVideoVersionPreMigration, KDPreMigration);

namespace {
// Brings the ratings of the entity's objects outside 0 to 5 into range (|r| mod 5); their number.
qsizetype kxPreMigrationClampRatings(const QString& entityName, KDManagedObjectContext& context)
{
    // A fetch that yields no result counts as an empty list, so nothing is changed and the log
    // then reports 0.
    const QList<KPManagedObjectRef> objects =
        KDFetchUtility::allObjectsForEntity(entityName, KPPredicate::withFormat("rating < 0 OR rating > 5"), &context)
            .value_or(QList<KPManagedObjectRef>());
    context.lock();
    for (const KPManagedObjectRef& object : objects) {
        // The remainder drops the sign and lies between 0 and 4: 7 becomes 2, -3 becomes 3 and 10
        // becomes 0. A valid 5 is never fetched, so it stays 5.
        const qint64 rating = object->valueForKey(QStringLiteral("rating")).toLongLong();
        object->setValueForKey(QVariant(qlonglong(std::llabs(rating) % 5)), QStringLiteral("rating"));
    }
    context.unlock();
    return objects.size();
}
} // namespace

void KXMandatoryRatingPreMigration::migrateWithContext(KDManagedObjectContext& context)
{
    const qsizetype versions = kxPreMigrationClampRatings(QStringLiteral("VideoVersion"), context);
    KU_LOG_INFO(KXModelLogModule, kpFormat("PreMigration: %@ changed rating of %d versions", className(), int(versions)));
    const qsizetype clips = kxPreMigrationClampRatings(QStringLiteral("VideoClip"), context);
    KU_LOG_INFO(KXModelLogModule, kpFormat("PreMigration: %@ changed rating of %d clips", className(), int(clips)));
}

void KDSearchablePropertyPreMigration::migrateWithContext(KDManagedObjectContext& context)
{
    // The templates matched here have no keys, so deleting them cannot leave a key without its
    // template.
    deleteObjectsForEntity(QStringLiteral("SearchablePropertyTemplate"), KPPredicate::withFormat("keys.@count == 0"), context);
    deleteObjectsForEntity(QStringLiteral("SearchablePropertyEnumValue"), KPPredicate::withFormat("key == nil"), context);
    deleteObjectsForEntity(QStringLiteral("SearchablePropertyKey"), KPPredicate::withFormat("template == nil"), context);
}

void KDMandatoryVideoVersionPreMigration::migrateWithContext(KDManagedObjectContext& context)
{
    deleteObjectsForEntity(QStringLiteral("VideoClip"), KPPredicate::withFormat("videoVersions.@count == 0"), context);
}
