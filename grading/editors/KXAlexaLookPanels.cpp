/*
 * Builds and drives the two rack panels of an ALEXA look grade: printer lights with a tone curve,
 * and primaries with three colour balls. A panel's buildLayout creates the widgets and reserves
 * room for the rack view; viewDidLoad then moves the rack view in and binds its controls to key
 * paths below currentGradeProxy. Colour edits reach the proxy through those bindings. Curve edits
 * come back through the curve view's delegate call, which writes the samples to the proxy and
 * refreshes the small curve display.
 */
#include "grading/editors/KXAlexaLookPanels.h"

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KGEditorsSupport.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColorComboViews.h"
#include "utilities/colour/KUTriple.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// These objects register the layouts during static initialisation. The names must match those the
// two constructors pass to their base class, so change them together.
const KPLayoutRegistration kPrinterLightsLayout("KXAlexaPrinterLightsPanelView",
                                                KXAlexaPrinterLightsPanelViewController::buildLayout);
const KPLayoutRegistration kPrimariesLayout("KXAlexaPrimariesPanelView", KXAlexaPrimariesPanelViewController::buildLayout);

// Reads limits and defaults from the proxy class, not from an instance, so controls can be bound
// before a grade is set.
std::shared_ptr<KUTriple> lookClassTriple(const char* name)
{
    return kpObjectFromValue<KUTriple>(
        XBGradeProxy::classValueForKeyPath(QStringLiteral("KIDAlexaLookGradeProxy"), QString::fromLatin1(name)));
}

// The grey panel of a look panel with its rack view's container at the top.
KIRackViewPanel* lookPanelView(const QString& title, QWidget* rack, int extraHeight, int minimumWidth,
                               QPointer<QWidget>& container)
{
    // Without a rack view a size of 200 by 300 is assumed. A 300 by 250 rack with an extra height
    // of 40 and a minimum width of 420 gives a panel of 420 by 290. The box merely reserves the
    // space; kgAdoptRackView fills it later.
    const QSize rackSize = rack ? rack->size() : QSize(200, 300);
    auto* view = new KIRackViewPanel;
    view->setToolTip(title);
    view->resize(std::max(rackSize.width() + 40, minimumWidth), rackSize.height() + extraHeight);
    auto* box = new QWidget(view);
    box->setObjectName(QStringLiteral("containerView"));
    box->setGeometry(30, 4, rackSize.width(), rackSize.height());
    container = box;
    return view;
}

} // namespace

void kxRegisterGradeControlPointIndexDefault()
{
    // The static makes the lambda run once, however many panels are constructed.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults({{kgGradeControlPointIndexKey, 1}});
        return true;
    }();
    (void)registered;
}

// Null both without a proxy and for a proxy of another kind, so callers have to check the result.
std::shared_ptr<KIDAlexaLookGradeProxy> KXAlexaLookGradePanelController::lookProxy() const
{
    return std::dynamic_pointer_cast<KIDAlexaLookGradeProxy>(currentGradeProxy());
}

