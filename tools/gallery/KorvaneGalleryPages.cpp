#include "tools/gallery/KorvaneGalleryPages.h"

#include "extensions/appkit/KUExtensionsUIGallery.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"

void korvaneRegisterGalleryPages(KPGallery& gallery)
{
    kpRegisterPlatformUIGalleryPages(gallery);
    kuRegisterExtensionsUIGalleryPages(gallery);
    krRegisterPlatformRenderingUIGalleryPages(gallery);
}
