#pragma once

class KPGallery;

// The heads-up displays' pages: "hud.card", "hud.dropTargets", "hud.controls", "hud.panHint",
// "hud.timecode.fullscreen", "hud.cuePoint".
void kxRegisterHUDGalleryPages(KPGallery& gallery);
