#pragma once

class KPGallery;

// The gallery pages of the library sidebar, the path bar, the library menus and the label row.
void kxRegisterSidebarGalleryPages(KPGallery& gallery);
