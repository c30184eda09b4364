/*
 * Resolves identifiers into objects of the given context and finishes a job whose tasks already
 * exist, linking tasks and project, optionally marking it scheduled, and answering its permanent
 * identifier.
 */
#include "jobs/registration/internal/KXJobRegistrationSupport.h"

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXWorkState.h"

namespace KXJobRegistrationSupport {

KXFolderRef mediaBinFolder(const std::shared_ptr<KXMediaBinProvider>& provider, KDManagedObjectContext* context)
{
    if (!provider)
        return nullptr;
    const auto bin = KXFactorySupport::objectForID<KXMediaBinInfo>(provider->mediaBinID(), context);
    return bin ? bin->folder() : nullptr;
}

KPManagedObjectID completeJob(const KXActivityJobRef& job, const KXObjectIDList& taskIDs, const KPManagedObjectID& projectInfoID,
                              bool scheduled, KDManagedObjectContext* context)
{
    // Resolved before the job is touched: a null job or a task list that does not resolve answers
    // a null identifier and leaves the job's children, project and state as they were.
    const auto tasks = KXFactorySupport::objectsForIDs<KXActivityTask>(taskIDs, context);
    if (!job || !tasks)
        return {};
    job->setChildren(*tasks);
    job->setProject(KXFactorySupport::objectForID<KXProjectInfo>(projectInfoID, context));
    // Without the flag the job keeps the state it came with.
    if (scheduled)
        job->setState(KXWorkState::scheduledWorkState());
    return KUManagedObjectCopying::permanentObjectID(job);
}

} // namespace KXJobRegistrationSupport
