#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXMetadataProperties.h"

#include <memory>

class XBHeaderInfo;

// The library entity "Metadata".
class KXMetadata : public KXMetadataProperties
{
    KP_OBJECT(KXMetadata)
public:
    // The header info that data and name describe, rebuilt by the registered header-info class
    // whose subclass name is name (the base class for a name no registered class has; a class
    // merely named in the file is never looked up); none when the data cannot be read.
    std::shared_ptr<XBHeaderInfo> headerInfo() const;
};
