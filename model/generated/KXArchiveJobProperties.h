#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ArchiveJob".
class KXArchiveJobProperties : public KXActivityJob
{
public:
    KXDestinationPathRef sourcePath() const;
    void setSourcePath(const KXDestinationPathRef& value);
    KXTapeSetRef destinationTapeSet() const;
    void setDestinationTapeSet(const KXTapeSetRef& value);
};
