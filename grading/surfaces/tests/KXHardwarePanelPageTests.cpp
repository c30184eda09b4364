/*
 * Tests the parts that the surfaces share, with no device behind them: the knob table of a page,
 * the page switching of a room and the forwarding of events by a controller. A page finds a row by
 * knob index and reads or writes the grade proxy through the row's key path. A room holds pages,
 * hands its proxy to the one it activates and passes grading changes on while it is active itself.
 * A controller offers an event to the current page first and then to its active room. Small
 * subclasses log their calls so that order can be checked.
 */
#include "grading/surfaces/KXHardwarePanelController.h"

#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "shared/media/KXGradeFactory.h"
#include "utilities/colour/KUTriple.h"

#include "grading/surfaces/tests/KXSurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A page over a known table: a nameless row and a named one of index 5, an empty placeholder,
// and rows of one and two keys.
class TablePage : public KXHardwarePanelPageController
{
public:
    QString gradeProxyClass() const override { return KIDExtendedCDLGradeProxy::staticClassName(); }
    const QList<KXKnobMapping>& knobMappings() const override
    {
        // Order matters, because a lookup takes the first row with the index. A nullopt name and
        // an empty name differ: the nullopt row ends the search with no result, while the empty
        // one is found but has no key path to act on. The table is static because callers receive
        // a reference to it.
        static const QList<KXKnobMapping> rows = {
            {std::nullopt, 5, QStringLiteral("saturation")},
            {QStringLiteral("Duplicate"), 5, QStringLiteral("saturation")},
            {QString(), 6},
            {QStringLiteral("Sat"), 1, QStringLiteral("saturation")},
            {QStringLiteral("Red"), 2, QStringLiteral("firstChannelRGB.red")},
            {QStringLiteral("Mid G"), 3, QStringLiteral("secondChannelRGB.green")},
        };
        return rows;
    }
    // These three overrides just log, so the room tests can read the order of calls from one list.
    void activate() override { calls << QStringLiteral("activate"); }
    void deactivate() override { calls << QStringLiteral("deactivate"); }
    void gradingChanged() override { calls << QStringLiteral("gradingChanged"); }
    QStringList calls;
};

// A copy of the values a case may touch, neighbours included, so a write to one component that
// spoils another is noticed.
struct Channels
{
    float saturation;
    float first[3];
    float second[3];
};

Channels read(const KIDExtendedCDLGradeProxy& p)
{
    return {p.saturation(),
            {p.firstChannelRGB()->red(), p.firstChannelRGB()->green(), p.firstChannelRGB()->blue()},
            {p.secondChannelRGB()->red(), p.secondChannelRGB()->green(), p.secondChannelRGB()->blue()}};
}

} // namespace

