#include "jobs/registration/KXVerifyTaskFactory.h"

#include "jobs/registration/KXTaskFactorySupport.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"

namespace {
const QString kKXVerifyTaskFactoryClass = QStringLiteral("KXVerifyTaskFactory");
const QString kKXVerifyTasksSignature =
    QStringLiteral("+[KXVerifyTaskFactory verifyTaskIDsForVideoResourceIDs:context:]");
} // namespace

std::optional<QList<KPManagedObjectID>> KXVerifyTaskFactory::verifyTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KorvaneJobs::factoryObjectsForIDs<KXVideoResource>(videoResourceIDs, context);
    if (!resources) {
        KorvaneJobs::logFactoryError(kKXVerifyTaskFactoryClass, kKXVerifyTasksSignature,
                                     QStringLiteral("Could not find every video resource of the verify tasks"));
        return std::nullopt;
    }
    return KorvaneJobs::insertTasksInTransaction(
        context, resources->size(),
        [&](qsizetype i) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, resources->at(i));
        },
        kKXVerifyTaskFactoryClass, kKXVerifyTasksSignature);
}
