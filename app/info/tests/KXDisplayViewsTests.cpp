/*
 * Draws the information display views into small images through their static draw functions and
 * checks pixels, along with the rules for text, size and grid lines that the drawing rests on.
 * Images are compared with a blank one for an exact match, or with stored references within a
 * tolerance. Where a widget is built instead, the test calls awakeFromNib itself after setting the
 * geometry or font, because the fixed height and the display font are checked as results of that
 * call.
 */
#include "app/info/KXInfoDisplayBackgroundView.h"
#include "app/info/KXInfoDisplayTextField.h"
#include "app/info/KXInvertedTextboxView.h"
#include "app/info/KXLibraryPanelMasterBrowserCell.h"
#include "app/info/KXStrokedTextboxView.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A display view's drawing over a mid-grey ground, so that the clear parts show.
template <typename Draw> QImage kxDisplayDrawn(const QSize& size, Draw draw)
{
    // The references are converted to this same format, so both sides of a comparison hold their
    // pixels alike.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The mean and the largest difference of two images' channels.
std::pair<double, int> kxDisplayDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size: the loops run over the first one's size and read the
    // second at the same points.
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha is left out; only red, green and blue count.
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    // Three channels for each pixel: a 40×17 image has 2040 values, so a mean below 1 means that
    // the differences add up to less than 2040.
    return {sum / (3.0 * a.width() * a.height()), largest};
}

