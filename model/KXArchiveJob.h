#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ArchiveJob".
class KXArchiveJob : public KXActivityJob
{
    KP_OBJECT(KXArchiveJob)
public:
    KXDestinationPathRef sourcePath() const;
    void setSourcePath(const KXDestinationPathRef& value);
    KXTapeSetRef destinationTapeSet() const;
    void setDestinationTapeSet(const KXTapeSetRef& value);
};
