// The manager end to end: a fake Wave and a hub on loopback drive real grade proxies.
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "platform/ui/KPPresenter.h"
#include "shared/media/KXGradeFactory.h"
#include "utilities/colour/KUTriple.h"

#include "grading/surfaces/tests/KXSurfaceFixture.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

const QString kSeparator(32, u'_');
const QString kBlankValues = QStringLiteral("          |          |          ");

// What the grade factory does after a proxy changed: the active rooms show the values again.
void gradeApplied()
{
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification);
}

} // namespace

TEST(KXSurfacesEndToEnd, TheWaveDrawsAndChangesTheGrade)
{
    KXSensitivityScope sensitivity(0.5);
    KXSurfaceFixture f;
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    auto room = std::make_shared<KXWaveCDLRoom>();
    room->setCurrentGradeProxy(proxy);
    KXWaveController& controller = f.manager->waveController();
    controller.addRoom(room);
    controller.activateRoom(room);

    // Plugging the panel in while a room is current draws all 15 lines.
    f.attachWave();
    ASSERT_TRUE(f.lineShows(3, 5, QStringLiteral(" Neutral  |  Device  |  Device  ")));
    const WaveScreen screen = f.screen();
    EXPECT_TRUE(screen.wellFormed);
    for (int display = 1; display <= 3; ++display)
        for (int line = 1; line <= 5; ++line)
            EXPECT_FALSE(screen.line(display, line).contains(u'?')) << display << " " << line << " was never written";
    EXPECT_EQ(screen.line(3, 1), kBlankValues);
    EXPECT_EQ(screen.line(2, 5), QStringLiteral("  Color   |  Signal  |  Color   "));
    EXPECT_EQ(screen.line(1, 1), QStringLiteral("Saturation|          |          "));
    EXPECT_EQ(screen.line(1, 2), QStringLiteral("   1.00   |          |          "));
    EXPECT_EQ(screen.line(2, 1), kBlankValues);
    EXPECT_EQ(screen.line(2, 2), kBlankValues);
    for (int display = 1; display <= 3; ++display)
        EXPECT_EQ(screen.line(display, 3), kSeparator) << display;
    EXPECT_EQ(screen.line(1, 4), kBlankValues);
    EXPECT_EQ(screen.line(1, 5), QStringLiteral("  Create  |  Update  |  Apply   "));
    EXPECT_EQ(screen.line(2, 4), QStringLiteral("  Bypass  | Original |  False   "));
    EXPECT_EQ(screen.line(3, 4), QStringLiteral("          |   Next   | Previous "));

    // Knob dial 1: saturation by 40 × 0.00325, shown after the grade was applied.
    f.dial(1, 40);
    EXPECT_NEAR(proxy->saturation(), 1.13, 1e-6);
    gradeApplied();
    EXPECT_TRUE(f.lineShows(1, 2, QStringLiteral("   1.13   |          |          ")));
    // Dial 10 raises the first channel's level; ball 1 moves its angle and radius.
    f.dial(10, 5);
    EXPECT_NEAR(proxy->firstChannelARL()->level(), 5 * 0.00115, 1e-6);
    f.ball(1, 20, 0);
    const KXOracleBall moved = kxOracleBallMove(0, 0, 20 * 0.000475, 0);
    EXPECT_NEAR(proxy->firstChannelARL()->radius(), moved.radius, 1e-6);
    EXPECT_NEAR(proxy->firstChannelARL()->angle(), moved.angle, 0.05);

    // Button 27 goes to the advanced page, whose titles replace line 1; button 27 again beeps.
    KXBeepCounter beeps;
    f.button(27);
    EXPECT_TRUE(f.lineShows(2, 1, QStringLiteral("  Mid R   |  Mid G   |  Mid B   ")));
    const auto offset = proxy->firstChannelRGB();
    EXPECT_TRUE(f.lineShows(
        1, 2, QString::asprintf("   %.2f   |   %.2f   |   %.2f   ", offset->red(), offset->green(), offset->blue())))
        << f.screen().line(1, 2).toStdString();
    EXPECT_EQ(beeps.count, 0);
    f.button(27);
    EXPECT_EQ(beeps.count, 1);
    f.dial(13, 0); // no command bears stepForward:, and dial 13 never beeps
    f.button(11);  // nor addGrade:, so button 11 beeps
    EXPECT_EQ(beeps.count, 2);
}

