/*
 * Checks where a browser item's poster, badges, names and stack marks go, and what ends up drawn
 * there. The geometry tests start from posterRect and derive the other rectangles from its result,
 * so moving the poster shifts the numbers that follow from it. The geometry is y-up while images
 * are read y-down, so pixel checks flip a badge rectangle first. The drawing tests pass their
 * properties by reference and afterwards read the poster rectangle and stack-button flag that
 * drawItem left in them. The icon cell is tested on its own, through its frames, line colour and
 * copies.
 */
#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXStackIconCell.h"
#include "app/browser/KXVersionStacks.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace KXBrowserItemGeometry;

namespace {
// Has the same size as the canvases below, and its height is the 180 used for flipping. These have
// to change together, or the pixel checks would sample the wrong rows.
const QRectF kItemBounds(0, 0, 200, 180);

void kxExpectRect(const QRectF& actual, const QRectF& expected)
{
    // The tolerance absorbs rounding in scaled sizes, such as 400 * 118 / 1200 = 39.3333.
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3);
}

// The corner points of a path: its move and line targets and each curve's end.
QList<QPointF> kxPathCorners(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A curve takes three elements: the first control point, then two data elements holding
        // the second control point and the end, hence the read at i + 2. The data elements match
        // neither branch when the loop reaches them, so no control point is taken for a corner.
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement)
            points.append(QPointF(e.x, e.y));
        else if (e.type == QPainterPath::CurveToElement)
            points.append(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
    }
    return points;
}

// An item drawn into an image: a black poster of the size, so marks show against it.
QImage kxDrawnItem(KXBrowserItemPrototypeProperties& properties, const QSize& poster = QSize(1920, 1080))
{
    // Replaces whatever image the caller had set, so a copied set of properties gets a fresh
    // poster too.
    QPixmap image(poster);
    image.fill(Qt::black);
    properties.image = image;
    QImage canvas(200, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is blended onto it.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    KXBrowserItemPrototypeView delegate;
    KXStackIconCell cell;
    delegate.drawItem(painter, QSizeF(200, 180), properties, &cell);
    return canvas;
}

// The colour inside a y-up badge rectangle, 2 in from its left end at half height.
QColor kxBadgeColour(const QImage& canvas, const QRectF& badge)
{
    // The badge's icon starts 4 in from the left end, so a sample at 2 lands on the plain fill.
    const QRectF down = flipped(badge, 180);
    return canvas.pixelColor(int(down.x() + 2), int(down.center().y()));
}
} // namespace

TEST(KXBrowserItemGeometry, PosterAndTheRectanglesAroundIt)
{
    // Worked for 1920 x 1080: 174 / 1920 = 0.090625 is the smaller scale, so the width fills the
    // box and the height is 97.875. The box runs from y 49 to 167, so centring gives 108 - 48.9375
    // = 59.0625. The 400 x 1200 poster is limited by its height instead.
    struct Case
    {
        QSizeF poster;
        QRectF expected;
    };
    // Scale min(174 / w, 118 / h); centred 8 in from the content's sides, 44 above its bottom.
    const Case cases[] = {
        {{1920, 1080}, {13, 59.0625, 174, 97.875}},
        {{400, 1200}, {80.33333, 49, 39.33333, 118}},
        {{100, 50}, {13, 64.5, 174, 87}}, // smaller than the box: scaled up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poster.width());
        kxExpectRect(posterRect(kItemBounds, c.poster), c.expected);
    }
    const QRectF p = posterRect(kItemBounds, QSizeF(1920, 1080));
    // The icon ends 4 short of the poster's right edge: 13 + 174 - 4 - 25 = 158.
    kxExpectRect(stackIconRect(p), {158, 63.0625, 25, 16});
    kxExpectRect(selectionFrame(p), {9.5, 19.5625, 182, 141.875});
    kxExpectRect(labelRect(p), {13, 39.0625, 174, 16});
    kxExpectRect(stripRect(p), {13, 59.0625, 20, 97.875});
    const QPointF icon = stripIconOrigin(p, QSizeF(16, 16));
    EXPECT_NEAR(icon.x(), 15, 1e-3);
    EXPECT_NEAR(icon.y(), 59.0625 + 97.875 / 2 - 8, 1e-3);
    // The second argument is the width kept free for the duration. With 30 the name ends at 17 +
    // 138 = 155, where the duration starts, and the duration ends at 185, as the full-width name
    // does.
    kxExpectRect(nameRect(p, 0), {17, 38.0625, 168, 16});
    kxExpectRect(nameRect(p, 30), {17, 38.0625, 138, 16});
    kxExpectRect(durationRect(p, 30), {155, 38.0625, 30, 16});
    // A narrow poster shows that the icon follows the poster's right edge, not the item's:
    // 119.66667 - 4 - 25 = 90.66667.
    const QRectF tall = posterRect(kItemBounds, QSizeF(400, 1200));
    kxExpectRect(stackIconRect(tall), {90.66667, 53, 25, 16});
}

