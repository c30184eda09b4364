/*
 * Makes the archive tasks for a selection of video resources and tape sets. The identifiers are
 * turned into objects first; their counts and a callback that inserts one task then go to the
 * shared KXTaskFactorySupport::changerFramedTaskIDs, whose answer is returned as it is.
 */
#include "jobs/registration/internal/KXArchiveTaskFactory.h"

#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXTaskFactorySupport.h"
#include "model/KXArchiveTask.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"

namespace {
const QString kKXArchiveTaskFactoryClass = QStringLiteral("KXArchiveTaskFactory");
const char kKXArchiveTasksSignature[] =
    "+[KXArchiveTaskFactory archiveTaskIDsForVideoResourceIDs:tapeSetIDs:context:]";
const int kKXArchiveTaskFactoryAnchor = 0; // the factory has no instance: its own address
} // namespace

std::optional<QList<KPManagedObjectID>> KXArchiveTaskFactory::archiveTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& tapeSetIDs,
    KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, context);
    const auto tapeSets = KXFactorySupport::objectsForIDs<KXTapeSet>(tapeSetIDs, context);
    // One lookup without a result ends the call here, before a task has been inserted.
    if (!resources || !tapeSets) {
        KXFactorySupport::logError(kKXArchiveTaskFactoryClass, kKXArchiveTasksSignature, &kKXArchiveTaskFactoryAnchor,
                                     QStringLiteral("Could not find every video resource and tape set of the archive tasks"));
        return std::nullopt;
    }
    return KXTaskFactorySupport::changerFramedTaskIDs(
        context, resources->size(), tapeSets->size(),
        [&](qsizetype resource, qsizetype tapeSet) -> KPManagedObjectRef {
            // The callback is given positions, not objects: resource 2 with tape set 0 makes a
            // task from the third video resource and the first tape set. Both lists are captured
            // by reference and outlive the call.
            return XMManagedObjectContext::insertNewArchiveTaskWithVideoResource(context, resources->at(resource),
                                                                                 tapeSets->at(tapeSet));
        },
        kKXArchiveTaskFactoryClass, kKXArchiveTasksSignature, &kKXArchiveTaskFactoryAnchor);
}
