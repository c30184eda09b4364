/*
 * Turns reports from a Tangent Wave panel into grade edits, page switches and application actions,
 * and draws titles and values on its three displays. The controller registers as the driver's
 * delegate and forwards events to a room, which edits the channels itself and passes knob turns
 * and presses to its current page. The driver pointer travels the same way, from controller to
 * room to page, and has to arrive before a room or page is activated, because drawing is skipped
 * without it. A page's knob table ties together knob number, title and the key path of the edited
 * value.
 */
#include "grading/surfaces/KXWaveController.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/surfaces/KGTangentWaveDisplayTexts.h"
#include "utilities/colour/KUTriple.h"

using namespace KXHardwarePanelSteps;

namespace {

// Three displays with three knobs each. The page loops index rows 0 to 8 directly, so they check
// the table size against this first.
constexpr int kKnobCount = 9;

// Both ends are inclusive: blankKnobs(2, 6) gives five rows, for knobs 2 to 6. The rows have no
// key path, so they fill the table to nine without showing a value.
QList<KXKnobMapping> blankKnobs(quint64 from, quint64 to)
{
    QList<KXKnobMapping> rows;
    for (quint64 knob = from; knob <= to; ++knob)
        rows.append({QString(), knob});
    return rows;
}

// Knobs are numbered channel by channel, then by component. For example c = 1 and k = 2 give knob
// 6, titled with mid and "B", on key path "secondChannelRGB.blue".
QList<KXKnobMapping> channelKnobs(const QString& shadows, const QString& mid, const QString& high)
{
    QList<KXKnobMapping> rows;
    const QString titles[] = {shadows, mid, high};
    const QString channels[] = {QStringLiteral("firstChannelRGB"), QStringLiteral("secondChannelRGB"),
                                QStringLiteral("thirdChannelRGB")};
    const QString components[] = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
    const QString letters[] = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    quint64 knob = 1;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            rows.append({titles[c] + QLatin1Char(' ') + letters[k], knob++, channels[c] + QLatin1Char('.') + components[k]});
    return rows;
}

} // namespace

// ---- KXWaveController

KXWaveController::KXWaveController(TangentWaveHIDDriver& driver) : mDriver(driver)
{
    mDriver.setDelegate(this);
    mConnectionObservation = kpObserve(&mDriver, TangentWaveHIDDriver::kHasConnectionKey, 0,
                                       [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                           noteConnectionMayHaveChanged();
                                           // A panel that arrives is drawn at once.
                                           if (mDriver.hasConnection() && currentRoom())
                                               activateRoom(currentRoomReference());
                                       });
    // Takes in the connection state the driver already has at construction; the observer above
    // handles later changes.
    noteConnectionMayHaveChanged();
}

KXWaveController::~KXWaveController()
{
    // The driver outlives this object, so it must not keep a pointer to it. A delegate set by
    // someone else in the meantime is left in place.
    if (mDriver.delegate() == this)
        mDriver.setDelegate(nullptr);
}

void KXWaveController::prepareRoom(Room& room)
{
    if (auto* waveRoom = dynamic_cast<KXWaveRoomController*>(&room))
        waveRoom->setManager(&mDriver);
}

// The rooms in this file act on release: KXWaveRoomController does not override the press, so its
// answer here is the default false.
void KXWaveController::waveButtonPressed(int button)
{
    if (!modalSessionRuns())
        forward<KXWaveEvents>([&](KXWaveEvents& h) { return h.waveButtonPressed(button); });
}

void KXWaveController::waveButtonReleased(int button)
{
    if (!modalSessionRuns())
        forward<KXWaveEvents>([&](KXWaveEvents& h) { return h.waveButtonReleased(button); });
}

void KXWaveController::waveDialChanged(int dial, float value)
{
    if (!modalSessionRuns())
        forward<KXWaveEvents>([&](KXWaveEvents& h) { return h.waveDialChanged(dial, value); });
}

void KXWaveController::waveBallChanged(int ball, float x, float y)
{
    if (!modalSessionRuns())
        forward<KXWaveEvents>([&](KXWaveEvents& h) { return h.waveBallChanged(ball, x, y); });
}

