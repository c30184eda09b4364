#include "tools/gallery/KorvaneGalleryPages.h"

#include "datastore/ui/KDDataUIGallery.h"
#include "extensions/appkit/KUExtensionsUIGallery.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"
#include "wildcards/ui/KXWildcardsUIGallery.h"

void korvaneRegisterGalleryPages(KPGallery& gallery)
{
    kpRegisterPlatformUIGalleryPages(gallery);
    kuRegisterExtensionsUIGalleryPages(gallery);
    kdRegisterDataUIGalleryPages(gallery);
    kxRegisterWildcardsUIGalleryPages(gallery);
}
