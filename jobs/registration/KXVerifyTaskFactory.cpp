/*
 * Turns a list of video resource identifiers into one new verify task per resource. The
 * identifiers are resolved to objects first, and only a complete list goes on to the shared insert
 * transaction, whose answer is returned unchanged. A null context or an identifier that cannot be
 * resolved ends the call before that transaction is opened.
 */
#include "jobs/registration/internal/KXVerifyTaskFactory.h"

#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXTaskFactorySupport.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"

namespace {
const QString kKXVerifyTaskFactoryClass = QStringLiteral("KXVerifyTaskFactory");
const char kKXVerifyTasksSignature[] =
    "+[KXVerifyTaskFactory verifyTaskIDsForVideoResourceIDs:context:]";
const int kKXVerifyTaskFactoryAnchor = 0; // the factory has no instance: its own address
} // namespace

std::optional<QList<KPManagedObjectID>> KXVerifyTaskFactory::verifyTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, KDManagedObjectContext* context)
{
    if (!context) return std::nullopt;
    const auto resources = KXFactorySupport::objectsForIDs<KXVideoResource>(videoResourceIDs, context);
    if (!resources) {
        KXFactorySupport::logError(kKXVerifyTaskFactoryClass, kKXVerifyTasksSignature, &kKXVerifyTaskFactoryAnchor,
                                     QStringLiteral("Could not find every video resource of the verify tasks"));
        return std::nullopt;
    }
    // The count comes from the resolved list, so i stays a valid index and task i belongs to
    // resource i.
    return KXTaskFactorySupport::insertTasksInTransaction(
        context, resources->size(),
        [&](qsizetype i) -> KPManagedObjectRef {
            return XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, resources->at(i));
        },
        kKXVerifyTaskFactoryClass, kKXVerifyTasksSignature, &kKXVerifyTaskFactoryAnchor);
}
