#include "jobs/registration/KXRenderTaskFactory.h"

#include "jobs/registration/KXTaskFactorySupport.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"

namespace {
const QString kKXRenderTaskFactoryClass = QStringLiteral("KXRenderTaskFactory");
const QString kKXRenderTasksSignature =
    QStringLiteral("+[KXRenderTaskFactory renderTaskIDsForVideoResourceIDs:videoVersionIDs:renderConfigurationIDs:"
                   "handleAsTimeline:context:]");
} // namespace

std::optional<QList<KPManagedObjectID>> KXRenderTaskFactory::renderTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& videoVersionIDs,
    const QList<KPManagedObjectID>& renderConfigurationIDs, bool handleAsTimeline, KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KorvaneJobs::factoryObjectsForIDs<KXVideoResource>(videoResourceIDs, context);
    const auto versions = KorvaneJobs::factoryObjectsForIDs<KXVideoVersion>(videoVersionIDs, context);
    const auto configurations =
        KorvaneJobs::factoryObjectsForIDs<KXRenderConfiguration>(renderConfigurationIDs, context);
    if (!resources || !versions || !configurations) {
        KorvaneJobs::logFactoryError(
            kKXRenderTaskFactoryClass, kKXRenderTasksSignature,
            QStringLiteral("Could not find every video resource, video version and render configuration of the "
                           "render tasks"));
        return std::nullopt;
    }
    if (versions->isEmpty() || resources->size() != versions->size()) {
        KorvaneJobs::logFactoryError(kKXRenderTaskFactoryClass, kKXRenderTasksSignature,
                                     QStringLiteral("failed to create render task, [videoResources count] != "
                                                    "[videoVersions count]"));
        return std::nullopt;
    }
    return KorvaneJobs::insertTasksInTransaction(
        context, handleAsTimeline ? 1 : resources->size(),
        [&](qsizetype i) -> KPManagedObjectRef {
            if (handleAsTimeline)
                return XMManagedObjectContext::insertNewRenderTaskWithVideoResources(context, *resources, *versions,
                                                                                     *configurations);
            return XMManagedObjectContext::insertNewRenderTaskWithVideoResources(
                context, {resources->at(i)}, {versions->at(i)}, *configurations);
        },
        kKXRenderTaskFactoryClass, kKXRenderTasksSignature);
}
