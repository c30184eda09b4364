#pragma once

class KPGallery;

// The gallery page of the preview panel showing a sequence's frame.
void kxRegisterQuickLookGalleryPages(KPGallery& gallery);