void KXAlexaLookGradePanelController::resetToNeutral(QObject*)
{
    const auto proxy = lookProxy();
    if (!proxy)
        return;
    // The additive values go to 0 and the factors and exponents to 1, where they change nothing.
    // The tone map is left as it is.
    proxy->setOffset(KURGBTriple::tripleWithRed(0, 0, 0));
    proxy->setPrinterLights(KURGBTriple::tripleWithRed(0, 0, 0));
    proxy->setPower(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setSlope(KURGBTriple::tripleWithRed(1, 1, 1));
    proxy->setSaturation(1.0f);
}

KXAlexaPrinterLightsPanelViewController::KXAlexaPrinterLightsPanelViewController()
    : KXCurveWindowPanel<KXAlexaLookGradePanelController>(
          QStringLiteral("__KXAlexaPrinterLightsPanelViewController_hell_froze_over_its_a_printer_lights_panel__"),
          QStringLiteral("KXAlexaPrinterLightsPanelView")),
      mRackController(std::make_shared<KIColorBallRackController>(QStringList{QStringLiteral("Printer Lights")}))
{
    // Must come before the key is read below, so that the registered value of 1 is available when
    // nothing has been stored.
    kxRegisterGradeControlPointIndexDefault();
    setColor(QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
    mGradeControlPointIndex = KPUserDefaults::standardUserDefaults().integerForKey(kgGradeControlPointIndexKey);
}

KXAlexaPrinterLightsPanelViewController::~KXAlexaPrinterLightsPanelViewController() = default;

std::vector<QPointF> KXAlexaPrinterLightsPanelViewController::defaultCurvePoints()
{
    // The inner points form an S: 0.245 maps to 0.156, below the diagonal, and 0.779 to 0.962,
    // above it.
    return {QPointF(0, 0), QPointF(0.2454184, 0.1562224), QPointF(0.7786644, 0.9623512), QPointF(1, 1)};
}

void KXAlexaPrinterLightsPanelViewController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    // The base class stores the proxy first, since showToneMap reads it back through lookProxy().
    KXCurveWindowPanel<KXAlexaLookGradePanelController>::setCurrentGradeProxy(proxy);
    showToneMap();
}

// Empty data stands both for no look proxy and for a look without its own curve. The view pointers
// are null before the layout is built and after teardown, so this may be called at either time.
void KXAlexaPrinterLightsPanelViewController::showToneMap()
{
    const auto proxy = lookProxy();
    const QByteArray data = proxy ? proxy->toneMapData() : QByteArray();
    if (mToneMapLUTView) {
        mToneMapLUTView->setCurveData(data);
        mToneMapLUTView->update();
    }
    if (mNameLabel)
        mNameLabel->setText(data.isEmpty() ? QStringLiteral("Alexa Default") : QStringLiteral("Custom"));
}

QWidget* KXAlexaPrinterLightsPanelViewController::buildLayout(KPResponder& owner)
{
    auto* panel = dynamic_cast<KXAlexaPrinterLightsPanelViewController*>(&owner);
    if (!panel)
        return nullptr;
    QWidget* rack = panel->mRackController->colorBallRackView();
    KIRackViewPanel* view = lookPanelView(panelTitle(), rack, 40, 420, panel->mContainer);
    // The curve column starts 12 past the container's right edge. QRect::right() is left + width -
    // 1, so a rack 300 wide at x = 30 gives 329 + 12 = 341. For a height of 250 the bottom row
    // starts at 253 + 8 = 261, and its 24 pixels fit into the panel's 290.
    const int rackRight = panel->mContainer->geometry().right() + 12;
    const int row = panel->mContainer->geometry().bottom() + 8;

    auto* curve = new KGCurveDisplayView(view);
    curve->setObjectName(QStringLiteral("toneMapLUTView"));
    curve->setGeometry(rackRight, 10, 110, 90);
    panel->mToneMapLUTView = curve;
    auto* label = new QLabel(QStringLiteral("Alexa Default"), view);
    label->setObjectName(QStringLiteral("toneMapLutNameLabel"));
    label->setGeometry(rackRight, 104, 110, 20);
    panel->mNameLabel = label;
    auto* edit = new QPushButton(QStringLiteral("Edit Curve…"), view);
    edit->setObjectName(QStringLiteral("editCurveButton"));
    edit->setGeometry(rackRight, 128, 110, 26);
    kgOnClick(edit, panel, &KXAlexaPrinterLightsPanelViewController::editCurve);
    auto* points = new QSpinBox(view);
    points->setObjectName(QStringLiteral("gradeControlPointIndexField"));
    // Counts the points added to the two ends, hence the plus sign; editCurve adds the 2.
    points->setRange(0, 8);
    points->setPrefix(QStringLiteral("+"));
    points->setGeometry(rackRight, 160, 110, 24);
    panel->bindToPanel(points, QStringLiteral("value"), kgGradeControlPointIndexKey);
    // lookPanelView allowed for the rack alone, so the panel is widened to hold the 110 wide
    // column and a margin of 14.
    view->resize(std::max(view->width(), rackRight + 124), view->height());

    panel->mSaturationSlider = kgAddSaturationField(view, panel, row);
    auto* neutral = new QPushButton(QStringLiteral("Neutral"), view);
    neutral->setObjectName(QStringLiteral("resetToNeutralButton"));
    neutral->setGeometry(190, row, 90, 24);
    // The class is named explicitly because resetToNeutral belongs to the base class while panel
    // points to the derived one, so the two arguments would not agree on a type.
    kgOnClick<KXAlexaLookGradePanelController>(neutral, panel, &KXAlexaLookGradePanelController::resetToNeutral);

    // Made along with the layout so that viewDidLoad finds the curve view and can become its
    // delegate.
    panel->makeCurveEditWindow(QStringLiteral("Printer Lights Curve"));
    return view;
}

void KXAlexaPrinterLightsPanelViewController::viewDidLoad()
{
    bindColorBalls();
    if (mCurveEditView) {
        mCurveEditView->setDelegate(this);
        // The curve's end points are not to be edited here.
        mCurveEditView->setAllowBoundaryEdit(false);
    }
    // The constructor set the colour before there were any views; setting it again applies it to
    // them.
    setColor(color());
    // The proxy may have arrived before the view was loaded, when there was nothing to show it in.
    showToneMap();
}

void KXAlexaPrinterLightsPanelViewController::bindColorBalls()
{
    kgAdoptRackView(mRackController ? mRackController->colorBallRackView() : nullptr, mContainer);
    if (!mRackController)
        return;
    const QString keyPath = QStringLiteral("currentGradeProxy.printerLights");
    const auto& texts = mRackController->colorTextViews();
    const auto& combos = mRackController->colorControlComboViews();
    // The text view and the combo view share one key path and the same limits, so both show and
    // edit the same value.
    for (KIColorControlView* control :
         {static_cast<KIColorControlView*>(texts.value(0)), static_cast<KIColorControlView*>(combos.value(0))})
        bindColorControl(control, keyPath, lookClassTriple("minPrinterLights"), lookClassTriple("maxPrinterLights"),
                         lookClassTriple("defaultPrinterLights"));
}

void KXAlexaPrinterLightsPanelViewController::editCurve(QObject*)
{
    // Asking for the view makes sure the layout, and with it the curve window, has been built.
    view();
    if (!mCurveEditView)
        return;
    mCurveEditView->setDefaultCurvePoints(defaultCurvePoints());
    mCurveEditView->setFilterNameForDefaultLUT(QStringLiteral("KorvaneAlexaFennick"));
    const auto proxy = lookProxy();
    // Stored edit elements bring back the exact points of the last edit. A look with samples alone
    // has no points to restore, so it starts with the chosen count plus the two ends, 1 + 2 = 3 by
    // default. Without a tone map, or without a look proxy, the default curve is approximated.
    if (proxy && !proxy->toneMapEditElements().isEmpty())
        mCurveEditView->applyCurveElements(proxy->toneMapEditElements());
    else if (proxy && !proxy->toneMapData().isEmpty())
        mCurveEditView->setNumberOfPoints(mGradeControlPointIndex + 2);
    else
        mCurveEditView->approximateDefaultCurve();
    kgShowCurveEditWindow(mCurveEditWindow, view());
}

void KXAlexaPrinterLightsPanelViewController::curveHasChangedInCurveView(KGCurveView* curveView)
{
    const QByteArray samples = curveView->LUTDataOfLength(4096);
    if (const auto proxy = lookProxy()) {
        proxy->setToneMapChannelCount(1);
        proxy->setToneMapData(samples);
        // The elements are kept beside the samples because editCurve needs them to show the same
        // points again.
        proxy->setToneMapEditElements(mCurveEditView ? mCurveEditView->editElements() : curveView->editElements());
    }
    showToneMap();
    if (mNameLabel)
        mNameLabel->setText(QStringLiteral("Custom"));
}

void KXAlexaPrinterLightsPanelViewController::teardown()
{
    // The panel's own references go before the base teardown, so a late showToneMap finds null
    // pointers and skips them.
    mRackController.reset();
    mContainer = nullptr;
    mSaturationSlider = nullptr;
    mToneMapLUTView = nullptr;
    mNameLabel = nullptr;
    KXCurveWindowPanel<KXAlexaLookGradePanelController>::teardown();
}

KXAlexaPrimariesPanelViewController::KXAlexaPrimariesPanelViewController()
    : KXAlexaLookGradePanelController(
          QStringLiteral("__KXAlexaPrimariesPanelViewController_shadows_mids_highs__identifier__"),
          QStringLiteral("KXAlexaPrimariesPanelView")),
      mRackController(std::make_shared<KIColorBallRackController>(
          QStringList{QStringLiteral("Shadows"), QStringLiteral("Midtones"), QStringLiteral("Highlights")}))
{
    setColor(QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
}

KXAlexaPrimariesPanelViewController::~KXAlexaPrimariesPanelViewController() = default;

QWidget* KXAlexaPrimariesPanelViewController::buildLayout(KPResponder& owner)
{
    auto* panel = dynamic_cast<KXAlexaPrimariesPanelViewController*>(&owner);
    if (!panel)
        return nullptr;
    return lookPanelView(panelTitle(), panel->mRackController->colorBallRackView(), 10, 300, panel->mContainer);
}

void KXAlexaPrimariesPanelViewController::viewDidLoad()
{
    kgAdoptRackView(mRackController->colorBallRackView(), mContainer);
    // The two arrays and the rack titles line up by index: shadows edit offset with the First
    // limits, midtones power with Second, highlights slope with Third.
    const char* keyPaths[3] = {"currentGradeProxy.offset", "currentGradeProxy.power", "currentGradeProxy.slope"};
    const char* channels[3] = {"First", "Second", "Third"};
    auto bounds = [&](int i, const char* kind) {
        // For example, bounds(1, "max") reads "maxSecondChannelRGB". The temporary byte array
        // lives until the call has returned, so the pointer stays valid for its whole use.
        return lookClassTriple(
            QStringLiteral("%1%2ChannelRGB").arg(QLatin1String(kind), QLatin1String(channels[i])).toLatin1().constData());
    };
    const auto& texts = mRackController->colorTextViews();
    const auto& combos = mRackController->colorControlComboViews();
    // The size check keeps the loop within the list if the rack has fewer than three controls.
    for (int i = 0; i < 3 && i < texts.size(); ++i)
        bindColorControl(texts[i], QString::fromLatin1(keyPaths[i]), bounds(i, "min"), bounds(i, "max"), bounds(i, "default"));
    for (int i = 0; i < 3 && i < combos.size(); ++i)
        bindColorControl(combos[i], QString::fromLatin1(keyPaths[i]), bounds(i, "min"), bounds(i, "max"),
                         bounds(i, "default"));
    setColor(color());
}

void KXAlexaPrimariesPanelViewController::teardown()
{
    // With the rack controller gone viewDidLoad must not run again, as it uses the controller
    // unchecked.
    mRackController.reset();
    mContainer = nullptr;
    KXAlexaLookGradePanelController::teardown();
}
