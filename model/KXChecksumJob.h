#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXChecksumJobProperties.h"

// The library entity "ChecksumJob".
class KXChecksumJob : public KXChecksumJobProperties
{
    KP_OBJECT(KXChecksumJob)
public:
    // Never, whatever its tasks say.
    bool isRestartable() const override { return false; }
};
