#pragma once

#include "mediafiles/XBQTMovieClip.h"

// A CineForm-encoded QuickTime clip: the QuickTime metadata with the CineForm tags merged over
// it, cached under the QuickTime clip key of the file.
class XBCineformQTMovieClip : public XBQTMovieClip
{
    KP_OBJECT(XBCineformQTMovieClip)
public:
    void createHeaderInfo() override;
    void createMetadata() override;
    std::optional<QVariantMap> cineformInfoDictionary();
};
