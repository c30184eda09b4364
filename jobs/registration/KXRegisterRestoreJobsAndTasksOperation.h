#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

#include <mutex>

// Registers the restoring of tape archives to destination paths: a "RestoreJob" named "restore"
// (the job engine runs restore jobs of that very class) with a changer reset, one restore task
// per archive and destination, and a closing changer reset. It checks nothing: empty lists give
// a job of the two changer tasks. The job keeps the state a new job has.
class KXRegisterRestoreJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterRestoreJobsAndTasksOperation)
public:
    KXRegisterRestoreJobsAndTasksOperation(const KXObjectIDList& archiveIDs, const KXObjectIDList& destinationPathIDs,
                                           const KPManagedObjectID& projectID);

    KXObjectIDList archiveIDs() const;
    KXObjectIDList destinationPathIDs() const;

    // Fails (after its error entry) when it registers no job.
    void main() override;

private:
    mutable std::mutex mMutex;
    KXObjectIDList mArchiveIDs;         // guarded by mMutex
    KXObjectIDList mDestinationPathIDs; // guarded by mMutex
};
