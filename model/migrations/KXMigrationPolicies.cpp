/*
 * Converts clips, jobs and tasks while a store is migrated to a new model. A policy compares the
 * mapping's name and either does its own work or leaves the mapping to KPEntityMigrationPolicy.
 * The job and task policies create the destination object, copy the shared attributes into it and
 * associate it with its source, while the clip policy works in the relationship stage on a
 * destination that already exists. Task states, dates and progress are set first and checked again
 * after the copy, because the copy can empty them.
 */
#include "model/migrations/KXMigrationPolicies.h"

#include "datastore/KDUserInterfaceDelegate.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QDateTime>
#include <QSet>

// Mapping files refer to these policies by name, so renaming a class means changing the mapping
// files too.
KP_REGISTER_CLASS(KXVideoClipMigrations, KPEntityMigrationPolicy);
KP_REGISTER_CLASS(KXActivityJobWorkStateMigration, KPEntityMigrationPolicy);
KP_REGISTER_CLASS(KXActivityTaskWorkStateMigration, KPEntityMigrationPolicy);

namespace {
bool kxPolicyHasValue(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

// The value of a source attribute; none where the source entity has no such attribute (a
// mapping file may name the policy for a model without it).
QVariant kxPolicySourceValue(const KPManagedObjectRef& source, const QString& key)
{
    return source->entity()->attributeNamed(key) ? source->valueForKey(key) : QVariant();
}

bool kxPolicyHasText(const QVariant& value)
{
    return kxPolicyHasValue(value) && !value.toString().isEmpty();
}

// A finished task needs both dates: none gives now for both, a missing start the finish date.
void kxPolicyCompleteTaskDates(const KPManagedObjectRef& task)
{
    const QString start = QStringLiteral("startDate");
    const QString finish = QStringLiteral("finishDate");
    // With a finish of 10:00 and no start, the start becomes 10:00. With a start of 09:00 and no
    // finish, both become the current time and the 09:00 is given up.
    if (!kxPolicyHasValue(task->valueForKey(finish))) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        task->setValueForKey(now, start);
        task->setValueForKey(now, finish);
    } else if (!kxPolicyHasValue(task->valueForKey(start))) {
        task->setValueForKey(task->valueForKey(finish), start);
    }
}
} // namespace

void kxTransferCommonAttributes(const KPManagedObjectRef& source, const KPManagedObjectRef& destination)
{
    const KPEntityDescription* target = destination->entity();
    // Attributes are matched by name alone, and an empty source value overwrites what the
    // destination already holds, so anything set before this call may be lost.
    for (const KPAttributeDescription* attribute : source->entity()->attributes())
        if (target->attributeNamed(attribute->name()))
            destination->setValueForKey(source->valueForKey(attribute->name()), attribute->name());
}

bool KXVideoClipMigrations::createRelationshipsForDestinationInstance(const KPManagedObjectRef& destination,
                                                                      const KPEntityMapping& mapping,
                                                                      KPMigrationManager& manager, KPError* error)
{
    // The clip's own relationships are carried over as well: those without an inverse (its user
    // info) would otherwise be lost, since no other mapping sets them.
    const bool carried = KPEntityMigrationPolicy::createRelationshipsForDestinationInstance(destination, mapping, manager, error);
    if (mapping.name != QLatin1String("VideoClipToVideoClip"))
        return carried;
    KPManagedObjectContext* context = manager.destinationContext();
    // The inherited step has to run before these tests, since they look for infos it carried over:
    // a clip that has one keeps it, and only a clip without one gets a new object.
    if (!destination->objectForKey(QStringLiteral("cameraInfo")))
        destination->setObjectForKey(context->insertNewObjectForEntityForName(QStringLiteral("CameraInfo")), QStringLiteral("cameraInfo"));
    if (!destination->objectForKey(QStringLiteral("productionInfo")))
        destination->setObjectForKey(context->insertNewObjectForEntityForName(QStringLiteral("ProductionInfo")),
                                     QStringLiteral("productionInfo"));
    return true;
}

bool KXActivityJobWorkStateMigration::createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source,
                                                                                  const KPEntityMapping& mapping,
                                                                                  KPMigrationManager& manager, KPError* error)
{
    if (mapping.name != QLatin1String("ActivityJobToActivityJob"))
        return KPEntityMigrationPolicy::createDestinationInstancesForSourceInstance(source, mapping, manager, error);
    const QList<KPManagedObjectRef> tasks = source->objectsForKey(QStringLiteral("children"));
    if (tasks.isEmpty())
        return true;
    KPManagedObjectContext* context = manager.destinationContext();
    KPManagedObjectRef job;
    // The first task alone decides which entity the whole job becomes.
    if (tasks.front()->entity()->name() == QLatin1String("CopyTask")) {
        job = context->insertNewObjectForEntityForName(QStringLiteral("OffloadJob"));
        // One path fills both relationships.
        // KDJobAndTaskRefactoringPostMigration::migrateOffloadJob later detaches and deletes it
        // and sets paths built from the job's first task.
        const KPManagedObjectRef placeholder = context->insertNewObjectForEntityForName(QStringLiteral("DestinationPath"));
        job->setObjectsForKey({placeholder}, QStringLiteral("destinationPaths"));
        job->setObjectForKey(placeholder, QStringLiteral("sourcePath"));
    } else {
        job = context->insertNewObjectForEntityForName(QStringLiteral("ActivityJob"));
    }
    transferCommonAttributesFromSourceInstance(source, job);
    // A job without tasks has returned before this point, so its source gets no associated
    // destination.
    manager.associateSourceInstance(source, job, mapping);
    return true;
}

