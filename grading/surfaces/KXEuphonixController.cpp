/*
 * Connects a Euphonix panel to the grading rooms and pages. The controller holds the driver and
 * passes panel events on as KXEuphonixEvents, while rooms turn wheels, balls, switches and command
 * keys into grade changes or actions, and pages tie the knobs to key paths of the grade. The
 * driver pointer travels from controller to room to page before activation, and it is null while
 * there is no connection, so drawing code tests it first. In the other direction, gradingChanged()
 * writes the grade's values back to the knobs and displays.
 */
#include "grading/surfaces/KXEuphonixController.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "utilities/colour/KUTriple.h"

#include <QCoreApplication>
#include <QThread>

using namespace KXHardwarePanelSteps;

// ---- KXEuphonixController

KXEuphonixController::KXEuphonixController(std::shared_ptr<KXEuphonixDriver> driver) : mDriver(std::move(driver))
{
    noteConnectionMayHaveChanged();
    setupEuphonix();
}

// Drops the quit hook and the delegate pointer, since the driver is shared and may outlive this
// controller. Both happen while mDriver still holds the driver, because members are released only
// after this body.
KXEuphonixController::~KXEuphonixController()
{
    QObject::disconnect(mTermination);
    if (mManager)
        mManager->setDelegate(nullptr);
}

// Acts only when the vendor application's state and mManager disagree, so calling it again in an
// unchanged state neither reconnects nor tears down. mManager is both the connected flag and a
// plain pointer into mDriver, which owns the driver.
void KXEuphonixController::setupEuphonix()
{
    const bool running = mDriver && mDriver->vendorApplicationRunning();
    if (!running && mManager) {
        mManager->teardownEuphonixConnection();
        mManager->setDelegate(nullptr);
        mManager = nullptr;
        QObject::disconnect(mTermination);
    } else if (running && !mManager) {
        mManager = mDriver.get();
        mManager->setupEuphonixConnection();
        // The wait blocks the calling thread, one second by default. The delegate is set only
        // afterwards, and a settle time of 0 skips the sleep.
        if (const int settle = mManager->connectionSettleMilliseconds(); settle > 0)
            QThread::msleep(static_cast<unsigned long>(settle));
        mManager->setDelegate(this);
        if (auto* application = QCoreApplication::instance()) {
            KXEuphonixDriver* manager = mManager;
            // Tears the connection down at application quit. The lambda captures the driver
            // pointer and not this, and the kept connection handle lets a lost connection or the
            // destructor remove the hook before that pointer can go stale.
            mTermination = QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                                            [manager] { manager->teardownEuphonixConnection(); });
        }
    }
    noteConnectionMayHaveChanged();
}

void KXEuphonixController::reconnect()
{
    setupEuphonix();
    // Activating the room again redraws labels and knobs on a panel that has just come up. Without
    // a connection or a current room there is nothing to draw.
    if (mManager && currentRoom())
        activateRoom(currentRoomReference());
}

// Hands the room the current connection, which may be null. That also clears an old pointer from a
// room prepared after the connection was lost. Rooms of other types are left alone.
void KXEuphonixController::prepareRoom(Room& room)
{
    if (auto* euphonixRoom = dynamic_cast<KXEuphonixRoomController*>(&room))
        euphonixRoom->setEuphonixManager(mManager);
}

void KXEuphonixController::switchDownWithID(int id)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.switchDownWithID(id); });
}

void KXEuphonixController::knobDownWithIndex(quint64 knob)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.knobDownWithIndex(knob); });
}

void KXEuphonixController::knobAtIndexChangedValueTo(quint64 knob, float value)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.knobAtIndexChangedValueTo(knob, value); });
}

void KXEuphonixController::wheelWithIDTurnedBy(int wheel, qint64 ticks)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.wheelWithIDTurnedBy(wheel, ticks); });
}

void KXEuphonixController::trackballWithIDTurnedBy(int ball, qint64 x, qint64 y)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.trackballWithIDTurnedBy(ball, x, y); });
}

void KXEuphonixController::commandTriggeredWithGroupIDAtIndex(int group, quint64 index)
{
    if (!modalSessionRuns())
        forward<KXEuphonixEvents>([&](KXEuphonixEvents& h) { return h.commandTriggeredWithGroupIDAtIndex(group, index); });
}

// ---- KXEuphonixRoomController