// ---- KXWaveRoomController

KXWavePageController* KXWaveRoomController::wavePage() const
{
    // Null when there is no current page or it is not a Wave page, so callers test the result.
    return dynamic_cast<KXWavePageController*>(currentPage());
}

void KXWaveRoomController::activate()
{
    if (!currentPage())
        activatePage(defaultPage());
    // Clears the displays, wiping whatever a page has written so far. It therefore comes before
    // the base activation, so that nothing drawn there is lost.
    initPanelDisplay();
    KXHardwarePanelRoomController::activate();
}

void KXWaveRoomController::activatePage(const std::shared_ptr<Page>& page)
{
    // The page needs the driver before the base class activates it, since its activate() writes
    // the knob titles through it.
    if (auto* wave = dynamic_cast<KXWavePageController*>(page.get()))
        wave->setManager(mDriver);
    KXHardwarePanelRoomController::activatePage(page);
}

void KXWaveRoomController::initPanelDisplay()
{
    if (!mDriver)
        return;
    for (int display = 1; display <= 3; ++display)
        mDriver->clearDisplay(display);
    // One row per display. The titles name, in order, the actions of buttons 11 to 13, 16 to 18
    // and 21 to 23 in waveButtonReleased, so the two must be changed together.
    static const QList<QStringList> titles = {
        {QStringLiteral("Create"), QStringLiteral("Update"), QStringLiteral("Apply")},
        {QStringLiteral("Bypass\nColor"), QStringLiteral("Original\nSignal"), QStringLiteral("False\nColor")},
        {QStringLiteral("Neutral"), QStringLiteral("Next\nDevice"), QStringLiteral("Previous\nDevice")},
    };
    const auto write = KGTangentWaveDisplayTexts::lineWriter(*mDriver);
    for (int display = 1; display <= 3; ++display) {
        mDriver->setStringValue(QString(32, u'_'), display, 3, WaveCodec::AlignCentre, true);
        KGTangentWaveDisplayTexts::setTitlesOfButtonsInDisplay(write, display, titles[display - 1]);
    }
}

bool KXWaveRoomController::waveDialChanged(int dial, float value)
{
    // Dials split into three ranges: page knobs, channel wheels and the player. For dial 13 just
    // the sign counts, and a value of 0 steps forward.
    if (dial >= 1 && dial <= 9) {
        if (auto* page = wavePage())
            page->knobWithID(dial, value);
    } else if (dial >= 10 && dial <= 12) {
        wheelWithID(dial, value);
    } else if (dial == 13) {
        // One step per report whatever its size; nobody answering is no fault here.
        sendAction(value < 0 ? QStringLiteral("stepBackward:") : QStringLiteral("stepForward:"));
    }
    // Unknown dials and a missing page also count as handled.
    return true;
}

void KXWaveRoomController::wheelWithID(int dial, float value)
{
    if (dial < 10 || dial > 12)
        return;
    // Dials 10, 11 and 12 become channels 1, 2 and 3.
    const int channel = dial - 9;
    const auto triple = channelARL(currentGradeProxy().get(), channel);
    // Without a triple for this channel there is no level to start from, so the turn is ignored.
    if (!triple)
        return;
    float wheelStep = step(0.0017, 0.0003);
    // The middle wheel works in the opposite direction to the other two.
    if (dial == 11)
        wheelStep = -wheelStep;
    // The first channel's level may range over -0.5 to 0.5, the others over -0.3 to 0.3. For
    // example, with a step of 0.0017 a value of 20 on dial 12 adds 0.034, so a level of 0.28 stops
    // at 0.3 instead of reaching 0.314.
    const float bound = dial == 10 ? 0.5f : 0.3f;
    setChannelARL(currentGradeProxy().get(), channel,
                  triple->tripleWithLevel(clampedLevel(triple->level() + value * wheelStep, -bound, bound)));
}

