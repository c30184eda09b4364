#pragma once

class KPGallery;

// The gallery pages of the QTake and MovieSlate matching and options steps.
void kxRegisterLogImportGalleryPages(KPGallery& gallery);