TEST(KXBrowserItemGeometry, AnItemWithoutAPosterDrawsAndKeepsTheUnknownPoster)
{
    KXBrowserItemPrototypeProperties properties;
    ASSERT_TRUE(properties.image.isNull());
    QImage canvas(200, 180, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    KXBrowserItemPrototypeView().drawItem(painter, QSizeF(200, 180), properties, nullptr);
    const QPixmap unknown = KXBrowserItemPrototypeView::itemImage(QStringLiteral("unknown_poster.jpg"));
    ASSERT_FALSE(unknown.isNull());
    // Equal cache keys mean that both pixmaps share the same contents, so the fallback was stored
    // in the properties and not just painted.
    EXPECT_EQ(properties.image.cacheKey(), unknown.cacheKey());
    kxExpectRect(properties.imageRect, posterRect(kItemBounds, unknown.deviceIndependentSize()));
    EXPECT_FALSE(properties.hasStackButton); // no cell
}

TEST(KXBrowserItemGeometry, NameTruncation)
{
    // Checked first because the measured widths depend on the font in use.
    ASSERT_TRUE(KPFonts::isInstalled(QStringLiteral("Lucida Grande")));
    const QFontMetricsF metrics(KXBrowserItemPrototypeView::textFont());
    // With no duration the name gets the full 168.
    const qreal m = nameRect(posterRect(kItemBounds, QSizeF(1920, 1080)), 0).width();
    EXPECT_EQ(truncatedName(QStringLiteral("Clip A"), metrics, m), QStringLiteral("Clip A"));

    const QString longName = QStringLiteral("A_very_long_clip_name_from_the_second_camera_card");
    const QString shortened = truncatedName(longName, metrics, m);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("…")));
    EXPECT_LE(metrics.horizontalAdvance(shortened), m);
    // chopped(1) takes off the ellipsis; what remains has to be an unchanged start of the name.
    EXPECT_TRUE(longName.startsWith(shortened.chopped(1)));
    // One more character would not fit: each step drops exactly one.
    EXPECT_GT(metrics.horizontalAdvance(longName.left(shortened.size()) + QStringLiteral("…")), m);

    // "AB C…" is too wide, "AB …" fits: the space before the "…" goes too.
    const qreal tight = metrics.horizontalAdvance(QStringLiteral("AB …"));
    EXPECT_EQ(truncatedName(QStringLiteral("AB CDEFGH"), metrics, tight), QStringLiteral("AB…"));
    EXPECT_EQ(truncatedName(QStringLiteral("AB"), metrics, 1), QStringLiteral("AB")); // never below 2 characters
}

