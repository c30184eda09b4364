#include "tools/gallery/KorvaneGalleryPages.h"

#include "extensions/appkit/KUExtensionsUIGallery.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"
#include "utilities/views/KUUtilitiesUIGallery.h"

void korvaneRegisterGalleryPages(KPGallery& gallery)
{
    kpRegisterPlatformUIGalleryPages(gallery);
    kuRegisterExtensionsUIGalleryPages(gallery);
    kuRegisterUtilitiesUIGalleryPages(gallery);
}
