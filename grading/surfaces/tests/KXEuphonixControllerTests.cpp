/*
 * Runs KXEuphonixController against a fake driver that logs what is sent to the panel as strings.
 * Events travel the other way: the test calls the driver's delegate, which is the controller once
 * connected, and the active room changes its grade proxy or performs a command. The log is
 * compared by position, so the order of drawing is part of what is checked, and clearCalls()
 * separates one step from the next. The tests cover connecting and losing the vendor application,
 * knobs, switches and command keys, and the pages of the Alexa and empty rooms.
 */
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "shared/media/KXGradeFactory.h"
#include "utilities/colour/KUTriple.h"

#include "grading/surfaces/tests/KXSurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Six text slots, two per channel: even ones belong to the ball (hue and saturation), odd ones to
// the level. Drawing sends the values first and the labels after them.
const QStringList kLabels = {"text 0 Shadows HS", "text 1 Shadows L",     "text 2 Midtones HS",
                             "text 3 Midtones L", "text 4 Highlights HS", "text 5 Highlights L"};
const QStringList kNeutralValues = {"value 0 H:0 S:0.000", "value 1 L:0.000",     "value 2 H:0 S:0.000",
                                    "value 3 L:0.000",     "value 4 H:0 S:0.000", "value 5 L:0.000"};

struct Euphonix
{
    std::shared_ptr<KXEuphonixFakeDriver> driver = std::make_shared<KXEuphonixFakeDriver>();
    std::unique_ptr<KXEuphonixController> controller;
    // The running state has to be set before the controller is built, because the controller
    // connects during construction. Setting it later needs a call to reconnect().
    explicit Euphonix(bool running = true)
    {
        driver->setVendorApplicationRunning(running);
        controller = std::make_unique<KXEuphonixController>(driver);
    }
};

} // namespace

TEST(KXEuphonixController, ConnectsOnlyWhileTheVendorApplicationRuns)
{
    Euphonix e(false);
    EXPECT_FALSE(e.controller->isConnected());
    EXPECT_EQ(e.driver->status(), QStringLiteral("vendor application not running"));
    EXPECT_FALSE(KXEuphonixDriver::systemDriver()->vendorApplicationRunning());
    auto room = std::make_shared<KXEuphonixCDLRoom>();
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    room->setCurrentGradeProxy(proxy);
    e.controller->activateRoom(room);
    EXPECT_TRUE(e.driver->calls().isEmpty()) << "nothing is drawn without a connection";
    EXPECT_EQ(e.driver->delegate(), nullptr);

    // Counts changes of the connected state: one for the connection below, a second when the
    // application has gone.
    int announcements = 0;
    const KPKeyValueObservation observation =
        kpObserve(e.controller.get(), KXHardwarePanelController::kIsConnectedKey, 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announcements; });
    e.driver->setVendorApplicationRunning(true);
    e.controller->reconnect();
    EXPECT_TRUE(e.controller->isConnected());
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(e.driver->delegate(), e.controller.get());
    // The room activated while disconnected is remembered and drawn by reconnect(). Knobs 1 and 2
    // have no row on this page, so they are deactivated and get no "knob" value. Names and ranges
    // go out before values, and texts come last.
    const QStringList drawn = QStringList{"setup",
                                          "activate 0 Saturation 0 2",
                                          "deactivate 1",
                                          "deactivate 2",
                                          "activate 3 Shadows Red -0.5 0.5",
                                          "activate 4 Shadows Green -0.5 0.5",
                                          "activate 5 Shadows Blue -0.5 0.5",
                                          "knob 0 1",
                                          "knob 3 0",
                                          "knob 4 0",
                                          "knob 5 0"} +
                              kNeutralValues + kLabels;
    EXPECT_EQ(e.driver->calls(), drawn);

    // Activating the current room again draws it again.
    e.driver->clearCalls();
    e.controller->activateRoom(room);
    // The connection still stands, so the same drawing comes without the leading "setup".
    EXPECT_EQ(e.driver->calls(), drawn.mid(1));

    e.driver->setVendorApplicationRunning(false);
    e.driver->clearCalls();
    e.controller->reconnect();
    EXPECT_FALSE(e.controller->isConnected());
    // Losing the application sends the teardown alone; knobs and texts are not cleared one by one.
    EXPECT_EQ(e.driver->calls(), QStringList{"teardown"});
    EXPECT_EQ(announcements, 2);
}

