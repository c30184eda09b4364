#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ChecksumJob".
class KXChecksumJob : public KXActivityJob
{
    KP_OBJECT(KXChecksumJob)
public:
    KXDestinationPathRef sourcePath() const;
    void setSourcePath(const KXDestinationPathRef& value);
    // Never, whatever its tasks say.
    bool isRestartable() const override { return false; }
};
