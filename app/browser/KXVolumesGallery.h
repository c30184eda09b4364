#pragma once

class KPGallery;

// The gallery pages of the main actions' popover lists, the button enabler and the volume's
// media table.
void kxRegisterVolumesGalleryPages(KPGallery& gallery);
