/*
 * Checks two widgets with no user present: a progress wheel, through its stored value, computed
 * geometry and rendered pixels, and a drag target, through drag events built by hand and sent
 * straight to it. In the spinning test, time moves only when the test advances its KPTestClock, so
 * timer steps are counted instead of waited for. Delegate answers the drag view with whatever a
 * test last stored in its fields. Checks within a test build on the state left by earlier ones, so
 * statements cannot be reordered freely.
 */
#include "platform/core/tests/main/KPTestClock.h"
#include "utilities/views/KUDragTargetView.h"
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QImage>
#include <QApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Renders the view into a fully transparent image; one pixel with non-zero alpha is enough to
// count as drawing.
bool drawsAnything(KUWhiteIntermProgIndicatorView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, part of the default flags. With
    // it the palette background would fill the image and a hidden wheel would still look drawn.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)))
                return true;
    return false;
}

class Delegate : public KUDragTargetViewDelegate
{
public:
    // No value means the delegate gives no answer, which differs from an empty list: the empty
    // list leaves the view registered for nothing.
    std::optional<QStringList> types;
    std::optional<Qt::DropActions> validation;
    // Counts the drops that got past validation; the table loop resets it for each case.
    int accepted = 0;
    std::optional<QStringList> acceptedDragTypesForDragTargetView(KUDragTargetView*) override { return types; }
    std::optional<Qt::DropActions> dragTargetViewValidateDrop(KUDragTargetView*, const QDropEvent&) override
    {
        return validation;
    }
    std::optional<bool> dragTargetViewAcceptDrop(KUDragTargetView*, const QDropEvent&) override
    {
        ++accepted;
        return true;
    }
};

} // namespace

TEST(KUWhiteIntermProgIndicatorView, ValueClampsAndStepsAround)
{
    KUWhiteIntermProgIndicatorView view;
    // 0.5 comes twice so that setting an unchanged value is covered too.
    const std::pair<double, double> clamps[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.5, 0.5}, {0.5, 0.5}};
    for (const auto& [given, stored] : clamps) {
        view.setDoubleValue(given);
        EXPECT_EQ(view.doubleValue(), stored) << given;
    }
    view.setDoubleValue(0.0);
    // Eleven steps stay below 1. The twelfth has to come back to 0 and not rest at 1, although
    // setDoubleValue() accepts 1 as a value.
    for (int i = 0; i < 11; ++i)
        view.animate();
    EXPECT_NEAR(view.doubleValue(), 11.0 / 12.0, 1e-9);
    view.animate();
    EXPECT_NEAR(view.doubleValue(), 0.0, 1e-9);
}

TEST(KUWhiteIntermProgIndicatorView, WheelGeometry)
{
    struct Case
    {
        QRectF rect;
        float size, lineWidth, outer, inner;
        QPointF centre;
    };
    // The size is the shorter side, and the centre is half of that size, so the 100 by 20 wheel
    // sits at the left at (10, 10). The line width is 0.08 of the size in both rows, but the small
    // wheel has relatively longer radii: 9.6 of 20 against 24.32 of 64.
    const Case cases[] = {
        {{0, 0, 100, 20}, 20, 1.6f, 9.6f, 5.4f, {10, 10}},
        {{0, 0, 64, 64}, 64, 5.12f, 24.32f, 14.72f, {32, 32}},
    };
    for (const Case& c : cases) {
        const KUWhiteIntermProgIndicatorView::Wheel wheel = KUWhiteIntermProgIndicatorView::wheel(c.rect, 0, false);
        EXPECT_FLOAT_EQ(wheel.size, c.size);
        EXPECT_FLOAT_EQ(wheel.lineWidth, c.lineWidth);
        EXPECT_FLOAT_EQ(wheel.outerRadius, c.outer);
        EXPECT_FLOAT_EQ(wheel.innerRadius, c.inner);
        EXPECT_EQ(wheel.centre, c.centre);
        // An assertion that ends the test, because the loop below indexes the spokes.
        ASSERT_EQ(wheel.spokes.size(), 12);
        // Brightness does not fall evenly: spoke 1 drops to half, spoke 2 rises to about 0.707,
        // and spokes 3 and 4 are at 0.8.
        const double whites[] = {1.0, 0.5, std::sqrt(2.0) * 0.5, 0.8, 0.8};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(wheel.spokes[i].white, whites[i], 1e-9);
    }
    // The brightest spoke points up when stopped whatever the position, and steps clockwise
    // (on screen, y down) while spinning; spoke 1 follows counter-clockwise.
    struct Direction
    {
        double position;
        bool spinning;
        QPointF outerEnd;
    };
    // With centre 32 and outer radius 24.32, the top end is at (32, 7.68). A position of 3/12 is a
    // quarter turn and moves it to (56.32, 32).
    const Direction directions[] = {
        {0.5, false, {32, 32 - 24.32}},
        {0.0, true, {32, 32 - 24.32}},
        {3.0 / 12, true, {32 + 24.32, 32}},
        {6.0 / 12, true, {32, 32 + 24.32}},
    };
    for (const Direction& d : directions) {
        const auto wheel = KUWhiteIntermProgIndicatorView::wheel(QRectF(0, 0, 64, 64), d.position, d.spinning);
        EXPECT_NEAR(wheel.spokes[0].line.p2().x(), d.outerEnd.x(), 1e-3) << d.position;
        EXPECT_NEAR(wheel.spokes[0].line.p2().y(), d.outerEnd.y(), 1e-3) << d.position;
    }
    const auto up = KUWhiteIntermProgIndicatorView::wheel(QRectF(0, 0, 64, 64), 0, false);
    EXPECT_LT(up.spokes[1].line.p2().x(), 32); // counter-clockwise of the top: left of it
    const auto unflipped = KUWhiteIntermProgIndicatorView::wheel(QRectF(0, 0, 64, 64), 0, false, false);
    EXPECT_NEAR(unflipped.spokes[0].line.p2().y(), 32 + 24.32, 1e-3); // y up: the top is larger y
}

