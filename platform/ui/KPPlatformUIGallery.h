#pragma once

class KPGallery;

// Adds the gallery pages of the platform's user-interface layer.
void kpRegisterPlatformUIGalleryPages(KPGallery& gallery);
