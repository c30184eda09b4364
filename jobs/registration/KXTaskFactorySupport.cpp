/*
 * Runs the inserts of one task factory call as a unit: either the whole batch is kept and its
 * permanent identifiers are returned, or the inserts are discarded and the answer is an empty
 * optional. The factories supply a callback that inserts the task of a given index.
 * changerFramedTaskIDs builds on the same path by mapping a flat index to a first task, the pairs
 * and a last task.
 */
#include "jobs/registration/internal/KXTaskFactorySupport.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "model/KXActivityTask.h"
#include "model/KXManagedObjectContextJobs.h"

namespace KXTaskFactorySupport {

std::optional<QList<KPManagedObjectID>> permanentIDs(KDManagedObjectContext* context,
                                                     const QList<KPManagedObjectRef>& objects, KPError* error)
{
    if (!context->obtainPermanentIDsForObjects(objects, error)) return std::nullopt;
    QList<KPManagedObjectID> ids;
    ids.reserve(objects.size());
    // Read only after the obtain call has succeeded, since an object may carry a temporary
    // identifier until then.
    for (const KPManagedObjectRef& object : objects)
        ids.append(object->objectID());
    return ids;
}

std::optional<QList<KPManagedObjectID>> insertTasksInTransaction(
    KDManagedObjectContext* context, qsizetype count, const std::function<KPManagedObjectRef(qsizetype)>& insertTask,
    const QString& className, const char* signature, const void* anchor)
{
    KXFactorySupport::Transaction transaction(context);
    // Declared after the transaction and so destroyed before it: when an exception unwinds the
    // call, the inserts are deleted before the transaction object goes.
    KXRegistrationOperation::ItemScope inserts(context);
    auto fail = [&](const QString& message) -> std::optional<QList<KPManagedObjectID>> {
        KXFactorySupport::logError(className, signature, anchor, message);
        // The deletion must come before the end of the transaction, or the partial batch would
        // still be there when it closes.
        inserts.discard();
        transaction.end();
        return std::nullopt;
    };
    QList<KPManagedObjectRef> tasks;
    tasks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const KPManagedObjectRef task = insertTask(i);
        if (!task) return fail(QStringLiteral("Could not insert task %1 of %2").arg(i + 1).arg(count));
        tasks.append(task);
    }
    KPError error;
    const std::optional<QList<KPManagedObjectID>> ids = permanentIDs(context, tasks, &error);
    if (!ids) return fail(QStringLiteral("Could not obtain permanent IDs for the tasks: %1").arg(error.description()));
    // Not before the identifiers are obtained, as a failure there must still undo the inserts.
    inserts.keep();
    transaction.end();
    return ids;
}

std::optional<QList<KPManagedObjectID>> changerFramedTaskIDs(
    KDManagedObjectContext* context, qsizetype outerCount, qsizetype innerCount,
    const std::function<KPManagedObjectRef(qsizetype, qsizetype)>& insertPair, const QString& className,
    const char* signature, const void* anchor)
{
    const qsizetype pairs = outerCount * innerCount;
    return insertTasksInTransaction(
        context, pairs + 2,
        [&](qsizetype i) -> KPManagedObjectRef {
            if (i == 0) return XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("init"));
            if (i == pairs + 1)
                return XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("reset"));
            // Index 0 is taken by the first task, hence i - 1. With 2 outer and 3 inner objects, i
            // = 5 gives 4 / 3 = 1 and 4 % 3 = 1, the second of each. With innerCount 0 there are
            // no pairs, i is 0 or 1, and both return above, so the division by zero is not
            // reached.
            return insertPair((i - 1) / innerCount, (i - 1) % innerCount);
        },
        className, signature, anchor);
}

} // namespace KXTaskFactorySupport
