#pragma once

class KPGallery;

// The clip table's, the browser toolbar's, the statistics tab's and the small views' pages.
void kxRegisterClipTableGalleryPages(KPGallery& gallery);
