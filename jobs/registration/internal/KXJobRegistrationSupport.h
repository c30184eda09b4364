#pragma once

#include "jobs/registration/KXRegistrationProviders.h"
#include "model/KXModelForward.h"

#include <memory>
#include <optional>

class KDManagedObjectContext;

// What the archive, restore, verify, render, relink and checksum registrations share.
namespace KXJobRegistrationSupport {

// The registration's own list when it has one (even empty), else the provider's; none without
// a provider (one that is gone or does not provide the kind counts as none).
template <typename Provider>
std::optional<KXObjectIDList> ownOrProvided(const std::optional<KXObjectIDList>& own,
                                            const std::shared_ptr<Provider>& provider,
                                            KXObjectIDList (Provider::*value)() const)
{
    if (own)
        return own;
    if (provider)
        return ((*provider).*value)();
    return std::nullopt;
}

// The folder of the media bin the provider names; null when it names none or the bin has no
// folder.
KXFolderRef mediaBinFolder(const std::shared_ptr<KXMediaBinProvider>& provider, KDManagedObjectContext* context);

// The last steps of every job registration: the tasks of the identifiers become the job's
// children, the project info of the identifier its project (none for a null identifier or one
// that names nothing), and, when asked, the scheduled state. The job's permanent identifier;
// null when a task cannot be found.
KPManagedObjectID completeJob(const KXActivityJobRef& job, const KXObjectIDList& taskIDs,
                              const KPManagedObjectID& projectInfoID, bool scheduled, KDManagedObjectContext* context);

} // namespace KXJobRegistrationSupport
