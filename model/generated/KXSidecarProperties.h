#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXResourceOwner.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Sidecar".
class KXSidecarProperties : public KXResourceOwner
{
public:
    std::optional<bool> companionSidecar() const;
    void setCompanionSidecar(std::optional<bool> value);
    std::optional<bool> referenceMultipleClips() const;
    void setReferenceMultipleClips(std::optional<bool> value);
    QList<KXVideoClipRef> videoClips() const;
    void setVideoClips(const QList<KXVideoClipRef>& values);
    void addVideoClipsObject(const KXVideoClipRef& value);
    void removeVideoClipsObject(const KXVideoClipRef& value);
    void addVideoClips(const QList<KXVideoClipRef>& values);
    void removeVideoClips(const QList<KXVideoClipRef>& values);
};
