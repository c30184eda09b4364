#pragma once

class KPGallery;

// The quick rating HUD, the refused jump to a timecode and the not-gradeable HUD over sample
// data.
void kxRegisterFastUserInfoHUDGalleryPages(KPGallery& gallery);
