/*
 * Connects the Tangent hub to the grade. The driver calls the controller as its delegate with a
 * parameter or action identifier, and the controller offers the event to the current page and then
 * to the current room. Rooms sort identifiers: knobs go to the page's mapping table, while rings
 * and balls change the ARL triple of a channel or the printer lights. Values are read back along
 * the same path. A room must have the driver before it is activated, since activation sets the
 * driver's mode. The controller also shows a suppressible warning on connection error 20.
 */
#include "grading/surfaces/KXTangentHUBController.h"

#include "extensions/appkit/KUAlertInitializer.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

using namespace KXHardwarePanelSteps;

namespace {

// Ring, ball-x and ball-y identifiers of channel n (1 to 3): 0x33001 + 0x10 × (n − 1) …
constexpr int kChannelBase = 0x33001;
// The range also takes in the printer knobs at 0x43001 to 0x43003; kKnobsEnd itself lies outside
// it.
constexpr int kFirstKnob = 0x42001;
constexpr int kKnobsEnd = 0x52000;
constexpr int kPrinterRing = 0x34001;
constexpr int kPrinterBallX = 0x34002;
constexpr int kPrinterBallY = 0x34003;
constexpr int kPrinterEnd = 0x35000;

// The channel (1 to 3) and the control (0 ring, 1 ball x, 2 ball y) of a ring or ball identifier.
std::optional<std::pair<int, int>> channelControl(int id)
{
    for (int channel = 1; channel <= 3; ++channel) {
        const int base = kChannelBase + 0x10 * (channel - 1);
        // Identifier 0x33012, for example, lies in channel 2's block, which starts at 0x33011, and
        // gives control 1, the ball's x.
        if (id >= base && id <= base + 2)
            return std::pair{channel, id - base};
    }
    return std::nullopt;
}

float ringStep()
{
    // At the default sensitivity of 0.5 this is 16, so a delta of 0.01 moves a level by 0.16.
    return step(28.0, 2.0);
}

float ballStep()
{
    // At the default sensitivity: 0.057 × 0.5 + 0.003 = 0.0315.
    return step(0.057, 0.003);
}

std::shared_ptr<KUARLTriple> printerARL(const KIDAlexaLookGradeProxy& proxy)
{
    // The proxy holds the printer lights as RGB, while rings and balls work on angle, radius and
    // level, so reads and writes convert.
    return kpObjectFromValue<KUARLTriple>(
        KURGBToARLTripleValueTransformer().transformedValue(kpObjectValue(proxy.printerLights())));
}

void setPrinterARL(KIDAlexaLookGradeProxy& proxy, const std::shared_ptr<KUARLTriple>& triple)
{
    if (const auto rgb =
            kpObjectFromValue<KURGBTriple>(KURGBToARLTripleValueTransformer().reverseTransformedValue(kpObjectValue(triple))))
        proxy.setPrinterLights(rgb);
}

// The hub's ball: y carries the further factor 360.
std::shared_ptr<KUARLTriple> hubBallMove(const KUARLTriple& triple, float dx, float dy)
{
    const float s = ballStep();
    // At the default sensitivity a dx of 1 moves u by 0.0315, and a dy of 0.01 moves v by 0.01 ×
    // 0.0315 × 360 = 0.1134.
    return movedOnBall(triple, dx * s, dy * s * 360.0f);
}

QList<KXKnobMapping> cdlKnobRows()
{
    // The index of a row is the hub's own parameter identifier, so the pages look knobs up without
    // translating.
    return {
        {QStringLiteral("Saturation"), 0x42001, QStringLiteral("saturation")},
        {QStringLiteral("Shad R"), 0x42002, QStringLiteral("firstChannelRGB.red")},
        {QStringLiteral("Shad G"), 0x42003, QStringLiteral("firstChannelRGB.green")},
        {QStringLiteral("Shad B"), 0x42004, QStringLiteral("firstChannelRGB.blue")},
        {QStringLiteral("Mid R"), 0x42005, QStringLiteral("secondChannelRGB.red")},
        {QStringLiteral("Mid G"), 0x42006, QStringLiteral("secondChannelRGB.green")},
        {QStringLiteral("Mid B"), 0x42007, QStringLiteral("secondChannelRGB.blue")},
        {QStringLiteral("High R"), 0x42008, QStringLiteral("thirdChannelRGB.red")},
        {QStringLiteral("High G"), 0x42009, QStringLiteral("thirdChannelRGB.green")},
        {QStringLiteral("High B"), 0x4200A, QStringLiteral("thirdChannelRGB.blue")},
    };
}

} // namespace

