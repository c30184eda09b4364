// The steps of every relative control, against a × s + b and the ball geometry computed here in
// double precision, for the registered sensitivity 0.5 and for 1.0.
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"
#include "utilities/colour/KUTriple.h"

#include "grading/surfaces/tests/KXSurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Double precision, so the expected values do not share the rounding of the float code under test.
struct ARL
{
    double angle, radius, level;
};

using Act = std::function<void(double s)>;

// The rooms of the three surfaces over one proxy, each active on its default page.
struct Rooms
{
    // One proxy for the three rooms lets a case act on any surface and read the result in the same
    // place.
    std::shared_ptr<KIDExtendedCDLGradeProxy> proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    KXTangentHUBCDLRoom hub;
    KXWaveCDLRoom wave;
    KXEuphonixCDLRoom euphonix;
    Rooms()
    {
        for (KXHardwarePanelRoomController* room :
             std::initializer_list<KXHardwarePanelRoomController*>{&hub, &wave, &euphonix}) {
            room->setCurrentGradeProxy(proxy);
            room->activate();
        }
    }
    void setChannel(int channel, const ARL& a)
    {
        // The start values are narrowed to float here, one reason why results are compared with a
        // tolerance.
        KXHardwarePanelSteps::setChannelARL(proxy.get(), channel,
                                            KUARLTriple::tripleWithAngle(float(a.angle), float(a.radius), float(a.level)));
    }
    std::shared_ptr<KUARLTriple> channel(int c) const { return KXHardwarePanelSteps::channelARL(proxy.get(), c); }
};

// One control movement and its outcome. The channel counts from 1, the act goes through a room's
// own event handler, and the expected value is a function of the sensitivity s, so one row serves
// both sensitivities.
struct Case
{
    const char* what;
    int channel;
    ARL start;
    std::function<void(Rooms&)> act;
    std::function<ARL(double s)> expected;
    // False where the start or the result lies at the centre of the ball and the row does not
    // compare angles.
    bool checkAngle = true;
};

ARL level(double value)
{
    return {0, 0, value};
}

// The level after a change of delta × step, kept within ±bound.
std::function<ARL(double)> levelOracle(double start, double delta, double a, double b, double bound)
{
    // At s = 0.5 a hub ring steps by 28 × 0.5 + 2 = 16, so a delta of 0.01 moves the level by
    // 0.16. From 0.45 that gives 0.61, which a bound of 0.3 cuts to 0.3. A reversed control is
    // expressed by a negative delta in the table. The first channel is bounded by 0.5, the other
    // two by 0.3.
    return [=](double s) {
        const double value = start + delta * double(kxOracleStep(a, b, s));
        return level(std::clamp(value, -bound, bound));
    };
}

std::function<ARL(double)> ballOracle(ARL start, double du, double dv, double a, double b)
{
    // Takes the motion with the device's signs already applied and scales it by the step. For a
    // hub ball at s = 0.5 the step is 0.057 × 0.5 + 0.003 = 0.0315, so 0.5 in x moves by 0.01575.
    // The level is passed through, since a ball must not alter it.
    return [=](double s) {
        const double step = kxOracleStep(a, b, s);
        const KXOracleBall moved = kxOracleBallMove(start.angle, start.radius, du * step, dv * step);
        return ARL{moved.angle, moved.radius, start.level};
    };
}

} // namespace

