#pragma once

class KPGallery;

// The gallery pages of the posters, "media.posters", of the clip thumbnail operation's posters,
// "media.thumbnails.contact-sheet", and of a saved still, "media.still".
void kxRegisterMediaPostersGalleryPages(KPGallery& gallery);
