#pragma once

class KPGallery;

// The gallery pages of the relink step and of the render preset and configuration choosers.
void kxRegisterRelinkRenderGalleryPages(KPGallery& gallery);
