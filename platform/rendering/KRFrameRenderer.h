#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QSize>
#include <cstdint>
#include <memory>

class KPImage;
class KRFilterProviding;
class KRFrameSource;
class KRPlayable;
class KRTimelineItem;

// One frame of one timeline item: decoded by the item's frame source, passed through the
// provider's filter with its parameters (picture in and out under kKRFilterInputKey_inputImage
// and kKRFilterOutputKey_outputImage), scaled to the export settings' output size by the
// drawing mode (fitWithBars keeps the display aspect, anamorphic stretch included, centred;
// fitNoBars fills the size) and rendered on all cores. The player, the preview generator and the
// render tool use it. One renderer is used by one thread at a time; it keeps the source of the
// last playable it decoded.
class KRFrameRenderer
{
public:
    KRFrameRenderer();
    ~KRFrameRenderer();

    // The output image, inside (0, 0) and the output size (bars are left transparent); a frame
    // past the end is clamped to the last one, a source without frames fails.
    std::shared_ptr<KPImage> imageForItem(const KRTimelineItem& item, std::uint32_t frame, KRFilterProviding* provider,
                                          KPError* error = nullptr);
    // The output image rendered as float RGBA, top row first; size is the output size.
    bool renderItem(const KRTimelineItem& item, std::uint32_t frame, KRFilterProviding* provider, QByteArray& pixels,
                    QSize& size, KPError* error = nullptr);

    // Whether the source of the last frame gives scene-linear pixels.
    bool sourcePixelsAreSceneLinear() const;
    // The frames the renderer's sources have decoded, over every source it has opened.
    std::uint64_t framesDecoded() const;

private:
    std::shared_ptr<KRPlayable> mPlayable;
    std::unique_ptr<KRFrameSource> mSource;
    // The output size of the last image made.
    QSize mOutputSize;
    std::uint64_t mDecodedByClosedSources = 0;
};
