#pragma once

class KPGallery;

// The gallery page of the posters: "media.posters".
void kxRegisterMediaPostersGalleryPages(KPGallery& gallery);