// ---- KXTangentHUBController

KXTangentHUBController::KXTangentHUBController(TangentHUBDriver& driver)
    : mDriver(driver), mContext(std::make_unique<QObject>())
{
    mDriver.setDelegate(this);
    // Options 0 bring no first call, which is why the constructor ends by noting the connection
    // itself.
    mElementObservation =
        kpObserve(&mDriver, TangentHUBDriver::kElementConnectedKey, 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { noteConnectionMayHaveChanged(); });
    // The initial option catches an error that the driver had before this controller existed.
    mErrorObservation = kpObserve(&mDriver, TangentHUBDriver::kConnectionErrorKey, KPKeyValueObservingOptionInitial,
                                  [this](const QString&, KPObject*, const KPKeyValueChange&) { connectionErrorChanged(); });
    noteConnectionMayHaveChanged();
}

KXTangentHUBController::~KXTangentHUBController()
{
    // Another object may have become the delegate meanwhile, and that one must stay.
    if (mDriver.delegate() == this)
        mDriver.setDelegate(nullptr);
}

void KXTangentHUBController::prepareRoom(Room& room)
{
    if (auto* hubRoom = dynamic_cast<KXTangentHUBRoomController*>(&room))
        hubRoom->setHubDriver(&mDriver);
}

float KXTangentHUBController::valueForID(int parameterID)
{
    std::optional<float> value;
    // An empty optional counts as not handled, so a page that does not know the identifier lets
    // the room answer. Unlike the changing calls below, reading goes on while a modal widget runs.
    forward<KXTangentHUBEvents>([&](KXTangentHUBEvents& h) {
        value = h.hubValueForID(parameterID);
        return value.has_value();
    });
    return value.value_or(0.0f);
}

void KXTangentHUBController::modifyValueByDelta(float delta, int parameterID)
{
    if (!modalSessionRuns())
        forward<KXTangentHUBEvents>([&](KXTangentHUBEvents& h) { return h.hubModifyValueByDelta(delta, parameterID); });
}

void KXTangentHUBController::resetParameterWithID(int parameterID)
{
    if (!modalSessionRuns())
        forward<KXTangentHUBEvents>([&](KXTangentHUBEvents& h) { return h.hubResetParameterWithID(parameterID); });
}

void KXTangentHUBController::performActionWithID(int actionID)
{
    if (!modalSessionRuns())
        forward<KXTangentHUBEvents>([&](KXTangentHUBEvents& h) { return h.hubPerformActionWithID(actionID); });
}

QString KXTangentHUBController::warningInformativeText()
{
    const QString name = QCoreApplication::applicationName();
    return QStringLiteral("The Resolve Tangent Element daemon is running and may prevent %1 from connecting to the "
                          "Tangent Element.\n\nDisable Tangent Element support in the Resolve Preferences, in order to "
                          "use the Element with %1.")
        .arg(name);
}

void KXTangentHUBController::connectionErrorChanged()
{
    if (mDriver.connectionError().code() != 20 || mWarningScheduled || mShownWarning)
        return;
    // Never inside the change (nor while the manager is being made): after this turn of the loop.
    mWarningScheduled = true;
    // The context object belongs to the controller: when it is destroyed, the pending timer is
    // dropped and the captured this is not used.
    QTimer::singleShot(0, mContext.get(), [this] {
        mWarningScheduled = false;
        showWarning();
    });
}

