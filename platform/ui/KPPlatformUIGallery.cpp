#include "platform/ui/KPPlatformUIGallery.h"

#include "platform/ui/KPGallery.h"

void kpRegisterPlatformUIGalleryPages(KPGallery&) {}