void KXEuphonixRoomController::activate()
{
    // Chosen before the base activation, and only if no page is set, so a page picked earlier is
    // kept when the room is activated again.
    if (!currentPage())
        setCurrentPage(defaultPage());
    KXHardwarePanelRoomController::activate();
    if (!mManager)
        return;
    // The list position is the display slot: channel c has its hue and saturation label in slot 2
    // * (c - 1) and its level label in the next one. gradingChanged() fills the value displays by
    // the same rule, so the two must stay in step.
    static const QStringList labels = {QStringLiteral("Shadows HS"),    QStringLiteral("Shadows L"),
                                       QStringLiteral("Midtones HS"),   QStringLiteral("Midtones L"),
                                       QStringLiteral("Highlights HS"), QStringLiteral("Highlights L")};
    for (int slot = 0; slot < labels.size(); ++slot)
        mManager->setStringToTextDisplay(labels[slot], slot);
}

void KXEuphonixRoomController::activatePage(const std::shared_ptr<Page>& page)
{
    // The page needs the connection before the base call, because its activate() and
    // gradingChanged() draw nothing on a null manager.
    if (auto* euphonix = dynamic_cast<KXEuphonixPageController*>(page.get()))
        euphonix->setEuphonixManager(mManager);
    KXHardwarePanelRoomController::activatePage(page);
}

void KXEuphonixRoomController::gradingChanged()
{
    KXHardwarePanelRoomController::gradingChanged();
    XBGradeProxy* proxy = currentGradeProxy().get();
    // Channels 1, 2 and 3 start at slots 0, 2 and 4. The triple is held only by the temporary, so
    // the pointer is good for this one call and must not be stored.
    for (int channel = 1; channel <= 3; ++channel)
        updateDisplayAtIndex(2 * (channel - 1), channelARL(proxy, channel).get());
}

// Fills a pair of displays, slot and slot + 1. A null triple blanks both, so that values of an
// earlier grade do not stay visible. An angle of 123.4, radius 0.25 and level 0.1 give "H:123
// S:0.250" and "L:0.100".
void KXEuphonixRoomController::updateDisplayAtIndex(int slot, const KUARLTriple* triple)
{
    if (!mManager)
        return;
    if (!triple) {
        mManager->setStringToValueDisplay(QString(), slot);
        mManager->setStringToValueDisplay(QString(), slot + 1);
        return;
    }
    mManager->setStringToValueDisplay(QString::asprintf("H:%.0f S:%.3f", triple->angle(), triple->radius()), slot);
    mManager->setStringToValueDisplay(QString::asprintf("L:%.3f", triple->level()), slot + 1);
}

// Changes the level of channel wheel + 1 relative to its present value, read afresh for each
// event. With a step of 0.000055, 1000 ticks shift it by 0.055. An unknown wheel or a missing
// triple changes nothing but still counts as handled.
bool KXEuphonixRoomController::wheelWithIDTurnedBy(int wheel, qint64 ticks)
{
    if (wheel < 0 || wheel > 2)
        return true;
    const int channel = wheel + 1;
    const auto triple = channelARL(currentGradeProxy().get(), channel);
    if (!triple)
        return true;
    // The middle wheel works in the opposite direction to the other two.
    if (wheel == 1)
        ticks = -ticks;
    const float change = static_cast<float>(ticks) * step(0.000055, 0.00001);
    // The first channel may move between -0.5 and 0.5, the other two between -0.3 and 0.3.
    const float bound = wheel == 0 ? 0.5f : 0.3f;
    setChannelARL(currentGradeProxy().get(), channel,
                  triple->tripleWithLevel(clampedLevel(triple->level() + change, -bound, bound)));
    return true;
}

bool KXEuphonixRoomController::trackballWithIDTurnedBy(int ball, qint64 x, qint64 y)
{
    if (ball < 0 || ball > 2)
        return true;
    const int channel = ball + 1;
    const auto triple = channelARL(currentGradeProxy().get(), channel);
    if (!triple)
        return true;
    float ballStep = step(0.00025, 0.00005);
    // The middle ball is reversed on both axes. Together with the negation below, its x and y go
    // in with their own sign, while those of the other balls are inverted.
    if (ball == 1)
        ballStep = -ballStep;
    // The motions move the drawn position with inverted sign.
    setChannelARL(currentGradeProxy().get(), channel,
                  movedOnBall(*triple, -static_cast<float>(x) * ballStep, -static_cast<float>(y) * ballStep));
    return true;
}

