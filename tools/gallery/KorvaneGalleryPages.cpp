#include "tools/gallery/KorvaneGalleryPages.h"

#include "extensions/appkit/KUExtensionsUIGallery.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"
#include "shared/library/ui/KXSharedUIGallery.h"

void korvaneRegisterGalleryPages(KPGallery& gallery)
{
    kpRegisterPlatformUIGalleryPages(gallery);
    kuRegisterExtensionsUIGalleryPages(gallery);
    kxRegisterSharedUIGalleryPages(gallery);
}
