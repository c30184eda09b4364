#pragma once

class KPGallery;

// The gallery pages of the preferences window's own panes and of the table header menu.
void kxRegisterPreferencesGalleryPages(KPGallery& gallery);
