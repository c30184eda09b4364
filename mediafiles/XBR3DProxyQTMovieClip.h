#pragma once

#include "mediafiles/XBQTMovieClip.h"

// A QuickTime proxy movie of an R3D clip: the QuickTime metadata (cached) and the RED values,
// asked anew for every clip and never cached.
class XBR3DProxyQTMovieClip : public XBQTMovieClip
{
    KP_OBJECT(XBR3DProxyQTMovieClip)
public:
    void createHeaderInfo() override;
    // Merges the RED reply into a copy of the metadata (a new one when there is none).
    void createAdditionalMetadata();
    // The QuickTime clip's loading (cache or requests), then createAdditionalMetadata().
    void loadMetadata() override;
    std::optional<QVariantMap> redInfoDictionary();
};
