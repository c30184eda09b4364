#include "jobs/registration/KXTaskFactorySupport.h"

#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "jobs/engine/KXJobsLog.h"
#include "logging/KULogger.h"
#include "model/KXActivityTask.h"
#include "model/KXManagedObjectContextJobs.h"

#include <QVariantList>
#include <QVariantMap>

namespace KorvaneJobs {

KXFactoryTransaction::~KXFactoryTransaction()
{
    if (!mContext) return;
    try {
        end();
    } catch (...) {
    }
}

void KXFactoryTransaction::end()
{
    KDManagedObjectContext* context = mContext;
    mContext = nullptr;
    if (context) context->endTransaction(mTransaction);
}

KXFactoryInserts::~KXFactoryInserts()
{
    if (mKept) return;
    try {
        discard();
    } catch (...) {
    }
}

void KXFactoryInserts::discard()
{
    if (mObjects.isEmpty()) return;
    for (auto it = mObjects.crbegin(); it != mObjects.crend(); ++it)
        mContext->deleteObject(*it);
    mObjects.clear();
    mContext->processPendingChanges();
}

std::optional<QList<KPManagedObjectRef>> factoryObjectsForIDs(const QList<KPManagedObjectID>& ids,
                                                              KDManagedObjectContext* context)
{
    QVariantList values;
    values.reserve(ids.size());
    for (const KPManagedObjectID& id : ids)
        values.append(QVariant::fromValue(id));
    return KUObjectGraphAccessors::arrayWithManagedObjectsFromObjectIDs(values, context);
}

std::optional<QList<KPManagedObjectID>> factoryPermanentIDs(KDManagedObjectContext* context,
                                                            const QList<KPManagedObjectRef>& objects, KPError* error)
{
    if (!context->obtainPermanentIDsForObjects(objects, error)) return std::nullopt;
    QList<KPManagedObjectID> ids;
    ids.reserve(objects.size());
    for (const KPManagedObjectRef& object : objects)
        ids.append(object->objectID());
    return ids;
}

void logFactoryError(const QString& className, const QString& signature, const QString& message)
{
    static const int kKXFactoryLogAnchor = 0; // the factories have no instance: one address for them
    KULogger::logMessage(message, 0, QStringLiteral("error"), KXJobsModuleName,
                         QVariantMap{{QStringLiteral("class"), className},
                                     {QStringLiteral("prettyFunctionOutput"), signature},
                                     {QStringLiteral("pointer"),
                                      QStringLiteral("0x%1").arg(quintptr(&kKXFactoryLogAnchor), 0, 16)}});
}

std::optional<QList<KPManagedObjectID>> insertTasksInTransaction(
    KDManagedObjectContext* context, qsizetype count, const std::function<KPManagedObjectRef(qsizetype)>& insertTask,
    const QString& className, const QString& signature)
{
    KXFactoryTransaction transaction(context);
    KXFactoryInserts inserts(context);
    auto fail = [&](const QString& message) -> std::optional<QList<KPManagedObjectID>> {
        logFactoryError(className, signature, message);
        inserts.discard();
        transaction.end();
        return std::nullopt;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const KPManagedObjectRef task = insertTask(i);
        if (!task) return fail(QStringLiteral("Could not insert task %1 of %2").arg(i + 1).arg(count));
        inserts.add(task);
    }
    KPError error;
    const std::optional<QList<KPManagedObjectID>> ids = factoryPermanentIDs(context, inserts.objects(), &error);
    if (!ids) return fail(QStringLiteral("Could not obtain permanent IDs for the tasks: %1").arg(error.description()));
    inserts.keep();
    transaction.end();
    return ids;
}

std::optional<QList<KPManagedObjectID>> changerFramedTaskIDs(
    KDManagedObjectContext* context, qsizetype outerCount, qsizetype innerCount,
    const std::function<KPManagedObjectRef(qsizetype, qsizetype)>& insertPair, const QString& className,
    const QString& signature)
{
    const qsizetype pairs = outerCount * innerCount;
    return insertTasksInTransaction(
        context, pairs + 2,
        [&](qsizetype i) -> KPManagedObjectRef {
            if (i == 0) return XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("init"));
            if (i == pairs + 1)
                return XMManagedObjectContext::insertNewActivityTaskWithName(context, QStringLiteral("reset"));
            return insertPair((i - 1) / innerCount, (i - 1) % innerCount);
        },
        className, signature);
}

} // namespace KorvaneJobs