TEST(KXSurfaceSteps, RingsWheelsAndBallsFollowTheStepRule)
{
    // Angle, radius and level are all nonzero, so a control that wipes a component it should keep
    // is caught.
    const ARL onBall{100, 0.2, 0.05};
    // Hub rings and balls, and the Wave's balls, count from 1 like the channels. The Wave's level
    // wheels are dials 10 to 12, and Euphonix wheels and balls count from 0. Large deltas are
    // there to pass a limit: 100000 ticks at s = 0.5 make 100000 × 0.0000375 = 3.75, far beyond
    // either level bound.
    const Case cases[] = {
        // The hub: rings 28 s + 2, balls 0.057 s + 0.003 (y × 360).
        {"hub ring 1 +0.01", 1, level(0), [](Rooms& r) { r.hub.ringChanged(1, 0.01f); }, levelOracle(0, 0.01, 28, 2, 0.5)},
        {"hub ring 2 +0.01 lowers", 2, level(0), [](Rooms& r) { r.hub.ringChanged(2, 0.01f); },
         levelOracle(0, -0.01, 28, 2, 0.3)},
        {"hub ring 3 from 0.45 stops at 0.3", 3, level(0.45), [](Rooms& r) { r.hub.ringChanged(3, 0.01f); },
         levelOracle(0.45, 0.01, 28, 2, 0.3)},
        {"hub ring 4 changes nothing", 1, level(0.1), [](Rooms& r) { r.hub.ringChanged(4, 0.01f); },
         [](double) { return level(0.1); }},
        {"hub ball 1 x", 1, onBall, [](Rooms& r) { r.hub.ballChanged(1, 0.5f, 0); }, ballOracle(onBall, 0.5, 0, 0.057, 0.003)},
        {"hub ball 1 y carries 360", 1, onBall, [](Rooms& r) { r.hub.ballChanged(1, 0, 0.001f); },
         ballOracle(onBall, 0, 0.36, 0.057, 0.003)},
        {"hub ball 2 is negated", 2, onBall, [](Rooms& r) { r.hub.ballChanged(2, 0.5f, 0.001f); },
         ballOracle(onBall, -0.5, -0.36, 0.057, 0.003)},
        {"hub ball radius stops at 1", 3, onBall, [](Rooms& r) { r.hub.ballChanged(3, 0, 1.0f); },
         ballOracle(onBall, 0, 360, 0.057, 0.003)},
        {"hub value 0x33002 is the angle, 0x33003 the radius, 0x33001 the level", 1, onBall,
         [](Rooms& r) {
             // Read access uses the last digit of the identifier: 1 is the level, 2 the angle and
             // 3 the radius. The CDL room answers 0 for the printer lights' identifiers.
             EXPECT_NEAR(r.hub.valueForID(0x33002), 100, 0.01);
             EXPECT_NEAR(r.hub.valueForID(0x33003), 0.2, 1e-5);
             EXPECT_NEAR(r.hub.valueForID(0x33001), 0.05, 1e-5);
             EXPECT_EQ(r.hub.valueForID(0x34001), 0.0f);
         },
         [=](double) { return onBall; }},
        {"hub reset of 0x33003 changes nothing, of 0x33002 keeps the level", 1, onBall,
         [](Rooms& r) {
             // The ball has two identifiers but is reset through the one ending in 2. The
             // identifiers ending in 3 are ignored for the three channels, so the radius must
             // still be 0.2 before the last call clears it.
             r.hub.hubResetParameterWithID(0x33003);
             r.hub.hubResetParameterWithID(0x33013);
             r.hub.hubResetParameterWithID(0x33023);
             EXPECT_NEAR(r.channel(1)->radius(), 0.2, 1e-5);
             r.hub.hubResetParameterWithID(0x33002);
         },
         [](double) { return level(0.05); }},
        {"hub CDL room: printer-light identifiers change nothing", 1, onBall,
         [](Rooms& r) {
             r.hub.hubModifyValueByDelta(0.5f, 0x34001);
             r.hub.hubModifyValueByDelta(0.5f, 0x34002);
         },
         [=](double) { return onBall; }},
        // The Wave: wheels 0.0017 s + 0.0003 (dial 11 reversed), balls 0.00085 s + 0.00005.
        {"wave dial 10 +1", 1, level(0), [](Rooms& r) { r.wave.waveDialChanged(10, 1); },
         levelOracle(0, 1, 0.0017, 0.0003, 0.5)},
        {"wave dial 11 +3 lowers", 2, level(0), [](Rooms& r) { r.wave.waveDialChanged(11, 3); },
         levelOracle(0, -3, 0.0017, 0.0003, 0.3)},
        {"wave dial 10 stops at 0.5", 1, level(0.499), [](Rooms& r) { r.wave.waveDialChanged(10, 100); },
         levelOracle(0.499, 100, 0.0017, 0.0003, 0.5)},
        {"wave dial 12 stops at -0.3", 3, level(-0.29), [](Rooms& r) { r.wave.waveDialChanged(12, -100); },
         levelOracle(-0.29, -100, 0.0017, 0.0003, 0.3)},
        {"wave ball 1", 1, onBall, [](Rooms& r) { r.wave.waveBallChanged(1, 30, -20); },
         ballOracle(onBall, 30, -20, 0.00085, 0.00005)},
        {"wave ball 2 is negated", 2, onBall, [](Rooms& r) { r.wave.waveBallChanged(2, 30, -20); },
         ballOracle(onBall, -30, 20, 0.00085, 0.00005)},
        {"wave ball 4 changes nothing", 1, onBall, [](Rooms& r) { r.wave.waveBallChanged(4, 30, -20); },
         [=](double) { return onBall; }},
        {"wave button 14 zeroes the level only", 1, onBall, [](Rooms& r) { r.wave.waveButtonReleased(14); },
         [=](double) {
             // Angle and radius stay because this button belongs to the wheel; button 15 is its
             // counterpart for the ball.
             return ARL{onBall.angle, onBall.radius, 0};
         }},
        {"wave button 15 centres the ball only", 1, onBall, [](Rooms& r) { r.wave.waveButtonReleased(15); },
         [=](double) { return level(onBall.level); }, false},
        // Euphonix: wheels 0.000055 s + 0.00001 per tick (wheel 1 reversed), balls 0.00025 s + 0.00005
        // with inverted motions (ball 1 negated again).
        {"euphonix wheel 0 +1 tick", 1, level(0), [](Rooms& r) { r.euphonix.wheelWithIDTurnedBy(0, 1); },
         levelOracle(0, 1, 0.000055, 0.00001, 0.5)},
        {"euphonix wheel 1 +10 lowers", 2, level(0), [](Rooms& r) { r.euphonix.wheelWithIDTurnedBy(1, 10); },
         levelOracle(0, -10, 0.000055, 0.00001, 0.3)},
        {"euphonix wheel 0 from 0.49999 ends at 0.5", 1, level(0.49999),
         [](Rooms& r) { r.euphonix.wheelWithIDTurnedBy(0, 100000); }, [](double) { return level(0.5); }},
        {"euphonix wheel 2 stops at 0.3", 3, level(0.2), [](Rooms& r) { r.euphonix.wheelWithIDTurnedBy(2, 100000); },
         [](double) { return level(0.3); }},
        {"euphonix ball 0 at radius 0 by (-1, 0)", 1, level(0.1),
         [](Rooms& r) { r.euphonix.trackballWithIDTurnedBy(0, -1, 0); }, ballOracle(level(0.1), 1, 0, 0.00025, 0.00005), false},
        {"euphonix ball 1 is negated", 2, onBall, [](Rooms& r) { r.euphonix.trackballWithIDTurnedBy(1, 40, 25); },
         ballOracle(onBall, 40, 25, 0.00025, 0.00005)},
        {"euphonix ball radius stops at 1", 3, onBall, [](Rooms& r) { r.euphonix.trackballWithIDTurnedBy(2, 0, -100000); },
         ballOracle(onBall, 0, 100000, 0.00025, 0.00005)},
        {"euphonix switch 5 after a ball move zeroes the level only", 1, onBall,
         [](Rooms& r) { r.euphonix.switchDownWithID(5); },
         [=](double) {
             return ARL{onBall.angle, onBall.radius, 0};
         }},
    };
    // Two sensitivities tell the factor from the constant: a hub ring steps by 16 at 0.5 and by 30
    // at 1.0, and a wrong pair that fits one value would miss the other.
    for (const double s : {0.5, 1.0}) {
        KXSensitivityScope sensitivity(s);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at s = " << s);
            // New rooms and a new proxy per row, so limits reached in one row do not carry over.
            Rooms rooms;
            rooms.setChannel(c.channel, c.start);
            c.act(rooms);
            const ARL want = c.expected(s);
            const auto got = rooms.channel(c.channel);
            EXPECT_NEAR(got->level(), want.level, 2e-6);
            EXPECT_NEAR(got->radius(), want.radius, 2e-6);
            // Near the centre a tiny error in position turns the angle a long way, so it is
            // compared from a radius of 0.001 upwards.
            if (c.checkAngle && want.radius > 1e-3)
                EXPECT_NEAR(got->angle(), want.angle, 0.01);
        }
    }
}