// Splits the switch ids into ranges: resets, page changes and named actions. An id outside them
// beeps, and every id is reported as handled.
bool KXEuphonixRoomController::switchDownWithID(int id)
{
    XBGradeProxy* proxy = currentGradeProxy().get();
    static const QStringList actions = {
        QStringLiteral("jumpToPreviousClip:"),
        QStringLiteral("jumpToNextClip:"),
        QStringLiteral("stepBackward:"),
        QStringLiteral("stepForward:"),
        QStringLiteral("togglePlayback:"),
        QStringLiteral("transferSelectedGradeToSlotOne:"),
        QStringLiteral("pasteGradeFromSlotOne:"),
        QStringLiteral("transferSelectedGradeToSlotTwo:"),
        QStringLiteral("pasteGradeFromSlotTwo:"),
        QStringLiteral("transferSelectedGradeToSlotThree:"),
        QStringLiteral("pasteGradeFromSlotThree:"),
        QStringLiteral("transferSelectedGradeToSlotFour:"),
        QStringLiteral("pasteGradeFromSlotFour:"),
    };
    if (id >= 4 && id <= 9) {
        // Ids run in pairs per channel, even for the ball and odd for the level: 4 and 5 reset
        // channel 1, 8 and 9 channel 3.
        const int channel = (id - 4) / 2 + 1;
        if (id % 2 == 0)
            resetChannelBall(proxy, channel);
        else
            resetChannelLevel(proxy, channel);
    } else if (id == 13) {
        activatePreviousPage();
    } else if (id == 14) {
        activateNextPage();
    } else if (id >= 17 && id <= 29) {
        // The 13 actions match ids 17 to 29 by position, so 17 takes the first entry and 29 the
        // last. Adding or moving an entry means changing the range as well.
        sendActionOrBeep(actions[id - 17]);
    } else {
        beep();
    }
    return true;
}

QString KXEuphonixRoomController::actionForCommand(int group, quint64 index)
{
    static const QList<QStringList> groups = {
        {QStringLiteral("showLibrary:"), QStringLiteral("showClipInfo:"), QStringLiteral("showUserInfo:"),
         QStringLiteral("showFileInfo:"), QStringLiteral("showHeaderInfo:")},
        {QStringLiteral("setInPoint:"), QStringLiteral("setOutPoint:"), QStringLiteral("addCuePoint:"),
         QStringLiteral("closeCuePoint:"), QStringLiteral("increaseRating:"), QStringLiteral("decreaseRating:")},
        {QStringLiteral("addGrade:"), QStringLiteral("updateGrade:"), QStringLiteral("recallGrade:"),
         QStringLiteral("setToNeutral:"), QStringLiteral("showNeutralRec709:"), QStringLiteral("showOriginalLogC:"),
         QStringLiteral("showFalseColor:"), QStringLiteral("switchToNextDevice:"), QStringLiteral("switchToPreviousDevice:")},
    };
    // The group is checked first, so the size lookup never uses a bad one. The index is compared
    // unsigned, before the narrowing cast, so a huge value is rejected and cannot turn negative.
    // Group 1, index 4 gives "increaseRating:".
    if (group < 0 || group >= groups.size() || index >= static_cast<quint64>(groups[group].size()))
        return {};
    return groups[group][static_cast<qsizetype>(index)];
}

bool KXEuphonixRoomController::commandTriggeredWithGroupIDAtIndex(int group, quint64 index)
{
    const QString action = actionForCommand(group, index);
    if (action.isEmpty())
        beep();
    else
        sendActionOrBeep(action);
    return true;
}

KXEuphonixAlexaRoom::KXEuphonixAlexaRoom()
{
    setPages({std::make_shared<KXEuphonixAlexaGeneralPage>(), std::make_shared<KXEuphonixAlexaAdvanced1stPage>(),
              std::make_shared<KXEuphonixAlexaAdvanced2ndPage>()});
}

// Finds the page by its class, not by its position in the list given to setPages().
std::shared_ptr<KXHardwarePanelPageController> KXEuphonixAlexaRoom::defaultPage() const
{
    return pageOfClass<KXEuphonixAlexaGeneralPage>();
}

KXEuphonixCDLRoom::KXEuphonixCDLRoom()
{
    setPages({std::make_shared<KXEuphonixCDL1stPage>(), std::make_shared<KXEuphonixCDL2ndPage>()});
}

std::shared_ptr<KXHardwarePanelPageController> KXEuphonixCDLRoom::defaultPage() const
{
    return pageOfClass<KXEuphonixCDL1stPage>();
}

// Sets the knobs itself, as there are no page mappings to do so. Knobs 2 to 5 are turned off
// explicitly, otherwise they would keep what the previous room's page showed.
void KXEuphonixEmptyRoomController::activate()
{
    if (KXEuphonixDriver* manager = euphonixManager()) {
        manager->activateKnob(0, QStringLiteral("Empty 1"), -0.5f, 0.5f);
        manager->activateKnob(1, QStringLiteral("Empty 2"), -0.5f, 0.5f);
        for (quint64 knob = 2; knob <= 5; ++knob)
            manager->deactivateKnob(knob);
    }
    KXEuphonixRoomController::activate();
}

// ---- KXEuphonixPageController

void KXEuphonixPageController::activate()
{
    if (mManager) {
        // Only knobs listed in the mappings are touched, so a page must list all six, dark ones
        // included, or a knob keeps the previous page's name and range.
        for (const KXKnobMapping& mapping : knobMappings()) {
            if (!mapping.name())
                mManager->deactivateKnob(mapping.index());
            else
                mManager->activateKnob(mapping.index(), *mapping.name(), classBound(QStringLiteral("min"), mapping),
                                       classBound(QStringLiteral("max"), mapping));
        }
    }
    KXHardwarePanelPageController::activate();
}