bool KXActivityTaskWorkStateMigration::createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source,
                                                                                   const KPEntityMapping& mapping,
                                                                                   KPMigrationManager& manager, KPError* error)
{
    static const QSet<QString> handled = {QStringLiteral("ActivityTaskToActivityTask"), QStringLiteral("ArchiveTaskToArchiveTask"),
                                          QStringLiteral("CopyTaskToCopyTask"), QStringLiteral("RestoreTaskToRestoreTask")};
    if (!handled.contains(mapping.name))
        return KPEntityMigrationPolicy::createDestinationInstancesForSourceInstance(source, mapping, manager, error);
    // The entity name is taken from the source, so one body serves all four mappings; the
    // destination model needs an entity of the same name.
    const KPManagedObjectRef task = manager.destinationContext()->insertNewObjectForEntityForName(source->entity()->name());
    // The order matters: state, dates and progress are defaults that the copied attributes may
    // overwrite, and the name comes last so that a non-empty objectName wins over a copied name.
    transferWorkStateInformationFromSourceInstance(source, task);
    transferCommonAttributesFromSourceInstance(source, task);
    transferObjectNameFromSourceInstance(source, task);
    // The copied attributes may have emptied the dates or the progress set above: a finished
    // task keeps both dates, and a failed one an error, so that the store validates. The error
    // goes first: a task stamps its finish date when an error is set, which must neither replace
    // a finish date carried over nor differ from the start date taken below.
    if (kxWorkStateKind(task->valueForKey(QStringLiteral("stateIdentifier")).toString()) == KXWorkStateKind::FinishedUnsuccessfully &&
        !kxPolicyHasText(task->valueForKey(QStringLiteral("error")))) {
        const QVariant finish = task->valueForKey(QStringLiteral("finishDate"));
        task->setValueForKey(kpFormat("%@ quit unexpectedly", kdApplicationName()), QStringLiteral("error"));
        task->setValueForKey(QStringLiteral("Aborted"), QStringLiteral("shortError"));
        // For a failed task that finished at 10:00 and has an empty start, the finish date is put
        // back to 10:00 after the error has stamped it, and kxPolicyCompleteTaskDates then sets
        // the start to 10:00 as well.
        if (kxPolicyHasValue(finish))
            task->setValueForKey(finish, QStringLiteral("finishDate"));
    }
    kxPolicyCompleteTaskDates(task);
    // A copied progress such as 0.4 is kept; only an empty one becomes 1.0.
    if (!kxPolicyHasValue(task->valueForKey(QStringLiteral("progress"))))
        task->setValueForKey(1.0, QStringLiteral("progress"));
    manager.associateSourceInstance(source, task, mapping);
    return true;
}

void KXActivityTaskWorkStateMigration::transferWorkStateInformationFromSourceInstance(const KPManagedObjectRef& source,
                                                                                      const KPManagedObjectRef& destination)
{
    // A source without these attributes gives invalid variants, which toBool() reads as false.
    // Only finished and not failed counts as success: a task with both flags false becomes
    // finished unsuccessfully, so this step leaves no task open.
    const bool succeeded = kxPolicySourceValue(source, QStringLiteral("isFinished")).toBool() &&
                           !kxPolicySourceValue(source, QStringLiteral("isFailed")).toBool();
    const KXWorkStateRef state =
        succeeded ? KXWorkState::finishedSuccessfullyWorkState() : KXWorkState::finishedUnsuccessfullyWorkState();
    destination->setValueForKey(state->identifier(), QStringLiteral("stateIdentifier"));
    kxPolicyCompleteTaskDates(destination);
    destination->setValueForKey(1.0, QStringLiteral("progress"));
}

void KXActivityTaskWorkStateMigration::transferObjectNameFromSourceInstance(const KPManagedObjectRef& source,
                                                                            const KPManagedObjectRef& destination)
{
    const QVariant name = kxPolicySourceValue(source, QStringLiteral("objectName"));
    // A missing or empty objectName leaves the name as the attribute copy set it.
    if (kxPolicyHasText(name))
        destination->setValueForKey(name.toString(), QStringLiteral("name"));
}
