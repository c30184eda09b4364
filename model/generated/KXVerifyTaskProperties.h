#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "VerifyTask".
class KXVerifyTaskProperties : public KXActivityTask
{
public:
    KXVideoResourceRef verifyResource() const;
    void setVerifyResource(const KXVideoResourceRef& value);
    KXHashInfoRef generatedHashInfo() const;
    void setGeneratedHashInfo(const KXHashInfoRef& value);
};
