#pragma once

class KPGallery;

// The control strip's and the navigator card's pages: "playback.controls",
// "playback.controls.zoomCustom", "playback.options.arriraw", "player.navigatorHUD".
void kxRegisterPlaybackControlsGalleryPages(KPGallery& gallery);