TEST(KXSurfaceSteps, TheNumbersOfTheDefaultSensitivity)
{
    // No stored value: the registered 0.5.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXHardwarePanelSteps::kSensitivityKey);
    Rooms rooms;
    rooms.setChannel(1, level(0));
    rooms.hub.ringChanged(1, 0.01f);
    // 0.01 × (28 × 0.5 + 2) = 0.16.
    EXPECT_NEAR(rooms.channel(1)->level(), 0.16, 1e-6);
    rooms.setChannel(2, level(0));
    rooms.wave.waveDialChanged(11, 3);
    // Three ticks of 0.0017 × 0.5 + 0.0003 = 0.00115, negative because dial 11 runs in reverse.
    EXPECT_NEAR(rooms.channel(2)->level(), -0.00345, 1e-6);

    // Ball 0 at radius 0 by (-1, 0): one step towards 90 degrees drawn, 238 stored.
    rooms.setChannel(1, level(0));
    rooms.euphonix.trackballWithIDTurnedBy(0, -1, 0);
    // One unit of motion at 0.00025 × 0.5 + 0.00005.
    EXPECT_NEAR(rooms.channel(1)->radius(), 0.000175, 1e-6);
    EXPECT_NEAR(rooms.channel(1)->angle(), 238, 0.5);

    // Knobs: the hub's 6.5 s + 0.5, the Wave's 0.0055 s + 0.0005, within the saturation bounds.
    rooms.proxy->setSaturation(1);
    rooms.hub.hubModifyValueByDelta(0.1f, 0x42001);
    // The step is 6.5 × 0.5 + 0.5 = 3.75, so a delta of 0.1 adds 0.375.
    EXPECT_NEAR(rooms.proxy->saturation(), 1.375, 1e-6);
    rooms.proxy->setSaturation(1);
    rooms.wave.waveDialChanged(1, 1);
    // One tick is 0.0055 × 0.5 + 0.0005 = 0.00325.
    EXPECT_NEAR(rooms.proxy->saturation(), 1.00325, 1e-6);
    rooms.proxy->setSaturation(1.9999f);
    rooms.wave.waveDialChanged(1, 127);
    // 127 ticks would add about 0.413; the result is the maximum itself, so it can be compared
    // exactly.
    EXPECT_EQ(rooms.proxy->saturation(), 2.0f);
    rooms.hub.hubResetParameterWithID(0x42001);
    EXPECT_EQ(rooms.proxy->saturation(), 1.0f);
    EXPECT_EQ(rooms.hub.valueForID(0x42001), 1.0f);
    // An identifier without a knob reads 0, as it does for the balls and rings.
    EXPECT_EQ(rooms.hub.valueForID(0x4200B), 0.0f);
}

