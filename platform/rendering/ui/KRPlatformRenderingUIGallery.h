#pragma once

#include <memory>

class KPGallery;
class KRPlaybackView;
class KRTimeline;

// Registers the playback view's pages: "rendering.playback.empty", "rendering.playback.fit",
// "rendering.playback.zoom-200", "rendering.playback.anamorphic", "rendering.playback.flip-both".
void krRegisterPlatformRenderingUIGalleryPages(KPGallery& gallery);

// A one-frame timeline of 1920 × 1080 colour bars at 75 % over a grey ramp, for pages above.
std::shared_ptr<KRTimeline> krGalleryColourBarsTimeline();
// Waits (20 s at most) until the view has drawn its first frame.
void krGalleryWaitForPicture(KRPlaybackView& view);