TEST(KXSurfacesEndToEnd, TheHubChangesTheGradeAndAnswersItsValues)
{
    KXSensitivityScope sensitivity(0.5);
    KXSurfaceFixture f;
    ASSERT_TRUE(f.connectHub());
    auto cdl = std::make_shared<KIDExtendedCDLGradeProxy>();
    auto cdlRoom = std::make_shared<KXTangentHUBCDLRoom>();
    cdlRoom->setCurrentGradeProxy(cdl);
    KXTangentHUBController& controller = f.manager->hubController();
    controller.activateRoom(cdlRoom);
    ASSERT_TRUE(kxWaitFor([&] { return f.fakeHub.received.contains(TipcCodec::modeValue(0x10001)); }));

    f.fakeHub.change(0x33001, 0.01f);
    f.fakeHub.request(0x33001);
    const auto level = f.fakeHub.valueReplyFor(0x33001); // the reply to the change
    ASSERT_TRUE(level);
    EXPECT_NEAR(*level, 0.16, 1e-6);
    EXPECT_NEAR(*f.fakeHub.valueReplyFor(0x33001), 0.16, 1e-6); // to the request
    EXPECT_NEAR(cdl->firstChannelARL()->level(), 0.16, 1e-6);
    EXPECT_TRUE(controller.isConnected());

    f.fakeHub.change(0x42001, 0.1f);
    EXPECT_NEAR(*f.fakeHub.valueReplyFor(0x42001), 1.375, 1e-6);
    f.fakeHub.reset(0x42001);
    EXPECT_EQ(*f.fakeHub.valueReplyFor(0x42001), 1.0f);

    // The ALEXA room sends its mode, and its printer lights answer.
    auto look = std::make_shared<KIDAlexaLookGradeProxy>();
    auto lookRoom = std::make_shared<KXTangentHUBAlexaRoom>();
    lookRoom->setCurrentGradeProxy(look);
    controller.activateRoom(lookRoom);
    ASSERT_TRUE(kxWaitFor([&] { return f.fakeHub.received.contains(TipcCodec::modeValue(0x10002)); }));
    f.fakeHub.change(0x43001, 0.1f);
    EXPECT_NEAR(*f.fakeHub.valueReplyFor(0x43001), 0.375, 1e-6);
    EXPECT_NEAR(look->printerLights()->red(), 0.375, 1e-6);
    EXPECT_NEAR(cdl->firstChannelARL()->level(), 0.16, 1e-6); // the room before is left alone

    KXBeepCounter beeps;
    KXActionRecorder recorder({QStringLiteral("addGrade:")});
    f.fakeHub.action(0x20001);
    f.fakeHub.action(0x20008);
    f.fakeHub.action(0x20002);
    ASSERT_TRUE(kxWaitFor([&] { return beeps.count == 2; }));
    EXPECT_EQ(recorder.performed, QStringList{"addGrade:"});
}

TEST(KXSurfacesEndToEnd, OnlinePanelsFollowEachController)
{
    KXSurfaceFixture f(false);
    int announcements = 0;
    const KPKeyValueObservation observation =
        kpObserve(f.manager.get(), KXHardwarePanelManager::kOnlinePanelsKey, 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announcements; });
    EXPECT_TRUE(f.manager->onlinePanels().isEmpty());
    f.attachWave();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(f.manager->onlinePanels(), QSet<QString>{KXWaveController::kIdentifier});
    f.fakeWave->attach(QStringLiteral("p2")); // still connected: no change
    EXPECT_EQ(announcements, 1);
    ASSERT_TRUE(f.connectHub());
    f.fakeHub.request(0x33001);
    EXPECT_EQ(f.fakeHub.valueReplyFor(0x33001), 0.0f); // no room is current
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(f.manager->valueForKey(KXHardwarePanelManager::kOnlinePanelsKey).toStringList(),
              (QStringList{KXTangentHUBController::kIdentifier, KXWaveController::kIdentifier}));
    f.euphonix->setVendorApplicationRunning(true);
    f.manager->reloadAvailablePanels(); // the hub reconnects: its element is unknown again
    EXPECT_EQ(f.manager->onlinePanels(), (QSet<QString>{KXWaveController::kIdentifier, KXEuphonixController::kIdentifier}));
    EXPECT_EQ(announcements, 4);
    f.fakeWave->detach(QStringLiteral("p2"));
    f.fakeWave->detach(QStringLiteral("p1"));
    EXPECT_EQ(announcements, 5);
}

