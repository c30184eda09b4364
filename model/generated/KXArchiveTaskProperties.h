#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ArchiveTask".
class KXArchiveTaskProperties : public KXActivityTask
{
public:
    KXVideoResourceRef sourceResource() const;
    void setSourceResource(const KXVideoResourceRef& value);
    KXTapeSetRef tapeSet() const;
    void setTapeSet(const KXTapeSetRef& value);
    KXArchiveRef destinationArchive() const;
    void setDestinationArchive(const KXArchiveRef& value);
};
