#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ProcessingInfo".
class KXProcessingInfo : public KPManagedObject
{
    KP_OBJECT(KXProcessingInfo)
public:
    std::optional<qint64> flip() const;
    void setFlip(std::optional<qint64> value);
    std::optional<qint64> anamorphic() const;
    void setAnamorphic(std::optional<qint64> value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