TEST(KXEuphonixController, KnobsSwitchesAndCommandKeys)
{
    KXSensitivityScope sensitivity(0.5);
    Euphonix e;
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    auto room = std::make_shared<KXEuphonixCDLRoom>();
    room->setCurrentGradeProxy(proxy);
    e.controller->addRoom(room);
    e.controller->activateRoom(room);
    // Valid without reconnect(), since the application was already running at construction.
    KXEuphonixDriverDelegate* panel = e.driver->delegate();

    // Absolute knob values go into the grade as reported; a press resets; dark knobs do nothing.
    panel->knobAtIndexChangedValueTo(3, 0.25f);
    EXPECT_EQ(proxy->firstChannelRGB()->red(), 0.25f);
    panel->knobAtIndexChangedValueTo(0, 1.7f);
    EXPECT_EQ(proxy->saturation(), 1.7f);
    // Knob 1 is dark on the first page and 9 lies beyond the six knobs; neither may disturb the
    // saturation set above.
    panel->knobAtIndexChangedValueTo(1, 0.3f);
    panel->knobAtIndexChangedValueTo(9, 0.3f);
    panel->knobDownWithIndex(0);
    EXPECT_EQ(proxy->saturation(), 1.0f);
    panel->knobTouchedWithIndex(0);
    panel->switchUpWithID(14);

    // The values follow a grading change.
    e.driver->clearCalls();
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification);
    // A notification redraws values without activating the knobs again. Saturation is back at 1
    // after the press, and red still holds the 0.25 set earlier.
    EXPECT_EQ(e.driver->calls().mid(0, 2), (QStringList{"knob 0 1", "knob 3 0.25"}));

    KXBeepCounter beeps;
    KXActionRecorder recorder(
        {"showLibrary:", "decreaseRating:", "transferSelectedGradeToSlotOne:", "pasteGradeFromSlotFour:"});
    // Switch 13 on the first page is silent; 14 renames the knobs to the second page's.
    panel->switchDownWithID(13);
    e.driver->clearCalls();
    panel->switchDownWithID(14);
    // The second page uses all six knobs. Their range of 0.5 to 2 has the neutral value 1, and the
    // names are sent before the values.
    EXPECT_EQ(e.driver->calls().mid(0, 6),
              (QStringList{"activate 0 Midtones Red 0.5 2", "activate 1 Midtones Green 0.5 2",
                           "activate 2 Midtones Blue 0.5 2", "activate 3 Highlights Red 0.5 2",
                           "activate 4 Highlights Green 0.5 2", "activate 5 Highlights Blue 0.5 2"}));
    EXPECT_EQ(e.driver->calls().mid(6, 6),
              (QStringList{"knob 0 1", "knob 1 1", "knob 2 1", "knob 3 1", "knob 4 1", "knob 5 1"}));
    panel->switchDownWithID(14); // the last page: silent
    EXPECT_EQ(beeps.count, 0);
    for (const int id : {1, 10, 11, 12, 15, 16, 30})
        panel->switchDownWithID(id);
    // Seven switches without a function, one beep each. Page switches at either end do not beep on
    // this surface.
    EXPECT_EQ(beeps.count, 7);
    panel->commandTriggeredWithGroupIDAtIndex(3, 0);
    panel->commandTriggeredWithGroupIDAtIndex(0, 5);
    panel->commandTriggeredWithGroupIDAtIndex(2, 0); // no command bears addGrade:
    // Three triggers that perform nothing raise the count from 7 to 10.
    EXPECT_EQ(beeps.count, 10);
    panel->commandTriggeredWithGroupIDAtIndex(0, 0);
    panel->commandTriggeredWithGroupIDAtIndex(1, 5);
    panel->switchDownWithID(22);
    panel->switchDownWithID(29);
    // The count stays at 10 because these four triggers find a command the recorder accepts.
    // Switches 22 and 29 work on grade slots, and the order of the triggers is the order recorded.
    EXPECT_EQ(beeps.count, 10);
    EXPECT_EQ(recorder.performed,
              (QStringList{"showLibrary:", "decreaseRating:", "transferSelectedGradeToSlotOne:", "pasteGradeFromSlotFour:"}));

    // Switches 4 to 9 reset the channels: the ball (even) or the level (odd).
    proxy->setSecondChannelARL(KUARLTriple::tripleWithAngle(120, 0.3f, 0.2f));
    panel->switchDownWithID(7);
    EXPECT_NEAR(proxy->secondChannelARL()->radius(), 0.3, 1e-5);
    EXPECT_NEAR(proxy->secondChannelARL()->level(), 0, 1e-6);
    panel->switchDownWithID(6);
    EXPECT_NEAR(proxy->secondChannelARL()->radius(), 0, 1e-6);
}

TEST(KXEuphonixController, AlexaPagesAndTheEmptyRoom)
{
    Euphonix e;
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    // Red and green differ from the default, so a reset of red that also touched green would show.
    proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.4f, 0.1f, 0));
    auto room = std::make_shared<KXEuphonixAlexaRoom>();
    room->setCurrentGradeProxy(proxy);
    e.controller->activateRoom(room);
    EXPECT_EQ(e.driver->calls().mid(1, 6),
              (QStringList{"activate 0 Saturation 0 2", "deactivate 1", "deactivate 2", "activate 3 Printer Red -1 1",
                           "activate 4 Printer Green -1 1", "activate 5 Printer Blue -1 1"}));
    KXEuphonixDriverDelegate* panel = e.driver->delegate();
    // Knob 1 is dark here, which is why saturation and green are expected unchanged. The press on
    // knob 3 resets red alone.
    panel->knobAtIndexChangedValueTo(1, 0.5f);
    panel->knobDownWithIndex(3);
    EXPECT_EQ(proxy->printerLights()->red(), 0.0f);
    EXPECT_EQ(proxy->printerLights()->green(), 0.1f);
    EXPECT_EQ(proxy->saturation(), 1.0f);
    panel->switchDownWithID(14);
    panel->switchDownWithID(14);
    ASSERT_EQ(room->currentPage(), room->pages().last().get());
    e.driver->clearCalls();
    panel->switchDownWithID(13);
    // One press of switch 13 steps back a single page, from the last one to the page with the
    // shadows.
    EXPECT_EQ(e.driver->calls().first(), QStringLiteral("activate 0 Shadows Red -0.5 0.5"));

    e.driver->clearCalls();
    auto empty = std::make_shared<KXEuphonixEmptyRoomController>();
    e.controller->activateRoom(empty);
    // The empty room names two placeholder knobs and sends no "knob" values. It still writes six
    // blank value texts, which replace those of the room before, and the usual labels.
    EXPECT_EQ(e.driver->calls(), QStringList({"activate 0 Empty 1 -0.5 0.5", "activate 1 Empty 2 -0.5 0.5", "deactivate 2",
                                              "deactivate 3", "deactivate 4", "deactivate 5", "value 0 ", "value 1 ",
                                              "value 2 ", "value 3 ", "value 4 ", "value 5 "}) +
                                     kLabels);
}
