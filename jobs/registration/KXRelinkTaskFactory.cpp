/*
 * Creates one relink task per video resource for a project folder and returns the new tasks'
 * permanent identifiers. The identifiers are first resolved to objects of the caller's context,
 * and project, resources and number of paths are checked before anything is inserted. The inserts
 * then run in KXTaskFactorySupport::insertTasksInTransaction, which calls back once per resource
 * and undoes the whole batch when one task fails.
 */
#include "jobs/registration/internal/KXRelinkTaskFactory.h"

#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXTaskFactorySupport.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRelinkTask.h"
#include "model/KXVideoResource.h"

namespace {
const QString kKXRelinkTaskFactoryClass = QStringLiteral("KXRelinkTaskFactory");
const char kKXRelinkTasksSignature[] =
    "+[KXRelinkTaskFactory relinkTaskIDsForVideoResourceIDs:verifyingPaths:projectID:replaceMissing:context:]";
const int kKXRelinkTaskFactoryAnchor = 0; // the factory has no instance: its own address

void kxRelinkTaskFactoryLogError(const QString& message)
{
    KXFactorySupport::logError(kKXRelinkTaskFactoryClass, kKXRelinkTasksSignature, &kKXRelinkTaskFactoryAnchor, message);
}
} // namespace

std::optional<QList<KPManagedObjectID>> KXRelinkTaskFactory::relinkTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QStringList& verifyingPaths,
    const KPManagedObjectID& projectID, bool replaceMissing, KDManagedObjectContext* context)
{
    // A null context is answered without an error entry; the refusals below log one first.
    if (!context) return std::nullopt;
    // The cast also gives null for an object of another class, so an identifier that is not a
    // KXFolder's is refused here as well.
    const auto project = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(projectID));
    if (!project) {
        kxRelinkTaskFactoryLogError(QStringLiteral("Could not find the project of the relink tasks"));
        return std::nullopt;
    }
    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, context);
    if (!resources) {
        kxRelinkTaskFactoryLogError(QStringLiteral("Could not find every video resource of the relink tasks"));
        return std::nullopt;
    }
    // Each resource is relinked to the path at its own position; a missing path would relink it
    // to nothing.
    if (verifyingPaths.size() < resources->size()) {
        kxRelinkTaskFactoryLogError(QStringLiteral("failed to create relink tasks, [verifyingPaths count] %1 < "
                                                   "[videoResources count] %2")
                                        .arg(verifyingPaths.size())
                                        .arg(resources->size()));
        return std::nullopt;
    }
    // The count follows the resources, so surplus paths are ignored: with 2 resources and 3 paths,
    // tasks 0 and 1 take paths 0 and 1. The size check above keeps verifyingPaths.at(i) in range.
    return KXTaskFactorySupport::insertTasksInTransaction(
        context, resources->size(),
        [&](qsizetype i) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewRelinkTaskWithVideoResource(
                context, resources->at(i), verifyingPaths.at(i), project, replaceMissing);
        },
        kKXRelinkTaskFactoryClass, kKXRelinkTasksSignature, &kKXRelinkTaskFactoryAnchor);
}
