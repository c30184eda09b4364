#include "jobs/registration/KXArchiveTaskFactory.h"

#include "jobs/registration/KXTaskFactorySupport.h"
#include "model/KXArchiveTask.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"

namespace {
const QString kKXArchiveTaskFactoryClass = QStringLiteral("KXArchiveTaskFactory");
const QString kKXArchiveTasksSignature =
    QStringLiteral("+[KXArchiveTaskFactory archiveTaskIDsForVideoResourceIDs:tapeSetIDs:context:]");
} // namespace

std::optional<QList<KPManagedObjectID>> KXArchiveTaskFactory::archiveTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& tapeSetIDs,
    KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KorvaneJobs::factoryObjectsForIDs<KXVideoResource>(videoResourceIDs, context);
    const auto tapeSets = KorvaneJobs::factoryObjectsForIDs<KXTapeSet>(tapeSetIDs, context);
    if (!resources || !tapeSets) {
        KorvaneJobs::logFactoryError(kKXArchiveTaskFactoryClass, kKXArchiveTasksSignature,
                                     QStringLiteral("Could not find every video resource and tape set of the archive tasks"));
        return std::nullopt;
    }
    return KorvaneJobs::changerFramedTaskIDs(
        context, resources->size(), tapeSets->size(),
        [&](qsizetype resource, qsizetype tapeSet) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewArchiveTaskWithVideoResource(context, resources->at(resource),
                                                                                 tapeSets->at(tapeSet));
        },
        kKXArchiveTaskFactoryClass, kKXArchiveTasksSignature);
}
