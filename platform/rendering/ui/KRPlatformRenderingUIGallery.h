#pragma once

class KPGallery;

// Registers the playback view's pages: "rendering.playback.empty", "rendering.playback.fit",
// "rendering.playback.zoom-200", "rendering.playback.anamorphic", "rendering.playback.flip-both".
void krRegisterPlatformRenderingUIGalleryPages(KPGallery& gallery);
