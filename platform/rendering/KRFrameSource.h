#pragma once

#include "platform/core/KPError.h"
#include "platform/rendering/KRFrameRate.h"

#include <QSizeF>
#include <QtGlobal>
#include <QString>
#include <cstdint>
#include <memory>

class KPImage;

// The decoder of one playable. Frame n is the n-th frame of the playable's own timing, whatever
// was asked before; a request past the end or of a damaged frame fails that request only. A
// source is used by one thread at a time and decodes on the caller's thread.
class KRFrameSource
{
public:
    virtual ~KRFrameSource() = default;

    virtual std::uint32_t frameCount() const = 0;
    virtual QSizeF pixelSize() const = 0;
    virtual KRFrameRate frameRate() const = 0;
    // The file's start timecode ("HH:MM:SS:FF", ";" before the frames when drop frame), empty
    // when it has none.
    virtual QString timecode() const { return QString(); }
    // True when the pixels are scene-linear light (a raw development), which the display path
    // must encode before showing; false for display-referred pixels.
    virtual bool pixelsAreSceneLinear() const { return false; }
    // The output mode of the frames asked for next (0 playback, 1 render, 2 preview image, 3
    // still image), for a source that decodes more carefully for renders and stills.
    virtual void setOutputMode(int mode) { (void)mode; }
    // The frames decoded so far, those decoded only as references of others included.
    virtual quint64 framesDecoded() const { return 0; }
    // Straight float RGBA, y up, extent (0, 0) and the decoded size; null with an error.
    virtual std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) = 0;
};