TEST(KXHardwarePanelPage, KnobTableEdgeCases)
{
    struct Case
    {
        const char* what;
        std::function<void(KIDExtendedCDLGradeProxy&)> start;
        std::function<void(TablePage&)> act;
        Channels expected;
    };
    // Builds the starting grade of a case. The fixed components (0.1, -0.2, 1.2 and 0.8) are not
    // defaults, so losing one while writing its neighbour shows up. The inner lambda captures by
    // copy because it runs after this call has returned.
    const auto start = [](float saturation, float firstRed, float secondGreen) {
        return [=](KIDExtendedCDLGradeProxy& p) {
            p.setSaturation(saturation);
            p.setFirstChannelRGB(KURGBTriple::tripleWithRed(firstRed, 0.1f, -0.2f));
            p.setSecondChannelRGB(KURGBTriple::tripleWithRed(1.2f, secondGreen, 0.8f));
        };
    };
    // Increments are kept within the bounds of the proxy class: 1.9 + 0.3 = 2.2 becomes 2.0, 1.9 -
    // 3 = -1.1 becomes 0, and red 0.45 + 0.1 = 0.55 becomes 0.5. A set is written as given, so
    // -0.7 stays although an increment would stop at -0.5. A reset brings back the class default,
    // which is 1 for saturation and for the second channel's green.
    const Case cases[] = {
        {"saturation 1.9 + 0.3 stops at the maximum",
         start(1.9f, 0, 1),
         [](TablePage& p) { p.incrementKnobAtIndex(1, 0.3f); },
         {2.0f, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"saturation 1.9 - 3 stops at the minimum",
         start(1.9f, 0, 1),
         [](TablePage& p) { p.incrementKnobAtIndex(1, -3.0f); },
         {0.0f, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"red 0.45 + 0.1 stops at 0.5 and keeps green and blue",
         start(1, 0.45f, 1),
         [](TablePage& p) { p.incrementKnobAtIndex(2, 0.1f); },
         {1, {0.5f, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"reset of the second channel's green keeps red and blue",
         start(1, 0, 1.7f),
         [](TablePage& p) { p.resetKnobWithIndex(3); },
         {1, {0, 0.1f, -0.2f}, {1.2f, 1.0f, 0.8f}}},
        {"reset of a one-key path takes the class default",
         start(0.3f, 0, 1),
         [](TablePage& p) { p.resetKnobWithIndex(1); },
         {1.0f, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"set writes the value unclamped",
         start(1, 0, 1),
         [](TablePage& p) { p.setKnobAtIndex(2, -0.7f); },
         {1, {-0.7f, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"index 5: the nameless first row hides the named one",
         start(1, 0, 1),
         [](TablePage& p) {
             // The three operations must agree on the lookup. The nameless row's key path is
             // saturation, yet nothing may change it.
             p.incrementKnobAtIndex(5, 0.5f);
             p.setKnobAtIndex(5, 0.2f);
             p.resetKnobWithIndex(5);
         },
         {1, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"the empty placeholder is found but changes nothing",
         start(1.5f, 0, 1),
         [](TablePage& p) {
             // Here the row is found, so it is the missing key path that makes the operations do
             // nothing.
             p.incrementKnobAtIndex(6, 0.5f);
             p.setKnobAtIndex(6, 0.2f);
             p.resetKnobWithIndex(6);
         },
         {1.5f, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
        {"an unknown index changes nothing",
         start(1.5f, 0, 1),
         [](TablePage& p) { p.setKnobAtIndex(99, 0.2f); },
         {1.5f, {0, 0.1f, -0.2f}, {1.2f, 1, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new proxy and page per case keep one case's values out of the next.
        auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
        c.start(*proxy);
        TablePage page;
        page.setCurrentGradeProxy(proxy);
        c.act(page);
        const Channels got = read(*proxy);
        EXPECT_FLOAT_EQ(got.saturation, c.expected.saturation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.first[i], c.expected.first[i], 1e-6) << i;
            EXPECT_NEAR(got.second[i], c.expected.second[i], 1e-6) << i;
        }
    }

    TablePage page;
    // Null although a named row with index 5 follows: the search ends at the first match.
    EXPECT_EQ(page.knobMappingForIndex(5), nullptr);
    ASSERT_NE(page.knobMappingForIndex(6), nullptr);
    EXPECT_EQ(page.knobMappingForIndex(6)->name(), QString());
    // The key path is split at its dot. A path of one key has no second key, which is nullopt and
    // not an empty string.
    EXPECT_EQ(page.knobMappingForIndex(2)->firstKey(), QStringLiteral("firstChannelRGB"));
    EXPECT_EQ(page.knobMappingForIndex(2)->secondKey(), QStringLiteral("red"));
    EXPECT_EQ(page.knobMappingForIndex(1)->secondKey(), std::nullopt);
    // Without a proxy nothing happens and values read 0.
    page.incrementKnobAtIndex(1, 0.3f);
    page.resetKnobWithIndex(2);
    EXPECT_EQ(page.valueAtKeyPath(QStringLiteral("saturation")), 0.0f);
}

namespace {

// Keeps its pages as typed members too, so a test can read their logs without a cast.
class TwoPageRoom : public KXHardwarePanelRoomController
{
public:
    TwoPageRoom()
    {
        first = std::make_shared<TablePage>();
        second = std::make_shared<TablePage>();
        setPages({first, second});
    }
    std::shared_ptr<Page> defaultPage() const override { return first; }
    std::shared_ptr<TablePage> first;
    std::shared_ptr<TablePage> second;
};

// A controller of no surface: events reach the page, then the room, through forward().
struct Handler
{
    // Handler is unrelated to the page and room classes, so forward() has to discover at run time
    // whether the object it holds also implements it.
    virtual ~Handler() = default;
    virtual bool poke(QStringList& log) = 0;
};

struct HandlingPage : TablePage, Handler
{
    bool handles = true;
    bool poke(QStringList& log) override
    {
        log << QStringLiteral("page");
        // False means not handled and lets the event go on to the room.
        return handles;
    }
};

struct HandlingRoom : KXHardwarePanelRoomController, Handler
{
    bool poke(QStringList& log) override
    {
        log << QStringLiteral("room");
        return true;
    }
};

class BareController : public KXHardwarePanelController
{
public:
    bool poke(QStringList& log) const
    {
        // The result tells whether the page or the room handled the event.
        return forward<Handler>([&](Handler& h) { return h.poke(log); });
    }
};

} // namespace

TEST(KXHardwarePanelRoom, PagesSwitchWithinLimitsAndFollowGradingChanges)
{
    TwoPageRoom room;
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    room.setCurrentGradeProxy(proxy);
    // Activating a page works before the room itself is active. The page receives the room's proxy
    // and is told to activate before it hears gradingChanged.
    room.activatePage(room.first);
    EXPECT_EQ(room.first->calls, (QStringList{"activate", "gradingChanged"}));
    EXPECT_EQ(room.first->currentGradeProxy(), proxy);
    // Pages do not wrap around: at either end the call answers false and the current page stays.
    EXPECT_FALSE(room.activatePreviousPage());
    EXPECT_EQ(room.currentPage(), room.first.get());
    EXPECT_TRUE(room.activateNextPage());
    EXPECT_EQ(room.first->calls.last(), QStringLiteral("deactivate"));
    EXPECT_EQ(room.second->calls, (QStringList{"activate", "gradingChanged"}));
    EXPECT_FALSE(room.activateNextPage());
    EXPECT_EQ(room.currentPage(), room.second.get());
    // Both pages are of this class; the first in page order is returned.
    EXPECT_EQ(room.pageOfClass<TablePage>(), room.first);

    // Active, the room passes every grading change to its page; inactive, none.
    room.activate();
    // Cleared after activate(), so that what the activation logged is not taken for the effect of
    // the notification.
    room.second->calls.clear();
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification);
    EXPECT_EQ(room.second->calls, QStringList{"gradingChanged"});
    room.deactivate();
    room.second->calls.clear();
    KPNotificationCenter::defaultCenter().post(kKXSlotValuesHaveChangedNotification);
    EXPECT_TRUE(room.second->calls.isEmpty());

    // A current page that is not one of the room's pages does not switch.
    auto stranger = std::make_shared<TablePage>();
    room.activatePage(stranger);
    EXPECT_FALSE(room.activateNextPage());
    EXPECT_FALSE(room.activatePreviousPage());
}

TEST(KXHardwarePanelController, ForwardsToPageThenRoomAndDropsWithoutRoom)
{
    BareController controller;
    QStringList log;
    // Without an active room an event is dropped and reported as not handled.
    EXPECT_FALSE(controller.poke(log));
    EXPECT_TRUE(log.isEmpty());

    auto room = std::make_shared<HandlingRoom>();
    auto page = std::make_shared<HandlingPage>();
    room->setPages({page});
    controller.addRoom(room);
    // Adding the same room twice keeps one entry.
    controller.addRoom(room);
    EXPECT_EQ(controller.rooms().size(), 1);
    // HandlingRoom names no default page, so activating it leaves the current page unset even
    // though it has one page.
    controller.activateRoom(room);
    EXPECT_TRUE(controller.poke(log));
    EXPECT_EQ(log, QStringList{"room"}); // no current page yet

    room->activatePage(page);
    log.clear();
    EXPECT_TRUE(controller.poke(log));
    EXPECT_EQ(log, QStringList{"page"});
    // A page that declines is still asked first, so both names appear in the log.
    page->handles = false;
    log.clear();
    EXPECT_TRUE(controller.poke(log));
    EXPECT_EQ(log, (QStringList{"page", "room"}));
}
