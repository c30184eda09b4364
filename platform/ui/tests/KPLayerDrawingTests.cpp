/*
 * Checks how layers ask for repaints, draw into a QPainter and pass on layout requests, and how
 * text is cut into lines. Repaint requests climb from a layer to the handler on the root, while
 * rendering goes down from the root to the sublayers. Most drawing tests render into a QImage and
 * then look at draw counts or single pixels.
 */
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayer.h"
#include "platform/ui/KPTextLayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Draws one colour over its whole area and counts its draws.
class FilledLayer : public KPLayer
{
public:
    explicit FilledLayer(QColor colour) : mColour(colour) {}
    void draw(QPainter& painter, const QRectF& area) const override
    {
        ++draws;
        painter.fillRect(area, mColour);
    }
    // Mutable because draw is const.
    mutable int draws = 0;

private:
    QColor mColour;
};

} // namespace

TEST(KPLayerDrawing, RepaintRequestsNameTheLayersFrame)
{
    auto root = KPLayer::layer();
    auto strip = KPLayer::layer();
    auto bar = KPLayer::layer();
    strip->setFrame(QRectF(10, 5, 100, 20));
    bar->setFrame(QRectF(20, 2, 10, 10));
    root->addSublayer(strip);
    strip->addSublayer(bar);
    QList<QRectF> asked;
    // The handler sits on the root, so rectangles arrive in the root's coordinates, with each
    // superlayer's origin added on the way up.
    root->setDisplayRectHandler([&asked](const QRectF& rect) { asked.append(rect); });

    bar->setNeedsDisplay();
    // The strip's origin (10, 5) plus the bar's (20, 2) gives (30, 7).
    EXPECT_EQ(asked, QList<QRectF>{QRectF(30, 7, 10, 10)});
    asked.clear();
    bar->setFrame(QRectF(50, 2, 10, 10)); // where it was and where it is
    // Both places are needed: without the old rectangle the bar's former image would stay on
    // screen. The new x is 10 + 50 = 60.
    EXPECT_EQ(asked, (QList<QRectF>{QRectF(30, 7, 10, 10), QRectF(60, 7, 10, 10)}));
    asked.clear();
    root->setNeedsDisplay();
    // An empty rectangle from the root stands for the whole tree.
    EXPECT_EQ(asked, QList<QRectF>{QRectF()});

    // While an animation runs the whole tree is repainted.
    KPTestClock clock;
    asked.clear();
    auto fade = KPAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    bar->addAnimation(fade, QStringLiteral("fade"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), QRectF());
}

TEST(KPLayerDrawing, DirtyRectanglePassesOverLayersOutsideIt)
{
    auto root = KPLayer::layer();
    root->setFrame(QRectF(0, 0, 100, 20));
    QList<std::shared_ptr<FilledLayer>> bars;
    QList<KPLayer::Ref> layers;
    for (int i = 0; i < 5; ++i) {
        auto bar = std::make_shared<FilledLayer>(QColor(Qt::red));
        // The bars cover x 0-18, 20-38, 40-58, 60-78 and 80-98, with gaps of two between them.
        bar->setFrame(QRectF(i * 20, 0, 18, 20));
        bars.append(bar);
        layers.append(bar);
    }
    root->setSublayers(layers);
    EXPECT_EQ(root->sublayers().size(), 5);
    EXPECT_EQ(bars[3]->superlayer(), root.get());

    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The dirty strip runs from x 41 to 46, which lies wholly within the third bar.
    root->render(painter, QRectF(41, 0, 5, 20));
    EXPECT_EQ(bars[2]->draws, 1);
    EXPECT_EQ(bars[0]->draws + bars[1]->draws + bars[3]->draws + bars[4]->draws, 0);
    // Without a rectangle the whole tree is drawn, so the bars skipped before get their turn.
    root->render(painter);
    for (const auto& bar : bars)
        EXPECT_GE(bar->draws, 1);

    // setSublayers replaces the list; a layer left out of it loses its superlayer.
    root->setSublayers({bars[4]});
    EXPECT_EQ(bars[0]->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers(), QList<KPLayer::Ref>{bars[4]});
}