TEST(KXBrowserItemGeometry, ResourceBadgesAndRating)
{
    const QRectF p = posterRect(kItemBounds, QSizeF(1920, 1080));
    const QFontMetricsF metrics(KXBrowserItemPrototypeView::badgeFont());
    const QSizeF three(metrics.horizontalAdvance(QStringLiteral("3")), metrics.height());
    const QSizeF icon(14, 14);
    const Badge right = resourceBadge(p, KXResourceBadgePositionRight, three, icon);
    // The icon takes its own 14 plus 4, and the text its width plus 6. The same sum gives 28 + 4 +
    // 0 + 6 = 38 for the wide icon below, while 1 + 4 + 0 + 6 = 11 is raised to 18.
    const qreal width = std::max(three.width() + 6 + 18, 18.0);
    // In y-up terms the badge's upper edge lies 25 - 18 = 7 below the poster's.
    kxExpectRect(right.rect, {p.right() - 5 - width, p.y() + p.height() - 25, width, 18});
    kxExpectRect(right.iconRect, {right.rect.x() + 4, right.rect.y() + 2, 14, 14});
    // The text is centred in what is left of the badge beyond the icon's 18.
    EXPECT_NEAR(right.textOrigin.x(), right.rect.x() + 18 + (width - 18 - three.width()) / 2, 1e-3);
    EXPECT_NEAR(resourceBadge(p, KXResourceBadgePositionLeft, three, icon).rect.x(), p.x() + 5, 1e-3);
    EXPECT_NEAR(resourceBadge(p, KXResourceBadgePositionCenter, three, icon).rect.center().x(), p.center().x(), 1e-3);
    // A wide icon widens the badge; a narrow text never makes it narrower than 18.
    EXPECT_NEAR(resourceBadge(p, 0, QSizeF(0, 10), QSizeF(28, 14)).rect.width(), 38, 1e-3);
    EXPECT_NEAR(resourceBadge(p, 0, QSizeF(0, 10), QSizeF(1, 14)).rect.width(), 18, 1e-3);

    const QList<QPointF> stars = ratingOrigins(p, 3);
    ASSERT_EQ(stars.size(), 3);
    EXPECT_EQ(stars[0], QPointF(p.x() + 5, p.y() + 9));
    EXPECT_EQ(stars[2].x() - stars[1].x(), 15);
    // A rating of 0 still yields one origin, the same as the first star's.
    EXPECT_EQ(ratingOrigins(p, 0), QList<QPointF>{QPointF(p.x() + 5, p.y() + 9)});
}

TEST(KXBrowserItemGeometry, DrawnBadgesAndMarksFollowTheStackStyle)
{
    // The setting is shared by the whole process, so the test fixes it instead of relying on a
    // stored value.
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("showRatingInsteadOfFlagged"));
    KXBrowserItemPrototypeProperties single;
    single.numberOfResources = 3;
    single.numberOfPlayableResources = 2;
    single.isVideoVersion = true;
    single.duration = 48;
    single.fps = 24;
    const QImage drawn = kxDrawnItem(single);
    // Read only after the draw, which fills it in.
    const QRectF p = single.imageRect;
    const QFontMetricsF metrics(KXBrowserItemPrototypeView::badgeFont());
    auto badgeAt = [&](int position, const QString& text) {
        return resourceBadge(p, position, QSizeF(metrics.horizontalAdvance(text), metrics.height()), QSizeF(14, 14)).rect;
    };
    const QColor grey = kxBadgeColour(drawn, badgeAt(KXResourceBadgePositionRight, QStringLiteral("3")));
    const QColor green = kxBadgeColour(drawn, badgeAt(KXResourceBadgePositionLeft, QStringLiteral("2")));
    // Nothing is expected here, so the spot is worked out from the size a "0" badge would have.
    const QColor centre = kxBadgeColour(drawn, badgeAt(KXResourceBadgePositionCenter, QStringLiteral("0")));
    // 0.02 is about 5 of the 255 levels of a colour channel, enough for rounding when the badge is
    // blended.
    EXPECT_NEAR(grey.redF(), 0.5, 0.02);
    EXPECT_NEAR(grey.greenF(), 0.5, 0.02);
    EXPECT_NEAR(green.greenF(), 0.476, 0.02);
    EXPECT_NEAR(green.redF(), 0.159, 0.02);
    EXPECT_EQ(centre, QColor(Qt::black)); // no red badge

    // Middle and last items of an unfolded stack: no badges.
    for (int style : {KXStackStyleMiddle, KXStackStyleLast}) {
        // The copy is drawn with a poster of the same size, so the badge positions worked out from
        // the first drawing still apply.
        KXBrowserItemPrototypeProperties member = single;
        member.stackStyle = style;
        const QImage plain = kxDrawnItem(member);
        EXPECT_EQ(kxBadgeColour(plain, badgeAt(KXResourceBadgePositionRight, QStringLiteral("3"))), QColor(Qt::black));
        EXPECT_FALSE(member.hasStackButton);
    }
    KXBrowserItemPrototypeProperties folded = single;
    folded.stackStyle = KXStackStyleFolded;
    kxDrawnItem(folded);
    EXPECT_TRUE(folded.hasStackButton);
}

