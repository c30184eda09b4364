#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "model/KXModelForward.h"

// The base of the job registrations: one job with all its tasks, made in the registration's
// context, whose permanent identifier the submit operation reads. A registration that
// registers no job fails (failWithLoggedError), so that the chain stops there.
class KXRegisterJobsAndTasksOperation : public KXRegistrationOperation, public KXJobProvider
{
    KP_OBJECT(KXRegisterJobsAndTasksOperation)
public:
    explicit KXRegisterJobsAndTasksOperation(const KPManagedObjectID& projectInfoID = {});

    // The KXProjectInfo of the job's project.
    KPManagedObjectID projectInfoID() const;
    void setProjectInfoID(const KPManagedObjectID& id);
    // Null before the work and after any run that registered no job.
    KPManagedObjectID jobID() const override;

protected:
    void setJobID(const KPManagedObjectID& id);
    // The job's project from projectInfoID; without one, logs "Got empty projectInfoID." and
    // the job stays without a project (its copies still run).
    void assignProject(const KXActivityJobRef& job, KDManagedObjectContext* context);

private:
    mutable std::mutex mJobMutex;
    KPManagedObjectID mProjectInfoID; // guarded by mJobMutex
    KPManagedObjectID mJobID;         // guarded by mJobMutex
};