TEST(KPLayerDrawing, MasksToRoundedBoundsAndDrawsTheBorderOver)
{
    auto root = KPLayer::layer();
    root->setFrame(QRectF(0, 0, 40, 40));
    auto box = std::make_shared<FilledLayer>(QColor(Qt::red));
    box->setFrame(QRectF(5, 5, 30, 30));
    box->setCornerRadius(8);
    box->setMasksToBounds(true);
    box->setBorderColor(Qt::blue);
    box->setBorderWidth(2);
    auto spill = std::make_shared<FilledLayer>(QColor(Qt::green));
    // In the root's coordinates this covers x -5 to 55 and y 15 to 25, past both sides of the box,
    // which spans 5 to 35.
    spill->setFrame(QRectF(-10, 10, 60, 10)); // wider than the box
    box->addSublayer(spill);
    root->addSublayer(box);
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    root->render(painter);
    // Painting has to end before the pixels are read back.
    painter.end();
    // Row 10 is above the green strip and below the top border, so the box's own drawing shows.
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(2, 20).alpha(), 0); // the sublayer is cut at the box
    // The corner's arc is centred on (13, 13) with radius 8. This pixel's centre is 6.5 away on
    // both axes, about 9.2 in all, so it falls outside the arc.
    EXPECT_EQ(image.pixelColor(6, 6).alpha(), 0);  // inside the rounded corner
    EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::blue));
    // Column 5 is in the two-pixel border and row 15 is the strip's first, so blue here means the
    // border is painted after the sublayers.
    EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::blue)); // over the sublayer's edge too
}

TEST(KPLayerDrawing, NeedsLayoutReachesTheSuperlayer)
{
    auto root = KPLayer::layer();
    auto child = KPLayer::layer();
    auto orphan = KPLayer::layer();
    root->addSublayer(child);
    EXPECT_FALSE(root->sublayerNeedsLayout());
    child->setNeedsLayout();
    EXPECT_TRUE(child->needsLayout());
    EXPECT_TRUE(root->sublayerNeedsLayout());
    // The flag is cleared first, so that the next check can only pass through the orphan's
    // arrival.
    root->clearSublayerNeedsLayout();
    orphan->setNeedsLayout(); // marked before it joins
    // Joining has to pass the pending mark up, since the orphan had no superlayer to tell when it
    // was marked.
    root->addSublayer(orphan);
    EXPECT_TRUE(root->sublayerNeedsLayout());
}

TEST(KPTextLayer, LinesAreCutAtTheEnd)
{
    const QFont font = KPFonts::fontNamed(QStringLiteral("Miso"), 12).value();
    const QString text = QStringLiteral("Sunrise over the harbour, second unit");
    // Heights are given in multiples of the font's line height, so that the expected line counts
    // don't depend on its metrics.
    const double lineHeight = QFontMetricsF(font).height();
    struct Case
    {
        double width, height;
        bool wrapped, truncates;
        qsizetype lines;
        bool ellipsis;
    };
    // At 2.5 line heights only two whole lines fit, so the wrapped text at width 120 loses its
    // rest and the second line ends in an ellipsis. At width 1000 the same height needs one line
    // and no cut. Unwrapped text gives one line; at width 80 it gets an ellipsis only if
    // truncation is on.
    for (const Case& c :
         {Case{1000, 20, false, true, 1, false}, Case{80, 20, false, true, 1, true}, Case{80, 20, false, false, 1, false},
          Case{120, lineHeight * 2.5, true, true, 2, true}, Case{1000, lineHeight * 2.5, true, true, 1, false}}) {
        const QStringList lines = KPTextLayer::linesForText(text, font, c.width, c.height, c.wrapped, c.truncates);
        // Fatal on a mismatch, because last() below needs a non-empty list.
        ASSERT_EQ(lines.size(), c.lines) << c.width;
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.ellipsis) << c.width;
        // An untruncated line may run past the width, so the limit is checked for the truncating
        // cases alone.
        for (const QString& line : lines)
            if (c.truncates)
                EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), c.width) << line.toStdString();
    }
    EXPECT_TRUE(KPTextLayer::linesForText(QString(), font, 100, 20, true, true).isEmpty());
}