TEST(KXSurfaceSteps, TheAlexaHubRoomMovesThePrinterLights)
{
    KXSensitivityScope sensitivity(0.5);
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    KXTangentHUBAlexaRoom room;
    room.setCurrentGradeProxy(proxy);
    room.activate();
    room.hubModifyValueByDelta(0.01f, 0x34001);
    // The printer lights take the ring step of the channels, 0.01 × 16, but their level may rise
    // to 1.
    EXPECT_NEAR(room.valueForID(0x34001), 0.16, 1e-5);
    room.hubModifyValueByDelta(1.0f, 0x34001);
    // 0.16 + 16 is cut to 1.
    EXPECT_NEAR(room.valueForID(0x34001), 1.0, 1e-5);
    room.hubModifyValueByDelta(0.01f, 0x34003);
    // Kept to show that the ignored reset below leaves it alone. The same identifier means y
    // motion when modified and the radius when read: 0.01 × 0.0315 × 360 = 0.1134.
    const double radius = room.valueForID(0x34003);
    EXPECT_NEAR(radius, 0.01 * kxOracleStep(0.057, 0.003, 0.5) * 360, 1e-4);
    room.hubResetParameterWithID(0x34003); // nothing
    EXPECT_NEAR(room.valueForID(0x34003), radius, 1e-5);
    // Centres the ball and must leave the level at 1, which the identifier ending in 1 then clears
    // on its own.
    room.hubResetParameterWithID(0x34002);
    EXPECT_NEAR(room.valueForID(0x34003), 0, 1e-5);
    EXPECT_NEAR(room.valueForID(0x34001), 1.0, 1e-5);
    room.hubResetParameterWithID(0x34001);
    EXPECT_NEAR(proxy->printerLights()->red(), 0, 1e-6);
    EXPECT_EQ(room.valueForID(0x34004), 0.0f);
    // Knob rows of the printer lights, clamped by the class bounds -1 and 1.
    room.hubModifyValueByDelta(1.0f, 0x43001);
    // 1.0 × 3.75 is cut to 1. Green stays 0, so the knob reaches one component where the ring
    // above moved the common level.
    EXPECT_EQ(proxy->printerLights()->red(), 1.0f);
    EXPECT_EQ(proxy->printerLights()->green(), 0.0f);
    // The other rings still reach the channels.
    room.hubModifyValueByDelta(0.01f, 0x33001);
    EXPECT_NEAR(proxy->firstChannelARL()->level(), 0.16, 1e-5);
}

