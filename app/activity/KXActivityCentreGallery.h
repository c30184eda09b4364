#pragma once

class KPGallery;

// The activity centre's pages: both lists over a sample library, the history's job menu and the
// filtered history.
void kxRegisterActivityCentreGalleryPages(KPGallery& gallery);