QImage kxDisplayReference(const char* name)
{
    // A file that cannot be read gives a null image of size 0×0, which the size check in the test
    // then reports by name.
    return QImage(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../info/tests/fixtures/") + QLatin1String(name))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(KXDisplayViews, InvertedBoxDrawsNothingForEmptyOrZero)
{
    const QImage blank = kxDisplayDrawn(QSize(40, 17), [](QPainter&, const QRectF&) {});
    const struct
    {
        const char* text;
        bool draws;
    } cases[] = {{"", false}, {"0", false}, {"00", true}, {" 0", true}, {"12", true}};
    // Only the exact text "0" counts as zero; "00" and " 0" are drawn like other text.
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(KXInvertedTextboxView::drawsText(text), c.draws) << c.text;
        const QImage drawn =
            kxDisplayDrawn(QSize(40, 17), [&](QPainter& p, const QRectF& r) { KXInvertedTextboxView::draw(p, r, text); });
        // The predicate and the drawing are checked against the same expectation, so the two
        // cannot drift apart unnoticed.
        EXPECT_EQ(drawn == blank, !c.draws) << c.text;
    }
    // The empty text in the table is not null, so the null string is checked separately.
    EXPECT_FALSE(KXInvertedTextboxView::drawsText(QString()));
}

TEST(KXDisplayViews, InvertedBoxTextStyleByHeight)
{
    const struct
    {
        qreal height, size, offset;
    } cases[] = {{17, 13, -1}, {16, 11, -2}, {24, 13, -1}};
    // The style changes between heights 16 and 17: 16 gets 11 points and an offset of -2, while 17
    // and 24 both get 13 points and -1.
    for (const auto& c : cases) {
        const KXInvertedTextboxView::TextStyle style = KXInvertedTextboxView::textStyle(c.height);
        EXPECT_EQ(style.pointSize, c.size) << c.height;
        EXPECT_EQ(style.font.pointSizeF(), c.size) << c.height;
        EXPECT_TRUE(style.font.bold());
        EXPECT_EQ(style.verticalOffset, c.offset) << c.height;
    }
    // The box is inset by 3 on every side: 40 - 6 = 34 wide and 17 - 6 = 11 high.
    EXPECT_EQ(KXInvertedTextboxView::boxRect(QRectF(0, 0, 40, 17)), QRectF(3, 3, 34, 11));
}

// The references were drawn once and checked by eye: "24" in dark bold on a white rounded box,
// and "25" in light small text inside a light outline.
TEST(KXDisplayViews, BoxesMatchTheirReferences)
{
    const QImage inverted = kxDisplayDrawn(
        QSize(40, 17), [](QPainter& p, const QRectF& r) { KXInvertedTextboxView::draw(p, r, QStringLiteral("24")); });
    const QImage stroked = kxDisplayDrawn(
        QSize(40, 16), [](QPainter& p, const QRectF& r) { KXStrokedTextboxView::draw(p, r, QStringLiteral("25")); });
    for (const auto& [image, name] :
         {std::pair{inverted, "inverted-textbox.png"}, std::pair{stroked, "stroked-textbox.png"}}) {
        const QImage reference = kxDisplayReference(name);
        // This has to stop the test, because the comparison below reads both images at the same
        // coordinates.
        ASSERT_EQ(reference.size(), image.size()) << name;
        const auto [mean, largest] = kxDisplayDifference(image, reference);
        EXPECT_LT(mean, 1.0) << name;
        // The largest difference catches what the mean hides: one pixel wrong by 255 in all three
        // channels adds 765, a mean of only 765 / 2040 = 0.375.
        EXPECT_LT(largest, 64) << name;
    }
    // The box sits inside the bounds; the corner stays the ground.
    EXPECT_EQ(inverted.pixel(0, 0), qRgb(128, 128, 128));
    // This point is inside the box, which starts at (3, 3), and to the left of the centred digits,
    // so it shows the plain white fill.
    EXPECT_EQ(inverted.pixel(5, 8), qRgb(255, 255, 255));
}

TEST(KXDisplayViews, StrokedBoxIsSixteenHighAndOutlinedWhenEmpty)
{
    KXStrokedTextboxView field;
    field.setGeometry(4, 5, 60, 30);
    field.awakeFromNib();
    // Position and width are kept; only the height goes from 30 to 16.
    EXPECT_EQ(field.geometry(), QRect(4, 5, 60, 16));
    const QImage empty =
        kxDisplayDrawn(QSize(40, 16), [](QPainter& p, const QRectF& r) { KXStrokedTextboxView::draw(p, r, QString()); });
    // The outline's top edge is light, its inside the ground.
    EXPECT_GT(qRed(empty.pixel(20, 0)), 200);
    EXPECT_EQ(empty.pixel(20, 8), qRgb(128, 128, 128));
}

TEST(KXDisplayViews, BackgroundGridEveryThreePoints)
{
    QList<qreal> xs;
    QList<qreal> ys;
    for (const QRectF& line : KXInfoDisplayBackgroundView::gridLines(QSizeF(10, 5))) {
        // A line is told by its shape: one point wide over the full height is vertical, one point
        // high over the full width is horizontal, and anything else fails.
        if (line.height() == 5 && line.width() == 1)
            xs.append(line.x());
        else if (line.width() == 10 && line.height() == 1)
            ys.append(line.y());
        else
            ADD_FAILURE() << "line " << line.x() << "," << line.y();
    }
    EXPECT_EQ(xs, (QList<qreal>{0, 3, 6, 9}));
    // The next line would be at 6, beyond the height of 5.
    EXPECT_EQ(ys, (QList<qreal>{0, 3}));
    // The lines lighten the gradient faintly: column 0 is lighter than column 1.
    const QImage drawn =
        kxDisplayDrawn(QSize(10, 10), [](QPainter& p, const QRectF& r) { KXInfoDisplayBackgroundView::draw(p, r); });
    // Row 4 lies between the horizontal lines at 3 and 6, so only the vertical line at column 0
    // sets these two pixels apart.
    EXPECT_GE(qRed(drawn.pixel(0, 4)), qRed(drawn.pixel(1, 4)));
    EXPECT_LE(qRed(drawn.pixel(0, 4)) - qRed(drawn.pixel(1, 4)), 10);
}

TEST(KXDisplayViews, DisplayFieldAsksForMisoAtItsLayoutSize)
{
    KXInfoDisplayTextField field;
    QFont layoutFont = field.font();
    layoutFont.setPointSizeF(12);
    field.setFont(layoutFont);
    field.awakeFromNib();
    EXPECT_EQ(field.fontName(), QStringLiteral("Miso"));
    EXPECT_EQ(field.font().pointSizeF(), 12);
    // The name asked for and the family in use differ here: fontName still answers Miso while the
    // QFont carries this one.
    EXPECT_EQ(field.font().family(), QStringLiteral("DejaVu Sans"));

    KXLibraryPanelMasterBrowserCell cell;
    cell.setPlaceholderString(QStringLiteral("No Items"));
    // The cell drops the placeholder it was just given.
    EXPECT_TRUE(cell.placeholderString().isEmpty());
}