void KXTangentHUBController::showWarning()
{
    // Checked again, as the error may have changed between scheduling and this call. The user's
    // choice not to be warned is read here, at the last moment.
    if (mShownWarning || mDriver.connectionError().code() != 20 ||
        KPUserDefaults::standardUserDefaults().boolForKey(kDontWarnKey))
        return;
    // Held in a member because the alert must live on after this function returns; while set, it
    // also blocks a second warning.
    mShownWarning = std::make_unique<KUSuppressibleAlert>(KUAlertInitializer::alertWithMessageText(
        kWarningMessage, QStringLiteral("OK"), QString(), QString(), kDontWarnKey, warningInformativeText()));
    KPPresenter::shared().presentAlert(mShownWarning->alert, nullptr, [this](int) {
        // The box belongs to the alert until the presenter is done with it.
        QTimer::singleShot(0, mContext.get(), [this] { mShownWarning.reset(); });
    });
}

// ---- KXTangentHUBRoomController

void KXTangentHUBRoomController::activate()
{
    if (mDriver)
        mDriver->setMode(mode());
    // An existing page is kept, so a room that becomes active again returns to the page it was
    // left on.
    if (!currentPage())
        setCurrentPage(defaultPage());
    KXHardwarePanelRoomController::activate();
}

void KXTangentHUBRoomController::activatePage(const std::shared_ptr<Page>& page)
{
    // The base class activates the page, so it needs the driver by then. A null page fails the
    // cast and is ignored by the base class.
    if (auto* hubPage = dynamic_cast<KXTangentHUBPageController*>(page.get()))
        hubPage->setHubDriver(mDriver);
    KXHardwarePanelRoomController::activatePage(page);
}

KXTangentHUBPageController* KXTangentHUBRoomController::hubPage() const
{
    return dynamic_cast<KXTangentHUBPageController*>(currentPage());
}

float KXTangentHUBRoomController::valueForID(int id)
{
    if (id >= kFirstKnob && id < kKnobsEnd) {
        const auto* page = hubPage();
        return page ? page->valueOfKnobWithID(id) : 0.0f;
    }
    const auto control = channelControl(id);
    // An unknown identifier, a missing proxy and one that is not three-way all end as a null
    // triple and read 0. A triple implies a control, so control can be dereferenced after the
    // test.
    const auto triple = control ? channelARL(currentGradeProxy().get(), control->first) : nullptr;
    if (!triple)
        return 0.0f;
    switch (control->second) {
    case 0:
        return triple->level();
    case 1:
        return triple->angle();
    default:
        return triple->radius();
    }
}

bool KXTangentHUBRoomController::hubModifyValueByDelta(float delta, int id)
{
    if (id >= kFirstKnob && id < kKnobsEnd) {
        if (auto* page = hubPage())
            page->knobWithID(id, delta);
    } else if (const auto control = channelControl(id)) {
        if (control->second == 0)
            ringChanged(control->first, delta);
        else if (control->second == 1)
            ballChanged(control->first, delta, 0);
        else
            ballChanged(control->first, 0, delta);
    }
    // True also for an unknown identifier or an absent triple: the event counts as handled though
    // nothing changed.
    return true;
}

bool KXTangentHUBRoomController::hubResetParameterWithID(int id)
{
    if (id >= kFirstKnob && id < kKnobsEnd) {
        if (auto* page = hubPage())
            page->knobPressedWithID(id);
    } else if (const auto control = channelControl(id)) {
        // Ball x (1) resets angle and radius together; ball y has no branch, so its reset changes
        // nothing.
        if (control->second == 0)
            resetChannelLevel(currentGradeProxy().get(), control->first);
        else if (control->second == 1)
            resetChannelBall(currentGradeProxy().get(), control->first);
    }
    return true;
}

QString KXTangentHUBRoomController::actionForID(int id)
{
    switch (id) {
    case 0x20001:
        return QStringLiteral("addGrade:");
    case 0x20002:
        return QStringLiteral("updateGrade:");
    case 0x20003:
        return QStringLiteral("recallGrade:");
    case 0x20004:
        return QStringLiteral("showNeutralRec709:");
    case 0x20005:
        return QStringLiteral("showOriginalLogC:");
    case 0x20006:
        return QStringLiteral("showFalseColor:");
    case 0x20007:
        return QStringLiteral("setToNeutral:");
    case 0x21001:
        return QStringLiteral("switchToNextDevice:");
    case 0x21002:
        return QStringLiteral("switchToPreviousDevice:");
    default:
        return {};
    }
}

