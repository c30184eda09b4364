#pragma once

class KPGallery;

// The gallery pages of the clip information panes and the information side tab.
void kxRegisterInformationGalleryPages(KPGallery& gallery);
