/*
 * Checks the small shell controls by painting them into images and reading single pixels, with
 * build counters where a cached path matters. Two helpers serve the tests: one renders a widget
 * onto a clear image without its window background, the other delivers a hover directly,
 * independent of the real pointer. Sample points are chosen so that only the part in question,
 * bezel, groove or corner, can have coloured them.
 */
#include "shared/shell/KXScrollView.h"
#include "shared/shell/KXScroller.h"
#include "shared/shell/KXTinyRecessedButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage renderOf(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void sendEnter(QWidget& widget, const QPointF& at)
{
    // The event wants the same point in widget, window and screen coordinates. sendEvent()
    // delivers it before returning, so a caller can check the hover state at once.
    QEnterEvent enter(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &enter);
}

// The bezel is the title frame grown by 2 on all sides: (10, 5, 40, 14) becomes (8, 3, 44, 18).
// Drawing again with an equal frame must reuse the path, while a width of 41 instead of 40 makes
// it stale.
TEST(KXTinyRecessedButtonCell, BezelHugsTheTitleAndIsBuiltOncePerFrame)
{
    KXTinyRecessedButtonCell cell;
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    cell.drawTitle(painter, QStringLiteral("Edit"), QRectF(10, 5, 40, 14), nullptr);
    EXPECT_EQ(cell.titleFrame(), QRectF(10, 5, 40, 14));
    EXPECT_EQ(cell.bezelPathBuilds(), 1);
    // (8, 3, 44, 18) shifted by half a point, with 4-point corners.
    EXPECT_EQ(cell.bezelPath().boundingRect(), QRectF(8.5, 3.5, 44, 18));
    QPainterPath expected;
    expected.addRoundedRect(QRectF(8, 3, 44, 18), 4, 4);
    EXPECT_EQ(cell.bezelPath(), expected.translated(0.5, 0.5));

    cell.drawTitle(painter, QStringLiteral("Edit"), QRectF(10, 5, 40, 14), nullptr);
    EXPECT_EQ(cell.bezelPathBuilds(), 1);
    cell.setTitleFrame(QRectF(10, 5, 41, 14));
    EXPECT_EQ(cell.bezelPathBuilds(), 2);
}

TEST(KXTinyRecessedButton, BezelOnlyWhileHoveredOrPressedAlsoAfterAResize)
{
    QWidget window;
    KXTinyRecessedButton button(&window);
    button.setText(QStringLiteral("Show"));
    button.setGeometry(0, 0, 60, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto bezelPixel = [&button] {
        const QImage image = renderOf(button);
        // The title rectangle is asked for at each sample, so the point moves along when the
        // button is resized.
        const QRectF title = button.titleRect();
        // Inside the bezel's top margin, above the text.
        return image.pixelColor(int(title.center().x()), int(title.top()) - 1);
    };
    // Showing the window under the pointer may have entered it already.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    ASSERT_FALSE(button.showBackground());
    EXPECT_EQ(bezelPixel().alpha(), 0);

    button.resize(90, 24);
    // The point (80, 20) lies outside the old 60 by 20 bounds and inside the new 90 by 24, so
    // hovering has to work with the size after the resize.
    sendEnter(button, QPointF(80, 20));
    EXPECT_TRUE(button.showBackground());
    EXPECT_EQ(bezelPixel().rgba(), QColor::fromRgbF(0.1f, 0.1f, 0.1f).rgba());

    button.setDown(true);
    EXPECT_EQ(bezelPixel(), QColor(0, 0, 0));
    button.setDown(false);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.showBackground());
    EXPECT_EQ(bezelPixel().alpha(), 0);
}

TEST(KXScroller, GrooveInItsColourOrTheProviders)
{
    KXScroller scroller(Qt::Vertical);
    scroller.resize(15, 200);
    scroller.setRange(0, 100);
    scroller.setPageStep(10);
    // At its maximum the knob sits at the lower end, which leaves the groove bare at the sample
    // point (7, 5) near the top.
    scroller.setValue(100);
    scroller.setBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(renderOf(scroller).pixelColor(7, 5), QColor(10, 20, 30));

    QObject provider;
    scroller.setBackgroundColorProvider(&provider); // no "backgroundColor": ignored
    EXPECT_EQ(scroller.slotColor(), QColor(10, 20, 30));
    provider.setProperty("backgroundColor", QColor(200, 0, 0));
    // The property was set after the provider was installed, and the next rendering already shows
    // it in place of the scroller's own colour.
    EXPECT_EQ(renderOf(scroller).pixelColor(7, 5), QColor(200, 0, 0));
}

TEST(KXScrollView, CornerFilledOnlyWithBothScrollBars)
{
    KXScrollView view;
    view.setBackgroundColor(QColor(0, 200, 0));
    auto* content = new QWidget;
    content->resize(100, 500);
    view.setWidget(content);
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.cornerRect().isEmpty());
    const QImage onlyVertical = renderOf(view);
    const QRect vertical(view.verticalScrollBar()->mapTo(&view, QPoint(0, 0)), view.verticalScrollBar()->size());
    // With the vertical bar alone there is no corner to fill: the bar itself reaches down to this
    // point, so the background colour must not show.
    EXPECT_NE(onlyVertical.pixelColor(vertical.center().x(), view.height() - 3), QColor(0, 200, 0));

    // Now wider than the 200 of the view as well, so both bars appear. The events are processed
    // first to let the scroll area lay itself out again.
    content->resize(500, 500);
    QApplication::processEvents();
    const QRect corner = view.cornerRect();
    ASSERT_FALSE(corner.isEmpty());
    EXPECT_EQ(renderOf(view).pixelColor(corner.center()), QColor(0, 200, 0));
}

} // namespace