bool KXTangentHUBRoomController::hubPerformActionWithID(int id)
{
    const QString action = actionForID(id);
    // An identifier outside the table gives an empty name and beeps, as does an action that nobody
    // performs.
    if (action.isEmpty())
        beep();
    else
        sendActionOrBeep(action);
    return true;
}

void KXTangentHUBRoomController::ringChanged(int ring, float delta)
{
    if (ring < 1 || ring > 3)
        return;
    const auto triple = channelARL(currentGradeProxy().get(), ring);
    if (!triple)
        return;
    const float bound = ring == 1 ? 0.5f : 0.3f;
    const float direction = ring == 2 ? -1.0f : 1.0f;
    // Ring 2 runs backwards. At the default sensitivity a level of 0.1 and a delta of 0.03 give
    // 0.1 - 0.48 = -0.38 on ring 2, limited to -0.3; on ring 1 they give 0.58, limited to 0.5.
    const float level = clampedLevel(triple->level() + delta * ringStep() * direction, -bound, bound);
    setChannelARL(currentGradeProxy().get(), ring, KUARLTriple::tripleWithAngle(triple->angle(), triple->radius(), level));
}

void KXTangentHUBRoomController::ballChanged(int ball, float dx, float dy)
{
    if (ball < 1 || ball > 3)
        return;
    const auto triple = channelARL(currentGradeProxy().get(), ball);
    if (!triple)
        return;
    // Channel 2 is reversed on its ball as on its ring.
    if (ball == 2) {
        dx = -dx;
        dy = -dy;
    }
    setChannelARL(currentGradeProxy().get(), ball, hubBallMove(*triple, dx, dy));
}

// ---- rooms

KXTangentHUBCDLRoom::KXTangentHUBCDLRoom()
{
    setPages({std::make_shared<KXTangentHUBCDLPage>()});
}

std::shared_ptr<KXHardwarePanelPageController> KXTangentHUBCDLRoom::defaultPage() const
{
    return pageOfClass<KXTangentHUBCDLPage>();
}

KXTangentHUBAlexaRoom::KXTangentHUBAlexaRoom()
{
    setPages({std::make_shared<KXTangentHUBAlexaPage>()});
}

std::shared_ptr<KXHardwarePanelPageController> KXTangentHUBAlexaRoom::defaultPage() const
{
    return pageOfClass<KXTangentHUBAlexaPage>();
}

float KXTangentHUBAlexaRoom::valueForID(int id)
{
    // The printer block lies between the channel controls and the knobs and overlaps neither, so
    // what is outside it can go to the base class.
    if (id < kPrinterRing || id > kPrinterEnd)
        return KXTangentHUBRoomController::valueForID(id);
    const auto* proxy = dynamic_cast<KIDAlexaLookGradeProxy*>(currentGradeProxy().get());
    const auto triple = proxy ? printerARL(*proxy) : nullptr;
    if (!triple)
        return 0.0f;
    switch (id) {
    case kPrinterRing:
        return triple->level();
    case kPrinterBallX:
        return triple->angle();
    case kPrinterBallY:
        return triple->radius();
    default:
        return 0.0f;
    }
}

bool KXTangentHUBAlexaRoom::hubModifyValueByDelta(float delta, int id)
{
    if (id < kPrinterRing || id > kPrinterEnd)
        return KXTangentHUBRoomController::hubModifyValueByDelta(delta, id);
    if (id == kPrinterRing)
        printerLightsChangedByLevelValue(delta);
    else if (id == kPrinterBallX)
        printerLightsChangedByValue(delta, 0);
    else if (id == kPrinterBallY)
        printerLightsChangedByValue(0, delta);
    return true;
}