TEST(KXBrowserItemGeometry, StackBands)
{
    // First: rounded left end; middle: plain; last: rounded right end (y-up numbers).
    EXPECT_EQ(kxPathCorners(stackBandFillPath(kItemBounds, KXStackStyleFirst)),
              (QList<QPointF>{{5, 90}, {5, 170}, {10, 175}, {200, 175}, {200, 5}, {10, 5}, {5, 10}, {5, 90}}));
    // The middle band spans the full 0 to 200. The first band also reaches 200 and the last starts
    // at 0, so neighbouring items join without a gap.
    EXPECT_EQ(kxPathCorners(stackBandFillPath(kItemBounds, KXStackStyleMiddle)),
              (QList<QPointF>{{0, 5}, {200, 5}, {200, 175}, {0, 175}, {0, 5}}));
    EXPECT_EQ(kxPathCorners(stackBandFillPath(kItemBounds, KXStackStyleLast)),
              (QList<QPointF>{{0, 175}, {190, 175}, {195, 170}, {195, 10}, {190, 5}, {0, 5}, {0, 175}}));
    // The outlines run along the top and bottom edges, half a point in.
    EXPECT_EQ(kxPathCorners(stackBandOutlinePath(kItemBounds, KXStackStyleMiddle)),
              (QList<QPointF>{{-0.5, 174.5}, {199.5, 174.5}, {-0.5, 4.5}, {199.5, 4.5}}));
    // Items outside an unfolded stack get empty paths, not a band of zero size at some position.
    for (int style : {KXStackStyleSingle, KXStackStyleFolded}) {
        EXPECT_TRUE(stackBandFillPath(kItemBounds, style).isEmpty());
        EXPECT_TRUE(stackBandOutlinePath(kItemBounds, style).isEmpty());
    }
}

TEST(KXStackIconCell, FramesTextAndHighlight)
{
    const QRectF cellFrame(158, 63, 25, 16);
    const QRectF front = KXStackIconCell::frontFrame(cellFrame);
    // The front frame is the cell less 5 each way, 25 x 16 becoming 20 x 11, and the back frame is
    // the same size moved by 3 in x and y.
    kxExpectRect(front, {158, 68, 20, 11});
    kxExpectRect(KXStackIconCell::backFrame(cellFrame), {161, 71, 20, 11});
    const QFontMetricsF metrics(KXStackIconCell::textFont());
    const QSizeF twelve(metrics.horizontalAdvance(QStringLiteral("12")), metrics.height());
    const QRectF text = KXStackIconCell::textRect(cellFrame, twelve);
    EXPECT_NEAR(text.center().x(), front.center().x(), 1e-3);
    EXPECT_NEAR(text.y(), front.y() - 1, 1e-3);

    KXStackIconCell cell;
    cell.setStackItemCount(12);
    EXPECT_NEAR(cell.lineColor().alphaF(), 0.7, 1e-3);
    cell.mouseEntered();
    EXPECT_FLOAT_EQ(cell.lineColor().alphaF(), 1.0f);
    // Copied while the cell holds 12 items and is highlighted, so this shows that a copy takes
    // over neither. After mouseExited the second check would prove nothing.
    EXPECT_EQ(cell.copy().stackItemCount(), 0u);
    EXPECT_FALSE(cell.copy().isHighlighted());
    cell.mouseExited();
    EXPECT_NEAR(cell.lineColor().alphaF(), 0.7, 1e-3);
    // The point lies far outside the frame, and the cell still reports a hit value of 5.
    EXPECT_EQ(cell.hitTestForPoint(QPointF(-100, -100), cellFrame), 5);
}
