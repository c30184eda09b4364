#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

// Creates the camera roll (a folder with a media-bin info) that receives the clips and residual
// files of one card, under a parent folder given or taken from a folder provider; hands on the
// folder's permanent identifier. Without a parent it ends quietly: nothing registered, no
// context touched, not failed.
class KXRegisterCameraRollOperation : public KXRegistrationOperation, public KXFolderProvider
{
    KP_OBJECT(KXRegisterCameraRollOperation)
public:
    KXRegisterCameraRollOperation(const KPManagedObjectID& parentFolderID, const QString& rollName);
    // The parent from the provider at run time; no roll name until rollName is set.
    explicit KXRegisterCameraRollOperation(const KPOperationRef& folderProvider);

    void main() override;

    KPManagedObjectID parentFolderID() const;
    void setParentFolderID(const KPManagedObjectID& id);
    QString rollName() const;
    void setRollName(const QString& name);
    // Held weakly (the chain keeps it as a dependency).
    void setFolderProvider(const KPOperationRef& provider) { mFolderProvider = provider; }
    KPManagedObjectID folderID() const override;

private:
    mutable std::mutex mValuesMutex;
    KPManagedObjectID mParentFolderID; // guarded by mValuesMutex
    QString mRollName;                 // guarded by mValuesMutex
    KPManagedObjectID mFolderID;       // guarded by mValuesMutex
    KXProviderLink<KXFolderProvider> mFolderProvider;
};