bool KXWaveRoomController::waveBallChanged(int ball, float x, float y)
{
    // Ball numbers are channel numbers already, without the offset the wheels need.
    const auto triple = channelARL(currentGradeProxy().get(), ball);
    if (!triple)
        return true;
    float ballStep = step(0.00085, 0.00005);
    // Ball 2 is inverted on both axes, like its wheel. With a step of 0.00085, x = 10 moves it by
    // -0.0085 where balls 1 and 3 move by 0.0085.
    if (ball == 2)
        ballStep = -ballStep;
    setChannelARL(currentGradeProxy().get(), ball, movedOnBall(*triple, x * ballStep, y * ballStep));
    return true;
}

bool KXWaveRoomController::waveButtonReleased(int button)
{
    XBGradeProxy* proxy = currentGradeProxy().get();
    // Buttons 1 to 9 are the knobs being pushed, which resets the value of that knob on the
    // current page.
    if (button >= 1 && button <= 9) {
        if (auto* page = wavePage())
            page->knobPressedWithID(button);
        return true;
    }
    // Channel resets repeat every five buttons: level on 14, 19 and 24, ball on 15, 20 and 25, for
    // channels 1, 2 and 3.
    switch (button) {
    case 11:
        sendActionOrBeep(QStringLiteral("addGrade:"));
        break;
    case 12:
        sendActionOrBeep(QStringLiteral("updateGrade:"));
        break;
    case 13:
        sendActionOrBeep(QStringLiteral("recallGrade:"));
        break;
    case 14:
        resetChannelLevel(proxy, 1);
        break;
    case 15:
        resetChannelBall(proxy, 1);
        break;
    case 16:
        sendActionOrBeep(QStringLiteral("showNeutralRec709:"));
        break;
    case 17:
        sendActionOrBeep(QStringLiteral("showOriginalLogC:"));
        break;
    case 18:
        sendActionOrBeep(QStringLiteral("showFalseColor:"));
        break;
    case 19:
        resetChannelLevel(proxy, 2);
        break;
    case 20:
        resetChannelBall(proxy, 2);
        break;
    case 21:
        sendActionOrBeep(QStringLiteral("setToNeutral:"));
        break;
    case 22:
        sendActionOrBeep(QStringLiteral("switchToNextDevice:"));
        break;
    case 23:
        sendActionOrBeep(QStringLiteral("switchToPreviousDevice:"));
        break;
    case 24:
        resetChannelLevel(proxy, 3);
        break;
    case 25:
        resetChannelBall(proxy, 3);
        break;
    // Page switches beep when the switch reports false, so the user hears that the page did not
    // change.
    case 26:
        if (!activatePreviousPage())
            beep();
        break;
    case 27:
        if (!activateNextPage())
            beep();
        break;
    case 40:
        sendActionOrBeep(QStringLiteral("stopPlayback:"));
        break;
    case 41:
        sendActionOrBeep(QStringLiteral("startPlayback:"));
        break;
    default: // 10 (also the alt modifier), 28 to 39 and unknown buttons
        beep();
        break;
    }
    return true;
}

KXWaveAlexaRoom::KXWaveAlexaRoom()
{
    setPages({std::make_shared<KXWaveAlexaGeneralPage>(), std::make_shared<KXWaveAlexaAdvancedPage>()});
}

std::shared_ptr<KXHardwarePanelPageController> KXWaveAlexaRoom::defaultPage() const
{
    // Looks the page up by class in the room's own list, so the constructor must have put a page
    // of that class there.
    return pageOfClass<KXWaveAlexaGeneralPage>();
}

KXWaveCDLRoom::KXWaveCDLRoom()
{
    setPages({std::make_shared<KXWaveCDLGeneralPage>(), std::make_shared<KXWaveCDLAdvancedPage>()});
}

std::shared_ptr<KXHardwarePanelPageController> KXWaveCDLRoom::defaultPage() const
{
    return pageOfClass<KXWaveCDLGeneralPage>();
}

// ---- KXWavePageController

