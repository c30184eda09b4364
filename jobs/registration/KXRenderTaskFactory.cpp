/*
 * Creates render tasks from a list of video resources and a parallel list of video versions,
 * either one task for the whole list or one task per pair. The identifiers are resolved to objects
 * and the list sizes compared first, so a refusal at that stage inserts nothing.
 * KXTaskFactorySupport::insertTasksInTransaction then runs the inserts and hands back the
 * permanent identifiers.
 */
#include "jobs/registration/internal/KXRenderTaskFactory.h"

#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXTaskFactorySupport.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"

namespace {
const QString kKXRenderTaskFactoryClass = QStringLiteral("KXRenderTaskFactory");
const char kKXRenderTasksSignature[] =
    "+[KXRenderTaskFactory renderTaskIDsForVideoResourceIDs:videoVersionIDs:renderConfigurationIDs:"
    "handleAsTimeline:context:]";
const int kKXRenderTaskFactoryAnchor = 0; // the factory has no instance: its own address
} // namespace

std::optional<QList<KPManagedObjectID>> KXRenderTaskFactory::renderTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& videoVersionIDs,
    const QList<KPManagedObjectID>& renderConfigurationIDs, bool handleAsTimeline, KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, context);
    const auto versions = KXFactorySupport::objectsForIDs<KXVideoVersion>(videoVersionIDs, context);
    const auto configurations =
        KXFactorySupport::objectsForIDs<KXRenderConfiguration>(renderConfigurationIDs, context);
    // All three lookups have run by now, so one entry covers them and does not tell which list
    // failed.
    if (!resources || !versions || !configurations) {
        KXFactorySupport::logError(kKXRenderTaskFactoryClass, kKXRenderTasksSignature, &kKXRenderTaskFactoryAnchor,
            QStringLiteral("Could not find every video resource, video version and render configuration of the "
                           "render tasks"));
        return std::nullopt;
    }
    // Versions belong to resources by position, so the sizes must agree. Emptiness needs its own
    // test because 0 and 0 count as equal, and a timeline would then insert one task without any
    // video. An empty configuration list is not refused here.
    if (versions->isEmpty() || resources->size() != versions->size()) {
        KXFactorySupport::logError(kKXRenderTaskFactoryClass, kKXRenderTasksSignature, &kKXRenderTaskFactoryAnchor,
                                     QStringLiteral("failed to create render task, [videoResources count] != "
                                                    "[videoVersions count]"));
        return std::nullopt;
    }
    // With 3 resources, 3 versions and 2 configurations, a timeline gives 1 task holding all 3
    // pairs; otherwise there are 3 tasks of one pair each. Every task takes both configurations.
    return KXTaskFactorySupport::insertTasksInTransaction(
        context, handleAsTimeline ? 1 : resources->size(),
        [&](qsizetype i) -> KPManagedObjectRef {
            if (handleAsTimeline)
                return XMManagedObjectContext::insertNewRenderTaskWithVideoResources(context, *resources, *versions,
                                                                                     *configurations);
            return XMManagedObjectContext::insertNewRenderTaskWithVideoResources(
                context, {resources->at(i)}, {versions->at(i)}, *configurations);
        },
        kKXRenderTaskFactoryClass, kKXRenderTasksSignature, &kKXRenderTaskFactoryAnchor);
}
