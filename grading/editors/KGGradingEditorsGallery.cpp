/*
 * Builds sample pages of the grading panels and curve views for a gallery, with fixed grade values
 * so that a page shows the same picture whenever it is opened. The registration function hands the
 * gallery a name, a size, a description and a factory per page; proxies and widgets are made when
 * a factory runs, not at registration. A panel page fills a proxy and passes it with a new view
 * controller to panelPage, which joins the two and returns the widget. The two curve pages need no
 * proxy and feed points or samples straight to their views.
 */
#include "grading/editors/KGGradingEditorsGallery.h"

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KGCurveView.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/editors/KXCDLGradePanelViewController.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/editors/KXSLogPanelViewController.h"
#include "grading/editors/KXTarnwickPanels.h"
#include "grading/model/KGCurve.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "utilities/colour/KUTriple.h"

#include <QPalette>
#include <cmath>

namespace {

// The page's top widget: the panel's view on the rack's dark grey; the page keeps the panel
// until it is closed.
QWidget* panelPage(const std::shared_ptr<KXGradingRackPanelViewController>& panel, const std::shared_ptr<XBGradeProxy>& proxy)
{
    // The proxy goes in before the view is asked for, so whatever the panel reads while its view
    // is being built already finds the sample grade.
    panel->setCurrentGradeProxy(proxy);
    QWidget* view = panel->view();
    auto* page = new QWidget;
    // A plain child widget shows its parent's background; auto-fill makes the page paint the
    // Window colour set below even when it is placed inside another widget.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    page->setPalette(palette);
    if (view) {
        // From here the page is the view's Qt parent and deletes it along with itself. The page
        // then takes the view's size; a panel without a view leaves an empty page of default size.
        view->setParent(page);
        view->move(0, 0);
        page->resize(view->size());
    }
    // The captured shared pointer is what keeps the controller alive after the factory has
    // returned, since the callers pass a temporary. Dropping it from the capture would leave the
    // view without its controller.
    QObject::connect(page, &QObject::destroyed, [panel] { panel->teardown(); });
    return page;
}

std::shared_ptr<KURGBTriple> rgb(float r, float g, float b)
{
    return KURGBTriple::tripleWithRed(r, g, b);
}

// Each call makes a new proxy, so a page may go on changing its own, as the LUT page does with the
// order string and the tables. The warmth comes from red being raised and blue lowered in both
// offset and slope.
std::shared_ptr<KIDExtendedCDLGradeProxy> sampleCDLProxy()
{
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    proxy->setOffset(rgb(0.02f, -0.01f, -0.03f));
    proxy->setPower(rgb(1.1f, 1.0f, 0.92f));
    proxy->setSlope(rgb(1.2f, 1.05f, 0.9f));
    proxy->setSaturation(0.85f);
    return proxy;
}

// A warm 33³ look with some cross-talk, as a ".cube" would hold it.
std::shared_ptr<KG3DLUT> sampleLUT()
{
    const int n = 33;
    // Four floats of 4 bytes per entry: 33 * 33 * 33 * 16 = 574992 bytes. They may start
    // uninitialised because the loops below write every one.
    QByteArray data(n * n * n * 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float R = r / float(n - 1), G = g / float(n - 1), B = b / float(n - 1);
                // Blue runs fastest and red slowest. For r = 1, g = 2, b = 3 the entry number is
                // (33 + 2) * 33 + 3 = 1158, so its floats start at 4632.
                float* entry = out + 4 * ((r * n + g) * n + b);
                // The red weights add up to 1, so white keeps a red of 1, and the power of 0.8
                // lifts the middle. A grey of 0.5 comes out at about (0.574, 0.475, 0.275), which
                // is the warm cast.
                entry[0] = std::pow(0.85f * R + 0.1f * G + 0.05f * B, 0.8f);
                entry[1] = 0.05f + 0.8f * G + 0.1f * R * B;
                entry[2] = 0.9f * B * B + 0.1f * R;
                entry[3] = 1.0f;
            }
    auto lut = std::make_shared<KGIridasCubeLUT>();
    lut->initWithLutData(data, n);
    lut->setName(QStringLiteral("Warm.cube"));
    return lut;
}

QByteArray sCurveSamples()
{
    QByteArray data(4096 * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<quint16*>(data.data());
    for (int i = 0; i < 4096; ++i) {
        // Dividing by 4095, not 4096, makes the last sample fall exactly on t = 1.
        const double t = i / 4095.0;
        // Four parts smoothstep to one part straight line; the line keeps the slope above zero at
        // both ends. The ends stay at 0 and 4095, while t = 0.25 gives 0.8 * 0.15625 + 0.05 =
        // 0.175, about 717 where a straight line would give 1024.
        samples[i] = quint16(std::lround(4095.0 * (t * t * (3 - 2 * t) * 0.8 + 0.2 * t)));
    }
    return data;
}

QWidget* curveEditorPage()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("curveEditShowAlexaDefault"), true}});
    auto* view = new KGCurveView;
    view->resize(420, 320);
    view->setAllowBoundaryEdit(true);
    view->setFilterNameForDefaultLUT(QStringLiteral("KorvaneAlexaFennick"));
    // The numbers are x, y pairs with rising x, from (0, 0.04) to (1, 0.98). Both ends lie off the
    // corners, which suits a view with boundary editing on.
    view->applyCurveElements({0.0f, 0.04f, 0.2f, 0.12f, 0.45f, 0.5f, 0.7f, 0.82f, 0.88f, 0.95f, 1.0f, 0.98f});
    return view;
}

