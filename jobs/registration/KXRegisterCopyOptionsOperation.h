#pragma once

#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

class KXGeneralCopyOptions;

// Stores the copy options the operator chose as one KXGeneralCopyOptionsBlob, so that the copy
// tasks created later refer to it; hands on the blob's permanent identifier.
class KXRegisterCopyOptionsOperation : public KXRegistrationOperation, public KXCopyOptionBlobProvider
{
    KP_OBJECT(KXRegisterCopyOptionsOperation)
public:
    explicit KXRegisterCopyOptionsOperation(const std::shared_ptr<KXGeneralCopyOptions>& copyOptions);

    void main() override;

    std::shared_ptr<KXGeneralCopyOptions> theCopyOptions() const;
    KPManagedObjectID theCopyOptionBlobID() const override;

private:
    mutable std::mutex mValuesMutex;
    std::shared_ptr<KXGeneralCopyOptions> mCopyOptions;
    KPManagedObjectID mBlobID; // guarded by mValuesMutex
};
