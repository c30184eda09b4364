#pragma once

class KPGallery;

// The gallery pages of the versions grid, its items and the image background cells.
void kxRegisterVersionsGridGalleryPages(KPGallery& gallery);
