/*
 * Checks the measuring, outlining and drawing of attributed strings. Sizes are compared with the
 * metrics of the 12-point system font, which text without attributes is expected to use. Drawing
 * is checked by painting into a transparent image and looking for pixels of a known colour or with
 * any alpha. Most comparisons allow half a pixel or a pixel for rounding.
 */
#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPTextDrawing.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {
// A new QImage has undefined pixels, so it has to be filled before drawn pixels can be told from
// empty ones.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The leftmost column and the top row holding a visible pixel, or -1.
QPoint firstInk(const QImage& image)
{
    // The two values may come from different pixels. Rows are read downwards, so the first hit
    // settles the top, while a later row can still move the left edge further out.
    int top = -1, left = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (top < 0)
                    top = y;
                if (left < 0 || x < left)
                    left = x;
            }
    return {left, top};
}
} // namespace

TEST(KPTextDrawing, MeasuresAsTheFontMetricsAndWrapsAtTheWidth)
{
    const QFont font = KPFonts::systemFont(12);
    const QFontMetricsF metrics(font);
    const QString words = QStringLiteral("Shoot Day1 Clips");
    const QSizeF size = KPTextDrawing::size(KPAttributedString(words));
    EXPECT_NEAR(size.width(), metrics.horizontalAdvance(words), 0.5);
    EXPECT_NEAR(size.height(), metrics.ascent() + metrics.descent(), 0.5);

    // The width has room for the first two words and one pixel more but not for the last word, so
    // the text breaks once.
    const QSizeF wrapped =
        KPTextDrawing::size(KPAttributedString(words), metrics.horizontalAdvance(QStringLiteral("Shoot Day1 ")) + 1);
    EXPECT_NEAR(wrapped.height(), 2 * size.height(), 0.5);
    EXPECT_LT(wrapped.width(), size.width());

    // Clipping never wraps; two paragraphs are two lines.
    KPAttributedString clipped(words);
    KPTextAttributes clip;
    clip.paragraphStyle = KPParagraphStyle{KPParagraphStyle::Alignment::Natural, KPParagraphStyle::LineBreakMode::Clipping};
    clipped.addAttributes(clip);
    EXPECT_NEAR(KPTextDrawing::size(clipped, 40).height(), size.height(), 0.5);
    EXPECT_NEAR(KPTextDrawing::size(KPAttributedString(QStringLiteral("a\nb"))).height(), 2 * size.height(), 0.5);

    // A bigger font in one run makes the line taller.
    KPAttributedString mixed = KPAttributedString::withFont(QStringLiteral("ab"), QStringLiteral("Helvetica"), 24);
    // The font is twice as large, but its ascent and descent need not be in the proportions of the
    // system font, so the factor is 1.8 and not 2.
    EXPECT_GT(KPTextDrawing::size(mixed).height(), 1.8 * size.height());
    EXPECT_TRUE(KPTextDrawing::size(KPAttributedString()).isEmpty());
}

TEST(KPTextDrawing, AttachmentsTakeTheirWidthAndMoveByTheBaselineOffset)
{
    const QFontMetricsF metrics(KPFonts::systemFont(12));
    KPAttributedString text = KPAttributedString::withAttachment(QVariant::fromValue(solid(10, 10, Qt::red)));
    text.append(KPAttributedString(QStringLiteral("x")));
    // The attachment counts with its full width of 10, followed by the advance of the letter.
    EXPECT_NEAR(KPTextDrawing::size(text).width(), 10 + metrics.horizontalAdvance(u'x'), 0.5);

    // Finds the top row of the icon by looking for pure red in the 10 columns that it covers, or
    // gives -1 if there is none.
    auto drawnTop = [](const KPAttributedString& line) {
        QImage image = canvas(60, 40);
        QPainter painter(&image);
        KPTextDrawing::draw(painter, line, QPointF(0, 0));
        painter.end();
        // Only the icon is red.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 10; ++x)
                if (image.pixel(x, y) == qRgba(255, 0, 0, 255))
                    return y;
        return -1;
    };
    // The icon stands on the baseline.
    const int top = drawnTop(text);
    // The icon is 10 high with its lower edge on the baseline, so its top is 10 above it. The row
    // is a whole number and the ascent may not be, hence the tolerance.
    EXPECT_NEAR(top, metrics.ascent() - 10, 1);
    KPTextAttributes down;
    down.baselineOffset = -3;
    // The attachment takes up one character, so the range of length 1 at 0 is the icon without the
    // letter.
    text.addAttributes(0, 1, down);
    // A negative offset lowers the icon, and rows count downwards, so -3 puts its top three rows
    // further down.
    EXPECT_EQ(drawnTop(text), top + 3);
}