bool KXTangentHUBAlexaRoom::hubResetParameterWithID(int id)
{
    if (id < kPrinterRing || id > kPrinterEnd)
        return KXTangentHUBRoomController::hubResetParameterWithID(id);
    auto* proxy = dynamic_cast<KIDAlexaLookGradeProxy*>(currentGradeProxy().get());
    const auto triple = proxy ? printerARL(*proxy) : nullptr;
    // The default is read from the class by name and converted like the current value, so both can
    // be mixed in ARL form.
    const auto fallback = kpObjectFromValue<KUARLTriple>(
        KURGBToARLTripleValueTransformer().transformedValue(KIDAlexaLookGradeProxy::classValueForKeyPath(
            KIDAlexaLookGradeProxy::staticClassName(), QStringLiteral("defaultPrinterLights"))));
    if (!triple || !fallback)
        return true;
    if (id == kPrinterRing)
        setPrinterARL(*proxy, triple->tripleWithLevel(fallback->level()));
    else if (id == kPrinterBallX)
        setPrinterARL(*proxy, triple->tripleWithAngle(fallback->angle())->tripleWithRadius(fallback->radius()));
    return true;
}

void KXTangentHUBAlexaRoom::printerLightsChangedByLevelValue(float delta)
{
    auto* proxy = dynamic_cast<KIDAlexaLookGradeProxy*>(currentGradeProxy().get());
    const auto triple = proxy ? printerARL(*proxy) : nullptr;
    if (!triple)
        return;
    // Not reversed, and with wider limits than the channels: at the default sensitivity 0.5 plus a
    // delta of 0.05 × 16 is 1.3, which becomes 1.
    const float level = clampedLevel(triple->level() + delta * ringStep(), -1.0f, 1.0f);
    setPrinterARL(*proxy, KUARLTriple::tripleWithAngle(triple->angle(), triple->radius(), level));
}

void KXTangentHUBAlexaRoom::printerLightsChangedByValue(float dx, float dy)
{
    auto* proxy = dynamic_cast<KIDAlexaLookGradeProxy*>(currentGradeProxy().get());
    const auto triple = proxy ? printerARL(*proxy) : nullptr;
    if (triple)
        setPrinterARL(*proxy, hubBallMove(*triple, dx, dy));
}

// ---- pages

void KXTangentHUBPageController::knobWithID(int id, float delta)
{
    // At the default sensitivity the factor is 6.5 × 0.5 + 0.5 = 3.75, so a delta of 0.02 adds
    // 0.075 before the class limits apply.
    incrementKnobAtIndex(static_cast<quint64>(id), delta * step(6.5, 0.5));
}

void KXTangentHUBPageController::knobPressedWithID(int id)
{
    resetKnobWithIndex(static_cast<quint64>(id));
}

float KXTangentHUBPageController::valueOfKnobWithID(int id) const
{
    const KXKnobMapping* mapping = knobMappingForIndex(static_cast<quint64>(id));
    // A knob without a row and a row without a key path both read 0.
    return mapping ? valueAtKeyPath(mapping->keyPath()) : 0.0f;
}

QString KXTangentHUBCDLPage::gradeProxyClass() const
{
    return KIDExtendedCDLGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXTangentHUBCDLPage::knobMappings() const
{
    static const QList<KXKnobMapping> rows = cdlKnobRows();
    return rows;
}

QString KXTangentHUBAlexaPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXTangentHUBAlexaPage::knobMappings() const
{
    // The limits and defaults of the shared CDL rows are looked up in this page's own class, so
    // the same row may have other bounds here than on the CDL page. The list is static because
    // callers keep references and row pointers into it.
    static const QList<KXKnobMapping> rows =
        cdlKnobRows() + QList<KXKnobMapping>{
                            {QStringLiteral("Printer R"), 0x43001, QStringLiteral("printerLights.red")},
                            {QStringLiteral("Printer G"), 0x43002, QStringLiteral("printerLights.green")},
                            {QStringLiteral("Printer B"), 0x43003, QStringLiteral("printerLights.blue")},
                        };
    return rows;
}
