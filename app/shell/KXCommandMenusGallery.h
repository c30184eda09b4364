#pragma once

class KPGallery;

// The gallery page of the Clip menu as the command targets enable it.
void kxRegisterCommandMenusGalleryPages(KPGallery& gallery);
