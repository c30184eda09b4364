#pragma once

class KPGallery;

// The gallery pages of the input-device pop-up, the device options and the progress panel.
void kxRegisterIngestGalleryPages(KPGallery& gallery);
