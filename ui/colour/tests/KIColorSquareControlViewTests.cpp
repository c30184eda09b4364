/*
 * Checks how a colour square view keeps a KUTuple in step with an inner square whose positions run
 * from -1 to 1, so that position = 2 * value - 1. Values travel inward through setCurrentValue or
 * a change made on the tuple, and outward through squareDidChangeValues, which writes into the
 * same tuple. The last test puts reset through its delegate, whose answer decides whether a new
 * centred tuple replaces the current one.
 */
#include "ui/colour/KIColorSquareControlView.h"

#include "platform/core/KPKeyValueObserving.h"
#include "utilities/values/KUTuple.h"

#include <gtest/gtest.h>

namespace {

class SquareResetDelegate : public KIColorSquareControlViewDelegate
{
public:
    explicit SquareResetDelegate(std::optional<bool> answer) : mAnswer(answer) {}
    std::optional<bool> shouldResetColorSqaure(KIColorSquareControlView*) override
    {
        ++asked;
        return mAnswer;
    }
    int asked = 0;

private:
    std::optional<bool> mAnswer;
};

struct SquareFixture
{
    // announcements is declared last, so view and announced exist before the observer is
    // registered and outlive it.
    SquareFixture()
        : announcements(kpObserve(&view, QStringLiteral("currentValue"), 0,
                                  [this](const QString&, KPObject*, const KPKeyValueChange&) { ++announced; }))
    {
    }
    KIColorSquareControlView view;
    int announced = 0;
    KPKeyValueObservation announcements;
};

} // namespace

TEST(KIColorSquareControlView, SettingATupleClampsNegativesAndMovesTheSquare)
{
    SquareFixture f;
    ASSERT_TRUE(f.view.hasLoadedLayout());
    ASSERT_TRUE(f.view.squareWidget());
    EXPECT_FLOAT_EQ(f.view.currentValue()->X(), 0.5f);

    auto tuple = KUTuple::tupleWithXY(-0.2f, 1.4f);
    f.view.setCurrentValue(tuple);
    // The caller's object is kept, not a copy, so the clamp shows in tuple itself. Only the low
    // side is limited: Y stays 1.4 and gives 2 * 1.4 - 1 = 1.8, beyond the square's edge.
    EXPECT_EQ(f.view.currentValue(), tuple);
    EXPECT_FLOAT_EQ(tuple->X(), 0);
    EXPECT_FLOAT_EQ(tuple->Y(), 1.4f);
    EXPECT_FLOAT_EQ(f.view.squareWidget()->positionX(), -1);
    EXPECT_FLOAT_EQ(f.view.squareWidget()->positionY(), 1.8f);
    EXPECT_EQ(f.announced, 1);

    // The same object again: nothing announced, the square stays.
    f.view.squareWidget()->setPositionX(0.3f);
    // Applying the tuple again would put X back to -1, so the 0.3 set by hand shows that the
    // square was not touched.
    f.view.setCurrentValue(tuple);
    EXPECT_EQ(f.announced, 1);
    EXPECT_FLOAT_EQ(f.view.squareWidget()->positionX(), 0.3f);

    // A change of X from outside moves the square.
    tuple->setX(0.25f);
    EXPECT_FLOAT_EQ(f.view.squareWidget()->positionX(), -0.5f);
}

TEST(KIColorSquareControlView, ADragWritesIntoTheSameTupleWithoutEcho)
{
    SquareFixture f;
    const auto tuple = f.view.currentValue();
    int xChanges = 0;
    const KPKeyValueObservation observeX = kpObserve(tuple.get(), QStringLiteral("X"), 0,
                                                     [&](const QString&, KPObject*, const KPKeyValueChange&) { ++xChanges; });
    YRSquare* square = f.view.squareWidget();
    square->setPositionX(0.5f);
    square->setPositionY(-0.5f);
    // Setting a position notifies nobody, so the call a drag would make is made here. It maps back
    // with (0.5 + 1) / 2 = 0.75 and (-0.5 + 1) / 2 = 0.25.
    f.view.squareDidChangeValues(square);
    EXPECT_EQ(f.view.currentValue(), tuple);
    EXPECT_FLOAT_EQ(tuple->X(), 0.75f);
    EXPECT_FLOAT_EQ(tuple->Y(), 0.25f);
    EXPECT_EQ(xChanges, 1);
    EXPECT_EQ(f.announced, 0);
    EXPECT_FALSE(f.view.dontUpdateKVO());
}

TEST(KIColorSquareControlView, ResetAsksTheDelegate)
{
    struct Case
    {
        const char* what;
        bool hasDelegate;
        // nullopt means the delegate gives no answer, which counts as consent; only an explicit
        // false blocks the reset.
        std::optional<bool> answer;
        bool resets;
    };
    const Case cases[] = {
        {"no delegate", false, std::nullopt, true},
        {"a delegate that does not answer", true, std::nullopt, true},
        {"a delegate that refuses", true, false, false},
        {"a delegate that allows", true, true, true},
    };
    for (const Case& c : cases) {
        SquareFixture f;
        SquareResetDelegate delegate(c.answer);
        if (c.hasDelegate)
            f.view.setDelegate(&delegate);
        const auto tuple = KUTuple::tupleWithXY(0.1f, 0.9f);
        f.view.setCurrentValue(tuple);
        f.view.reset();
        if (c.resets) {
            // A reset installs another tuple instead of overwriting this one.
            EXPECT_NE(f.view.currentValue(), tuple) << c.what;
            EXPECT_FLOAT_EQ(f.view.currentValue()->X(), 0.5f) << c.what;
            EXPECT_FLOAT_EQ(f.view.currentValue()->Y(), 0.5f) << c.what;
            EXPECT_FLOAT_EQ(f.view.squareWidget()->positionX(), 0) << c.what;
        } else {
            EXPECT_EQ(f.view.currentValue(), tuple) << c.what;
            EXPECT_FLOAT_EQ(tuple->X(), 0.1f) << c.what;
        }
        EXPECT_EQ(delegate.asked, c.hasDelegate ? 1 : 0) << c.what;
    }
}
