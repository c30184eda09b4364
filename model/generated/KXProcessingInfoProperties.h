#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ProcessingInfo".
class KXProcessingInfoProperties : public KPManagedObject
{
public:
    std::optional<qint64> flip() const;
    void setFlip(std::optional<qint64> value);
    std::optional<qint64> anamorphic() const;
    void setAnamorphic(std::optional<qint64> value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
