#pragma once

class KXVideoClip;

// KXVideoClip(KXAttributesExtension): the per-clip values of the reports; also the key
// "durationInSeconds" of the clip, changing with "duration" and "fps".
namespace KXVideoClipAttributes {
// Frames divided by the frame rate (24 when it is 0), in single precision.
double durationInSeconds(const KXVideoClip& clip);
} // namespace KXVideoClipAttributes