QWidget* curveDisplayPage()
{
    auto* page = new QWidget;
    page->resize(250, 100);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    page->setPalette(palette);
    // This view gets no curve data and so shows its default curve beside the custom one. Both
    // views are children of the page and are deleted with it.
    auto* fallback = new KGCurveDisplayView(page);
    fallback->setGeometry(10, 5, 110, 90);
    auto* custom = new KGCurveDisplayView(page);
    custom->setGeometry(130, 5, 110, 90);
    custom->setCurveData(sCurveSamples());
    return page;
}

} // namespace

// The factories capture nothing, so they stay valid after this function has returned.
void kgRegisterGradingEditorsGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("grading.panel.cdl"), QSize(1048, 346), QStringLiteral("the CDL panel on a warm grade"),
                     [] { return panelPage(std::make_shared<KXCDLGradePanelViewController>(), sampleCDLProxy()); }});
    gallery.addPage({QStringLiteral("grading.panel.printerLights"), QSize(501, 340),
                     QStringLiteral("the printer-lights panel on a look with a custom curve"), [] {
                         auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
                         proxy->setPrinterLights(rgb(0.1f, 0.0f, -0.15f));
                         // A single channel means that the one run of 4096 samples is the whole
                         // tone map. The count is set before the data, as the panel itself does
                         // when its curve is edited.
                         proxy->setToneMapChannelCount(1);
                         proxy->setToneMapData(sCurveSamples());
                         return panelPage(std::make_shared<KXAlexaPrinterLightsPanelViewController>(), proxy);
                     }});
    gallery.addPage(
        {QStringLiteral("grading.panel.primaries"), QSize(1048, 310), QStringLiteral("the primaries panel on a look"), [] {
             auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
             // Slope is left as the new proxy has it, so the highlights control shows its starting
             // value next to two changed ones.
             proxy->setOffset(rgb(0.03f, 0.0f, -0.02f));
             proxy->setPower(rgb(1.2f, 1.1f, 1.0f));
             return panelPage(std::make_shared<KXAlexaPrimariesPanelViewController>(), proxy);
         }});
    gallery.addPage({QStringLiteral("grading.panel.prePostLUT"), QSize(520, 250),
                     QStringLiteral("the pre/post LUT panel with a 33-point LUT after the CDL"), [] {
                         auto proxy = sampleCDLProxy();
                         proxy->setOrderString(QStringLiteral("cdl-lut"));
                         proxy->lookupTables()->setObservableObjectForKey(kpObjectValue(sampleLUT()), QStringLiteral("10"));
                         return panelPage(std::make_shared<KXPrePostLUTPanelViewController>(), proxy);
                     }});
    gallery.addPage({QStringLiteral("grading.panel.prePostLUT.empty"), QSize(520, 250),
                     QStringLiteral("the pre/post LUT panel without LUT"),
                     [] { return panelPage(std::make_shared<KXPrePostLUTPanelViewController>(), sampleCDLProxy()); }});
    gallery.addPage({QStringLiteral("grading.panel.slog"), QSize(200, 220),
                     QStringLiteral("the S-Log curve panel on a grade with a custom curve"), [] {
                         auto proxy = std::make_shared<KIDSLogCDLGradeProxy>();
                         // The reset has to come before the samples are stored; a later one would
                         // act on the very curve this page is meant to show.
                         proxy->resetCustomSlogCurve();
                         proxy->slogCurve()->setToneMapData(sCurveSamples());
                         return panelPage(std::make_shared<KXSLogPanelViewController>(), proxy);
                     }});
    gallery.addPage({QStringLiteral("grading.panel.tarnwick"), QSize(913, 210),
                     QStringLiteral("the Tarnwick grade panel on a warmed clip"), [] {
                         auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
                         proxy->setWhiteBalance(7200);
                         proxy->setExposure(1.0f);
                         proxy->setTint(20);
                         proxy->setContrast(1.1f);
                         return panelPage(std::make_shared<KXTarnwickMainGradePanelController>(), proxy);
                     }});
    gallery.addPage({QStringLiteral("grading.curveEditor"), QSize(420, 320),
                     QStringLiteral("the curve editor: five points, boundary editing on, the look's reference curve"),
                     curveEditorPage});
    gallery.addPage({QStringLiteral("grading.curveDisplay"), QSize(250, 100),
                     QStringLiteral("the curve display: the look's default curve, and a custom curve"), curveDisplayPage});
}
