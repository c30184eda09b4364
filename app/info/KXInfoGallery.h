#pragma once

class KPGallery;

// The gallery pages of the information panels: the edit panels, the statistics tab and the
// summary panel.
void kxRegisterInfoGalleryPages(KPGallery& gallery);