TEST(KXWavePages, AlexaKnobsResetAndTheirEmptyFields)
{
    KXSensitivityScope sensitivity(0.5);
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.4f, 0.2f, 0.1f));
    proxy->setSaturation(1.4f);
    KXWaveAlexaRoom room;
    room.setCurrentGradeProxy(proxy);
    room.activate();
    // Dial 2 and button 4 have no knob on this page, so neither may touch the saturation of 1.4.
    room.waveDialChanged(2, 50);
    room.waveButtonReleased(4);
    EXPECT_EQ(proxy->saturation(), 1.4f);
    room.waveDialChanged(7, 100); // within the printer lights' bounds: 0.4 + 0.325
    EXPECT_NEAR(proxy->printerLights()->red(), 0.725, 1e-6);
    // 127 × 0.00325 would take 0.725 to about 1.138, past the upper bound of 1.
    room.waveDialChanged(7, 127);
    EXPECT_EQ(proxy->printerLights()->red(), 1.0f);
    // A button resets the knob of the same number: 7 brings red to its default and leaves green,
    // and 1 does the same for saturation.
    room.waveButtonReleased(7);
    EXPECT_EQ(proxy->printerLights()->red(), 0.0f);
    EXPECT_EQ(proxy->printerLights()->green(), 0.2f);
    room.waveButtonReleased(1);
    EXPECT_EQ(proxy->saturation(), 1.0f);

    KXBeepCounter beeps;
    // On the Wave a page button beeps when there is no page to go to, whereas the Euphonix page
    // switches stay silent.
    room.waveButtonReleased(26); // the first page
    EXPECT_EQ(beeps.count, 1);
    room.waveButtonReleased(27);
    // The successful switch to the last page adds no beep; pressing 27 once more there does.
    ASSERT_EQ(room.currentPage(), room.pages().last().get());
    room.waveButtonReleased(27);
    EXPECT_EQ(beeps.count, 2);
    for (const int button : {10, 28, 39, 42})
        room.waveButtonReleased(button);
    // Four buttons that do nothing here add one beep each, 2 + 4 = 6.
    EXPECT_EQ(beeps.count, 6);
}