TEST(KPTextDrawing, OutlinesFollowTheLayout)
{
    const QFont font = KPFonts::systemFont(12);
    const QString longText = QStringLiteral("A001 Shoot Day1 Clips, the whole card as it came off the camera");
    const QPainterPath path = KPTextDrawing::outline(longText, font);
    EXPECT_NEAR(path.boundingRect().width(), QFontMetricsF(font).boundingRect(longText).width(), 1.0);
    EXPECT_TRUE(KPTextDrawing::outline(QString(), font).isEmpty());

    // The same text right-aligned in a wider box moves by the slack.
    KPAttributedString right(longText);
    KPTextAttributes alignment;
    alignment.paragraphStyle = KPParagraphStyle{KPParagraphStyle::Alignment::Right};
    right.addAttributes(alignment);
    // Measured without a width limit, so the 100 added below is exactly the free space that right
    // alignment puts in front of the text.
    const qreal natural = KPTextDrawing::size(right).width();
    const QRectF moved = KPTextDrawing::outline(right, natural + 100).boundingRect();
    EXPECT_NEAR(moved.left(), KPTextDrawing::outline(KPAttributedString(longText)).boundingRect().left() + 100, 0.5);
}

TEST(KPTextDrawing, ColoursAndShadowsAreDrawn)
{
    KPAttributedString text(QStringLiteral("MM"));
    KPTextAttributes attributes;
    attributes.foregroundColor = KPColor::calibratedRGB(0, 0, 1);
    attributes.backgroundColor = KPColor::calibratedRGB(0, 1, 0);
    text.addAttributes(attributes);
    QImage image = canvas(60, 40);
    {
        // The painter ends with this block, before the image is read.
        QPainter painter(&image);
        KPTextDrawing::draw(painter, text, QPointF(0, 0));
    }
    bool blue = false;
    // Pixels at the edges of the letters are blended with the green background, so one fully
    // covered pixel is enough.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue = blue || image.pixel(x, y) == qRgba(0, 0, 255, 255);
    EXPECT_TRUE(blue);
    // Near the corner of the line there is background but no letter.
    EXPECT_EQ(image.pixel(1, 1), qRgba(0, 255, 0, 255));

    // A sharp shadow 5 to the right and 5 up (y-up offset) shows where the text is not.
    KPAttributedString shadowed(QStringLiteral("\u2588"));
    KPTextAttributes shadow;
    shadow.shadow = KPTextShadow{5, 5, 0, KPColor::calibratedRGB(1, 0, 0)};
    shadowed.addAttributes(shadow);
    QImage plain = canvas(40, 40);
    {
        QPainter painter(&plain);
        // Drawn at 10, 10 to leave room above for a shadow that is 5 higher.
        KPTextDrawing::draw(painter, KPAttributedString(QStringLiteral("\u2588")), QPointF(10, 10));
    }
    QImage withShadow = canvas(40, 40);
    {
        QPainter painter(&withShadow);
        KPTextDrawing::draw(painter, shadowed, QPointF(10, 10));
    }
    // The shadow's offset counts upwards and image rows count downwards, so 5 up is 5 less in y.
    EXPECT_EQ(firstInk(withShadow).y(), firstInk(plain).y() - 5);
    int solidInk = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (qAlpha(plain.pixel(x, y)) == 255 && qAlpha(plain.pixel(x + 5, y - 5)) == 0) {
                // The glyph is opaque here and the place 5 right and 5 up is empty in the plain
                // drawing, so any colour there comes from the shadow alone.
                ++solidInk;
                EXPECT_EQ(withShadow.pixel(x + 5, y - 5), qRgba(255, 0, 0, 255)) << x << "," << y;
            }
    // Makes sure that the loop has compared something: with no such pixel it would pass without a
    // check.
    EXPECT_GT(solidInk, 5);
}
