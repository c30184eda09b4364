#pragma once

class KPGallery;

// The general information pane's pages: a filled clip, no current version, an open panel.
void kxRegisterGeneralInformationGalleryPages(KPGallery& gallery);
