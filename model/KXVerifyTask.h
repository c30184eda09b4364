#pragma once

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "VerifyTask".
class KXVerifyTask : public KXActivityTask
{
    KP_OBJECT(KXVerifyTask)
public:
    KXVideoResourceRef verifyResource() const;
    void setVerifyResource(const KXVideoResourceRef& value);
    KXHashInfoRef generatedHashInfo() const;
    void setGeneratedHashInfo(const KXHashInfoRef& value);
    // With a resource to verify.
    bool isRestartable() const override;
};
