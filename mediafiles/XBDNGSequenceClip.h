#pragma once

#include "mediafiles/XBSequenceClip.h"

#include <functional>
#include <optional>

// A sequence of CinemaDNG ".dng" frame files. Its header info is an XBDNGSequenceHeaderInfo
// made from the metadata of its first and last frames, which the CinemaDNG reader gives: the
// program registers that reader at start (this library does not link the decoder). Without a
// reader, or for frames it refuses, the clip has no header info.
class XBDNGSequenceClip : public XBSequenceClip
{
    KP_OBJECT(XBDNGSequenceClip)
public:
    // The metadata dictionary of one frame file, none (and the reason in error) when it cannot
    // be read.
    using MetadataReader = std::function<std::optional<QVariantMap>(const QString& path, QString* error)>;
    static void setMetadataReader(MetadataReader reader);
    static bool hasMetadataReader();

    void createHeaderInfo() override;
};
