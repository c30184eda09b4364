#pragma once

class KPGallery;

// The gallery pages of the gradient-selection tables, the table layout sheets and the layout
// menu button.
void kxRegisterBrowserGalleryPages(KPGallery& gallery);
