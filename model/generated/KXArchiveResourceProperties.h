#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXFileResource.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ArchiveResource".
class KXArchiveResourceProperties : public KXFileResource
{
public:
    KXArchiveRef archive() const;
    void setArchive(const KXArchiveRef& value);
};