TEST(KUWhiteIntermProgIndicatorView, SpinningRunsOneTimerOnTheClock)
{
    // Declared before the view so that it is destroyed after it, since the view's timer runs on
    // this clock.
    KPTestClock clock;
    KUWhiteIntermProgIndicatorView view;
    view.resize(32, 32);
    EXPECT_TRUE(drawsAnything(view));
    view.setDisplayedWhenStopped(false);
    EXPECT_FALSE(drawsAnything(view));

    view.setSpinning(true);
    // The repeated start must not add a second timer, which would turn the wheel at twice the
    // speed.
    view.setSpinning(true);
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_TRUE(drawsAnything(view));
    // The extra millisecond takes the clock just past the third step, so rounding cannot lose it.
    clock.advance(3.0 / 12 + 0.001);
    EXPECT_NEAR(view.doubleValue(), 3.0 / 12, 1e-9);
    view.setSpinning(false);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_FALSE(view.hasAnimationTimer());
    clock.advance(1);
    EXPECT_NEAR(view.doubleValue(), 3.0 / 12, 1e-9); // the last position stays

    // The expected states alternate, so each row has to change what the row before left behind. A
    // valid date still counts as false, while the text "YES" counts as true.
    const std::pair<QVariant, bool> values[] = {
        {QVariant(1), true},
        {QVariant::fromValue(QDateTime::currentDateTimeUtc()), false},
        {QVariant(true), true},
        {QVariant(0.0), false},
        {QVariant(QStringLiteral("YES")), true},
        {QVariant(), false},
    };
    for (const auto& [value, spinning] : values) {
        view.setObjectValue(value);
        EXPECT_EQ(view.isSpinning(), spinning) << value.typeName();
    }
    // The last row has already stopped the wheel, so this covers stopping it twice.
    view.setSpinning(false);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(KUDragTargetView, DelegateDecidesTypesAndDrops)
{
    KUDragTargetView view;
    view.resize(100, 100);
    Delegate delegate;
    delegate.types = QStringList{};
    view.setDragDelegate(&delegate);
    EXPECT_TRUE(view.registeredDragTypes().isEmpty());
    EXPECT_FALSE(view.acceptDrops());

    Delegate typed;
    typed.types = QStringList{QStringLiteral("text/uri-list")};
    view.setDragDelegate(&typed);
    EXPECT_TRUE(view.acceptDrops());
    // A delegate that does not name types leaves the registration.
    Delegate silent;
    view.setDragDelegate(&silent);
    EXPECT_EQ(view.registeredDragTypes(), QStringList{QStringLiteral("text/uri-list")});

    QMimeData data;
    // Setting URLs makes the data offer text/uri-list, the type still registered from the earlier
    // delegate.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/A001.mov"))});
    struct Case
    {
        std::optional<Qt::DropActions> validation;
        bool dropped;
    };
    const Case cases[] = {{std::nullopt, false}, {Qt::IgnoreAction, false}, {Qt::CopyAction, true}};
    for (const Case& c : cases) {
        silent.validation = c.validation;
        silent.accepted = 0;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        // The drag state begins on entry even when the delegate refuses or gives no answer; only
        // the proposed action differs.
        EXPECT_TRUE(view.isInDragging());
        EXPECT_EQ(enter.dropAction(), c.dropped ? Qt::CopyAction : Qt::IgnoreAction);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(silent.accepted, c.dropped ? 1 : 0);
        EXPECT_FALSE(view.isInDragging());
    }
    // Leaving pops an override cursor when there is one, and ends the drag state.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QGuiApplication::setOverrideCursor(Qt::DragCopyCursor);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_FALSE(view.isInDragging());
    // This second leave finds neither a drag nor an override cursor to end.
    QApplication::sendEvent(&view, &leave);
    // Another type never reaches the view.
    QMimeData other;
    other.setText(QStringLiteral("A001"));
    QDragEnterEvent foreign(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &foreign);
    EXPECT_FALSE(view.isInDragging());
}
