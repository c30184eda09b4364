#pragma once

class KPGallery;

// The gallery pages of the library services' user interface.
void kxRegisterSharedUIGalleryPages(KPGallery& gallery);