void KXWavePageController::activate()
{
    const QList<KXKnobMapping>& rows = knobMappings();
    // A table of any other size ends the activation here, before the base class is reached. A
    // missing driver, by contrast, skips just the drawing.
    if (rows.size() != kKnobCount)
        return;
    if (mDriver) {
        const auto write = KGTangentWaveDisplayTexts::lineWriter(*mDriver);
        for (int display = 1; display <= 3; ++display) {
            QStringList titles;
            // Display 2 takes positions 3 to 5, which are knobs 4 to 6. Titles and values go by
            // position in the table while turns go by knob number, so tables must list their knobs
            // in ascending order.
            for (int p = 3 * (display - 1); p < 3 * display; ++p)
                titles << rows[p].name().value_or(QString());
            KGTangentWaveDisplayTexts::setTitlesOfKnobsInDisplay(write, static_cast<unsigned>(display), titles);
        }
    }
    KXHardwarePanelPageController::activate();
}

void KXWavePageController::gradingChanged()
{
    const QList<KXKnobMapping>& rows = knobMappings();
    if (rows.size() != kKnobCount || !mDriver)
        return;
    const auto write = KGTangentWaveDisplayTexts::lineWriter(*mDriver);
    for (int display = 1; display <= 3; ++display) {
        QVariantList values;
        for (int p = 3 * (display - 1); p < 3 * display; ++p) {
            // A blank knob still adds an empty entry, which keeps later values under their own
            // knobs. On the Alexa general page, display 1 gets the saturation and two empty
            // entries.
            if (currentGradeProxy() && !rows[p].keyPath().isEmpty())
                values << QVariant(valueAtKeyPath(rows[p].keyPath()));
            else
                values << QVariant();
        }
        KGTangentWaveDisplayTexts::setValuesOfKnobsInDisplay(write, static_cast<unsigned>(display), values);
    }
}

void KXWavePageController::knobWithID(int dial, float value)
{
    // The dial number serves as the mapping's knob number without conversion. With a step of
    // 0.0055, a value of 10 changes the parameter by 0.055.
    incrementKnobAtIndex(static_cast<quint64>(dial), value * step(0.0055, 0.0005));
}

void KXWavePageController::knobPressedWithID(int knob)
{
    resetKnobWithIndex(static_cast<quint64>(knob));
}

QString KXWaveAlexaGeneralPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXWaveAlexaGeneralPage::knobMappings() const
{
    // Built on the first call and shared by every page of this class, so the returned reference
    // stays valid. One, five and three rows make up the nine that drawing requires.
    static const QList<KXKnobMapping> rows =
        QList<KXKnobMapping>{{QStringLiteral("Saturation"), 1, QStringLiteral("saturation")}} + blankKnobs(2, 6) +
        QList<KXKnobMapping>{
            {QStringLiteral("Printer R"), 7, QStringLiteral("printerLights.red")},
            {QStringLiteral("Printer G"), 8, QStringLiteral("printerLights.green")},
            {QStringLiteral("Printer B"), 9, QStringLiteral("printerLights.blue")},
        };
    return rows;
}

QString KXWaveAlexaAdvancedPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXWaveAlexaAdvancedPage::knobMappings() const
{
    static const QList<KXKnobMapping> rows =
        channelKnobs(QStringLiteral("Shadows"), QStringLiteral("Mid"), QStringLiteral("High"));
    return rows;
}

QString KXWaveCDLGeneralPage::gradeProxyClass() const
{
    return KIDExtendedCDLGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXWaveCDLGeneralPage::knobMappings() const
{
    // One saturation row and eight blank ones again make nine.
    static const QList<KXKnobMapping> rows =
        QList<KXKnobMapping>{{QStringLiteral("Saturation"), 1, QStringLiteral("saturation")}} + blankKnobs(2, 9);
    return rows;
}

QString KXWaveCDLAdvancedPage::gradeProxyClass() const
{
    return KIDExtendedCDLGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXWaveCDLAdvancedPage::knobMappings() const
{
    // Same key paths and knob order as the Alexa advanced page; the first title is shorter, and
    // the values are read from the CDL proxy class instead.
    static const QList<KXKnobMapping> rows =
        channelKnobs(QStringLiteral("Shad"), QStringLiteral("Mid"), QStringLiteral("High"));
    return rows;
}