void KXEuphonixPageController::gradingChanged()
{
    if (!mManager)
        return;
    // Dark knobs have no key path to read and are skipped.
    for (const KXKnobMapping& mapping : knobMappings())
        if (mapping.name())
            mManager->setKnobAtIndexToValue(mapping.index(), valueAtKeyPath(mapping.keyPath()));
}

bool KXEuphonixPageController::knobAtIndexChangedValueTo(quint64 knob, float value)
{
    setKnobAtIndex(knob, value);
    return true;
}

bool KXEuphonixPageController::knobDownWithIndex(quint64 knob)
{
    resetKnobWithIndex(knob);
    return true;
}

namespace {

// A mapping without a name: activate() turns the knob off and gradingChanged() passes it over.
KXKnobMapping dark(quint64 knob)
{
    return {std::nullopt, knob};
}

// Builds the title and key path of one colour component. The component indexes both tables and
// must be 0 to 2. "Shadows", knob 4, "firstChannelRGB" and component 1 give "Shadows Green" at
// "firstChannelRGB.green".
KXKnobMapping rgbKnob(const QString& title, quint64 knob, const char* channel, int component)
{
    static const char* names[] = {"Red", "Green", "Blue"};
    static const char* keys[] = {"red", "green", "blue"};
    return {title + QLatin1Char(' ') + QLatin1String(names[component]), knob,
            QLatin1String(channel) + QLatin1Char('.') + QLatin1String(keys[component])};
}

// Takes three neighbouring knobs in red, green, blue order. With six knobs numbered from 0, the
// callers start at 0 or 3.
QList<KXKnobMapping> threeKnobs(const QString& title, quint64 first, const char* channel)
{
    return {rgbKnob(title, first, channel, 0), rgbKnob(title, first + 1, channel, 1), rgbKnob(title, first + 2, channel, 2)};
}

const QString kShadows = QStringLiteral("Shadows");
const QString kMidtones = QStringLiteral("Midtones");
const QString kHighlights = QStringLiteral("Highlights");

} // namespace

QString KXEuphonixAlexaGeneralPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXEuphonixAlexaGeneralPage::knobMappings() const
{
    // Built once at the first call and then shared, so the returned reference stays valid and the
    // rows must not depend on the page object. Knob 0 is saturation, 1 and 2 are dark, 3 to 5 are
    // the printer lights.
    static const QList<KXKnobMapping> rows =
        QList<KXKnobMapping>{{QStringLiteral("Saturation"), 0, QStringLiteral("saturation")}, dark(1), dark(2)} +
        threeKnobs(QStringLiteral("Printer"), 3, "printerLights");
    return rows;
}

QString KXEuphonixAlexaAdvanced1stPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXEuphonixAlexaAdvanced1stPage::knobMappings() const
{
    static const QList<KXKnobMapping> rows =
        threeKnobs(kShadows, 0, "firstChannelRGB") + threeKnobs(kMidtones, 3, "secondChannelRGB");
    return rows;
}

QString KXEuphonixAlexaAdvanced2ndPage::gradeProxyClass() const
{
    return KIDAlexaLookGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXEuphonixAlexaAdvanced2ndPage::knobMappings() const
{
    // The dark entries turn off knobs 3 to 5, which the first advanced page uses for the midtones.
    static const QList<KXKnobMapping> rows =
        threeKnobs(kHighlights, 0, "thirdChannelRGB") + QList<KXKnobMapping>{dark(3), dark(4), dark(5)};
    return rows;
}

QString KXEuphonixCDL1stPage::gradeProxyClass() const
{
    return KIDExtendedCDLGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXEuphonixCDL1stPage::knobMappings() const
{
    // Saturation takes the first half alone, leaving knobs 3 to 5 for the shadows. The other two
    // channels fill the second page.
    static const QList<KXKnobMapping> rows =
        QList<KXKnobMapping>{{QStringLiteral("Saturation"), 0, QStringLiteral("saturation")}, dark(1), dark(2)} +
        threeKnobs(kShadows, 3, "firstChannelRGB");
    return rows;
}

QString KXEuphonixCDL2ndPage::gradeProxyClass() const
{
    return KIDExtendedCDLGradeProxy::staticClassName();
}

const QList<KXKnobMapping>& KXEuphonixCDL2ndPage::knobMappings() const
{
    static const QList<KXKnobMapping> rows =
        threeKnobs(kMidtones, 0, "secondChannelRGB") + threeKnobs(kHighlights, 3, "thirdChannelRGB");
    return rows;
}
