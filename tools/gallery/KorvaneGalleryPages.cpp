/*
 * Gathers the gallery pages of the application's modules into one gallery, and prepares the
 * process for report printing before the program's main function builds its application object.
 * The two parts run at different times: the preparation is a side effect of initialising a static
 * constant, while the registration waits for a caller with a gallery. A new module needs its
 * header included here and its call added to the list.
 */
#include "tools/gallery/KorvaneGalleryPages.h"

#include "app/activity/KXActivityCentreGallery.h"
#include "app/activity/KXWorkInformationGallery.h"
#include "app/activity/KXActivityDetailGallery.h"
#include "app/browser/KXBrowserGallery.h"
#include "app/exchange/KXExchangeGallery.h"
#include "app/exchange/reports/KXReportExportGallery.h"
#include "app/info/KXInfoGallery.h"
#include "app/shell/KXAppShellGallery.h"
#include "app/wizards/KXWizardsGallery.h"
#include "datastore/ui/KDDataUIGallery.h"
#include "drivers/tangent/ui/KXTangentWaveGallery.h"
#include "extensions/appkit/KUExtensionsUIGallery.h"
#include "grading/editors/KGGradingEditorsGallery.h"
#include "grading/model/ui/KGGradingUIGallery.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPlatformUIGallery.h"
#include "reports/print/KXReportPrintSetup.h"
#include "reports/print/KXReportsGallery.h"
#include "shared/library/ui/KXSharedUIGallery.h"
#include "shared/media/ui/KXMediaPostersGallery.h"
#include "shared/shell/KXShellThemeGallery.h"
#include "shared/shell/YRShellUIGallery.h"
#include "tools/gallery/KorvaneCinemaDNGGallery.h"
#include "tools/gallery/KorvaneFiltersGallery.h"
#include "ui/colour/KIColourControlsGallery.h"
#include "ui/kit/KIUserInterfaceGallery.h"
#include "utilities/views/KUUtilitiesUIGallery.h"
#include "wildcards/ui/KXWildcardsUIGallery.h"

namespace {
// The report pages' web engine reads its flags when it starts: set before the application object.
[[maybe_unused]] const bool gKorvaneGalleryReportPrinting = [] {
    // The constant exists only for this call, and its value isn't read. Static initialisers in
    // different source files have no fixed order among themselves, so the preparation must not
    // depend on another file's static objects, nor on an application object.
    KXReportPrintSetup::prepareProcess();
    return true;
}();
} // namespace

void korvaneRegisterGalleryPages(KPGallery& gallery)
{
    // The application's control colours first: the theme reads them once.
    kxRegisterAppShellGalleryPages(gallery);
    // Calls for further modules belong from here on, after the shell's, so that the control
    // colours are in place before the theme is first read.
    kxRegisterBrowserGalleryPages(gallery);
    kxRegisterActivityCentreGalleryPages(gallery);
    kxRegisterWorkInformationGalleryPages(gallery);
    kxRegisterActivityDetailGalleryPages(gallery);
    kxRegisterInfoGalleryPages(gallery);
    kxRegisterWizardsGalleryPages(gallery);
    kxRegisterExchangeGalleryPages(gallery);
    kxRegisterReportExportGalleryPages(gallery);
    kpRegisterPlatformUIGalleryPages(gallery);
    kuRegisterExtensionsUIGalleryPages(gallery);
    kgRegisterGradingUIGalleryPages(gallery);
    kgRegisterGradingEditorsGalleryPages(gallery);
    kiRegisterUserInterfaceGalleryPages(gallery);
    kiRegisterColourControlsGalleryPages(gallery);
    kxRegisterSharedUIGalleryPages(gallery);
    kxRegisterMediaPostersGalleryPages(gallery);
    yrRegisterShellUIGalleryPages(gallery);
    kxRegisterShellThemeGalleryPages(gallery);
    kdRegisterDataUIGalleryPages(gallery);
    kxRegisterWildcardsUIGalleryPages(gallery);
    kuRegisterUtilitiesUIGalleryPages(gallery);
    krRegisterPlatformRenderingUIGalleryPages(gallery);
    // Hands over builder functions only: the filters are created and the test pictures computed
    // when a page is built, not at registration.
    kvRegisterFiltersGalleryPages(gallery);
    kxRegisterReportsGalleryPages(gallery);
    // Likewise, the temporary DNG is written when its page is built, and a failure there shows up
    // as that page's caption without disturbing the registration.
    kvRegisterCinemaDNGGalleryPages(gallery);
    kxRegisterTangentWaveGalleryPages(gallery);
}
