#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

// Creates a media bin under a project, simple folder or the clip-lists root, named uniquely
// among the destination's children; hands on the permanent identifier of the bin's media-bin
// info (not of the folder). A destination that may not hold a bin leaves mediaBinID nil.
class KXRegisterMediaBinOperation : public KXRegistrationOperation, public KXMediaBinProvider
{
    KP_OBJECT(KXRegisterMediaBinOperation)
public:
    KXRegisterMediaBinOperation(const QString& binName, const KPManagedObjectID& destinationFolderID);

    void main() override;

    QString binName() const;
    KPManagedObjectID destinationFolderID() const;
    KPManagedObjectID mediaBinID() const override;

private:
    mutable std::mutex mValuesMutex;
    QString mBinName;
    KPManagedObjectID mDestinationFolderID;
    KPManagedObjectID mMediaBinID; // guarded by mValuesMutex
};
