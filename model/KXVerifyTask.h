#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVerifyTaskProperties.h"

// The library entity "VerifyTask".
class KXVerifyTask : public KXVerifyTaskProperties
{
    KP_OBJECT(KXVerifyTask)
public:
    // With a resource to verify.
    bool isRestartable() const override;
};