TEST(KXSurfacesEndToEnd, NothingEditsOrCommandsWhileAModalAlertRuns)
{
    KXSensitivityScope sensitivity(0.5);
    KXSurfaceFixture f;
    ASSERT_TRUE(f.connectHub());
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    // In the order of the manager's panels.
    std::shared_ptr<KXHardwarePanelRoomController> rooms[] = {
        std::make_shared<KXWaveCDLRoom>(), std::make_shared<KXEuphonixCDLRoom>(), std::make_shared<KXTangentHUBCDLRoom>()};
    for (int i = 0; i < 3; ++i) {
        rooms[i]->setCurrentGradeProxy(proxy);
        f.manager->panels()[i]->activateRoom(rooms[i]);
    }
    f.attachWave();
    KXActionRecorder recorder({QStringLiteral("showLibrary:")});
    KXBeepCounter beeps;

    KPWidgetPresenter presenter;
    KPAlert alert;
    alert.messageText = QStringLiteral("Delete the bin?");
    bool answered = false;
    presenter.presentAlert(alert, nullptr, [&](int) { answered = true; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);

    struct Event
    {
        const char* what;
        std::function<void()> send;
    };
    const Event events[] = {
        {"wave dial", [&] { f.dial(10, 10); }},
        {"wave knob", [&] { f.dial(1, 10); }},
        {"wave button", [&] { f.button(11); }},
        {"hub change", [&] { f.fakeHub.change(0x33001, 0.01f); }},
        {"hub reset", [&] { f.fakeHub.reset(0x42001); }},
        {"hub action", [&] { f.fakeHub.action(0x20008); }},
        {"euphonix wheel", [&] { f.euphonix->delegate()->wheelWithIDTurnedBy(0, 100); }},
        {"euphonix knob", [&] { f.euphonix->delegate()->knobAtIndexChangedValueTo(0, 1.5f); }},
        {"euphonix command key", [&] { f.euphonix->delegate()->commandTriggeredWithGroupIDAtIndex(0, 0); }},
    };
    proxy->setSaturation(1.2f);
    for (const Event& e : events) {
        SCOPED_TRACE(e.what);
        e.send();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(proxy->firstChannelARL()->level(), 0.0f);
        EXPECT_EQ(proxy->saturation(), 1.2f);
    }
    EXPECT_TRUE(recorder.performed.isEmpty());
    EXPECT_EQ(beeps.count, 0);
    // Value requests only read: they are answered.
    f.fakeHub.received.clear();
    f.fakeHub.request(0x42001);
    EXPECT_EQ(f.fakeHub.valueReplyFor(0x42001), 1.2f);

    box->done(0);
    ASSERT_TRUE(kxWaitFor([&] { return answered && !QApplication::activeModalWidget(); }));
    f.dial(10, 10);
    EXPECT_NEAR(proxy->firstChannelARL()->level(), 10 * 0.00115, 1e-6);
    f.euphonix->delegate()->commandTriggeredWithGroupIDAtIndex(0, 0);
    EXPECT_EQ(recorder.performed, QStringList{"showLibrary:"});
}

TEST(KXSurfacesEndToEnd, ARoomWithoutProxyChangesNothingAndShowsNoValues)
{
    KXSensitivityScope sensitivity(0.5);
    KXSurfaceFixture f;
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    auto waveRoom = std::make_shared<KXWaveAlexaRoom>();
    auto euphonixRoom = std::make_shared<KXEuphonixAlexaRoom>();
    auto hubRoom = std::make_shared<KXTangentHUBAlexaRoom>();
    waveRoom->setCurrentGradeProxy(proxy);
    euphonixRoom->setCurrentGradeProxy(proxy);
    hubRoom->setCurrentGradeProxy(proxy);
    f.manager->waveController().activateRoom(waveRoom);
    f.manager->euphonixController().activateRoom(euphonixRoom);
    f.manager->hubController().activateRoom(hubRoom);
    f.attachWave();
    ASSERT_TRUE(f.lineShows(1, 2, QStringLiteral("   1.00   |          |          ")));
    ASSERT_TRUE(f.lineShows(3, 2, QStringLiteral("   0.00   |   0.00   |   0.00   ")));

    // The editor shows a grade these rooms do not edit: they let go of the proxy.
    f.euphonix->clearCalls();
    waveRoom->setCurrentGradeProxy(nullptr);
    euphonixRoom->setCurrentGradeProxy(nullptr);
    hubRoom->setCurrentGradeProxy(nullptr);
    EXPECT_TRUE(f.lineShows(1, 2, kBlankValues));
    EXPECT_TRUE(f.lineShows(3, 2, kBlankValues));
    EXPECT_EQ(f.euphonix->calls(), (QStringList{"knob 0 0", "knob 3 0", "knob 4 0", "knob 5 0", "value 0 ", "value 1 ",
                                                "value 2 ", "value 3 ", "value 4 ", "value 5 "}));

    proxy->setSaturation(1.5f);
    f.dial(1, 50);
    f.dial(10, 50);
    f.ball(1, 50, 50);
    f.button(1);
    f.button(14);
    f.euphonix->delegate()->wheelWithIDTurnedBy(0, 100);
    f.euphonix->delegate()->trackballWithIDTurnedBy(0, 100, 100);
    f.euphonix->delegate()->knobAtIndexChangedValueTo(0, 0.3f);
    f.euphonix->delegate()->knobDownWithIndex(0);
    f.euphonix->delegate()->switchDownWithID(4);
    hubRoom->hubModifyValueByDelta(0.1f, 0x33001);
    hubRoom->hubModifyValueByDelta(0.1f, 0x33002);
    hubRoom->hubModifyValueByDelta(0.1f, 0x34001);
    hubRoom->hubModifyValueByDelta(0.1f, 0x42001);
    hubRoom->hubResetParameterWithID(0x42001);
    EXPECT_EQ(hubRoom->valueForID(0x42001), 0.0f);
    EXPECT_EQ(proxy->saturation(), 1.5f);
    EXPECT_EQ(proxy->firstChannelARL()->level(), 0.0f);
    EXPECT_EQ(proxy->firstChannelARL()->radius(), 0.0f);
    EXPECT_EQ(proxy->printerLights()->red(), 0.0f);
}
