#pragma once

class KPGallery;

// The gallery pages of the information panels' edit panels.
void kxRegisterInfoGalleryPages(KPGallery& gallery);
