#pragma once

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ArchiveTask".
class KXArchiveTask : public KXActivityTask
{
    KP_OBJECT(KXArchiveTask)
public:
    KXVideoResourceRef sourceResource() const;
    void setSourceResource(const KXVideoResourceRef& value);
    KXTapeSetRef tapeSet() const;
    void setTapeSet(const KXTapeSetRef& value);
    KXArchiveRef destinationArchive() const;
    void setDestinationArchive(const KXArchiveRef& value);
};
