/*
 * Draws artwork into small in-memory canvases and compares single pixels, whole images or insets
 * with values worked out by hand. The fixture's cases write PNG and property list files into a
 * temporary bundle folder, which the lookup by name then reads; the others fill artwork objects
 * directly or read the kit's own resources. Sources are flat blocks of pure red, green and blue,
 * so a part that is stretched, turned or cropped wrongly shows as another colour, not as a slight
 * change of shade. Each QPainter is ended before its image is read, so that no painting is still
 * under way on it.
 */
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KIArtworkImage.h"

#include <QDir>
#include <QFile>
#include "ui/kit/tests/KITestImages.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// A bundle folder of the test program's own, searched before the kit's resources.
class ArtworkBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to make its folder. A fatal failure in SetUp keeps the test body
        // from running, so no case goes on with a folder that isn't there.
        ASSERT_TRUE(mRoot.isValid());
        mFolder = QDir(mRoot.path()).absoluteFilePath(QStringLiteral("KorvaneUserInterfaceTests"));
        ASSERT_TRUE(QDir().mkpath(mFolder));
        // The environment belongs to the whole process, so the old value is kept before the
        // overwrite for TearDown to put back. The variable names the root, while the images go one
        // level down into mFolder.
        mPrevious = qgetenv("KORVANE_RESOURCE_PATH");
        qputenv("KORVANE_RESOURCE_PATH", mRoot.path().toUtf8());
    }
    void TearDown() override { qputenv("KORVANE_RESOURCE_PATH", mPrevious); }

    // Appends ".png" itself, so callers pass the bare name. The helpers return void because the
    // ASSERT macros need it; a failed assertion leaves only the helper, and the test body still
    // continues.
    void addImage(const QString& name, const QImage& image) const
    {
        ASSERT_TRUE(image.save(QDir(mFolder).absoluteFilePath(name + QStringLiteral(".png"))));
    }
    // Takes the name with its extension, unlike addImage. The QFile closes at the end of the
    // scope, which flushes the text to disk before the test looks it up.
    void addFile(const QString& name, const QByteArray& text) const
    {
        QFile file(QDir(mFolder).absoluteFilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Deletes the folder and its files when the fixture is destroyed, which is after TearDown has
    // run.
    QTemporaryDir mRoot;
    QString mFolder;
    QByteArray mPrevious;
};

QImage solid(int width, int height, const QColor& colour)
{
    // A QImage made from a size holds uninitialised memory, so fill has to set each pixel, alpha
    // included.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Columns (and rows) of blocks: the colour of block (column, row) from the table.
QImage blocks(const QList<int>& widths, const QList<int>& heights, const QList<QList<QColor>>& colours)
{
    // The image is as large as the sums of the blocks: widths {2, 7, 3} and heights {3, 7, 1} give
    // 12 by 11. The table is indexed row first and needs an entry for each height and width.
    int width = 0, height = 0;
    for (int w : widths)
        width += w;
    for (int h : heights)
        height += h;
    QImage image(width, height, QImage::Format_ARGB32);
    int y = 0;
    for (int row = 0; row < heights.size(); ++row) {
        int x = 0;
        for (int column = 0; column < widths.size(); ++column) {
            // Fills one block. For widths {2, 2, 3} x stands at 0, 2 and 4 in turn, and it starts
            // again at 0 for the next row.
            for (int dy = 0; dy < heights[row]; ++dy)
                for (int dx = 0; dx < widths[column]; ++dx)
                    image.setPixelColor(x + dx, y + dy, colours[row][column]);
            x += widths[column];
        }
        y += heights[row];
    }
    return image;
}

// The largest difference of any channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Only records a failure, since ASSERT can't be used in a function that returns a value. The
    // loops then run over the size of a, so callers must pass images of equal size.
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    // One common format without premultiplied alpha makes equal colours give equal channel values,
    // whichever format the canvas has.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            // Keeps the maximum, not an average, so a single wrong pixel is enough: pure red
            // against pure blue gives 255. Callers allow 2 for rounding in the blending.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace

TEST_F(ArtworkBundle, ButtonWithOnlyOnAndOffImagesFallsBack)
{
    // No highlighted, mixed or plain image is written, so those states have to borrow one of these
    // two, and image() stays null.
    addImage(QStringLiteral("kitestOnOff_on"), solid(12, 8, kRed));
    addImage(QStringLiteral("kitestOnOff_off"), solid(12, 8, kBlue));
    addFile(QStringLiteral("kitestOnOff.plist"),
            "<plist version=\"1.0\"><dict><key>leftCap</key><real>3</real><key>rightCap</key><string>4.5</string>"
            "<key>topCap</key><integer>1</integer></dict></plist>");
    const auto artwork = KIArtwork::artworkWithName<KIButtonArtwork>(QStringLiteral("kitestOnOff"));
    ASSERT_FALSE(artwork->on.isNull());
    ASSERT_FALSE(artwork->off.isNull());
    EXPECT_TRUE(artwork->image().isNull());
    // The insets are in the order top, left, bottom, right. The real 3, the string "4.5" and the
    // integer 1 are all read as numbers, and the absent bottom cap becomes 0.
    EXPECT_EQ(artwork->capInsets(), (KIEdgeInsets{1, 3, 0, 4.5}));
    EXPECT_EQ(artwork->titleOffsetUp(), 0.0); // no "textShift"

    struct Case
    {
        qint64 state;
        bool highlighted;
        QColor shown;
    };
    // A highlighted state falls back to its normal image, and the mixed state, -1, to the on
    // image. So {-1, true} takes both steps and ends at red, while blue appears for state 0 alone.
    for (const Case& c : {Case{1, true, kRed}, Case{0, true, kBlue}, Case{-1, false, kRed}, Case{-1, true, kRed},
                          Case{1, false, kRed}, Case{0, false, kBlue}}) {
        artwork->setState(c.state);
        artwork->setHighlighted(c.highlighted);
        QImage drawn = kiTestCanvas(12, 8);
        QPainter painter(&drawn);
        artwork->drawInRect(&painter, QRectF(0, 0, 12, 8), QPainter::CompositionMode_SourceOver, 1.0);
        painter.end();
        // The caps take 3 on the left and 4.5 on the right of the 12, so x = 6 lies in the
        // stretched middle.
        EXPECT_EQ(drawn.pixelColor(6, 4), c.shown) << c.state << " " << c.highlighted;
    }
}

TEST_F(ArtworkBundle, MissingPropertyListLeavesNoCaps)
{
    addImage(QStringLiteral("kitestPlain"), solid(4, 4, kGreen));
    // Cut off inside a key, and no image goes with it. The lookup still returns an object, with
    // zero insets, an empty dictionary and null images, instead of keeping what stood before the
    // break.
    addFile(QStringLiteral("kitestDamaged.plist"), "<plist><dict><key>leftCap");
    const auto plain = KIArtwork::artworkWithName<KIArtwork>(QStringLiteral("kitestPlain"));
    EXPECT_FALSE(plain->image().isNull());
    EXPECT_TRUE(plain->capInsets().isZero());
    const auto damaged = KIArtwork::artworkWithName<KISliderArtwork>(QStringLiteral("kitestDamaged"));
    EXPECT_TRUE(damaged->capInsets().isZero());
    EXPECT_TRUE(damaged->insetsDictionary().isEmpty());
    EXPECT_TRUE(damaged->track.isNull());
}

TEST(KIArtwork, SliderTrackNeedsBothCapsAndAMiddle)
{
    struct Case
    {
        double left, right;
        int width;
        bool drawn;
    };
    // Nothing is drawn when either cap is zero or the caps leave no middle. With caps 4 and 4, a
    // width of 9 leaves one column and 8 leaves none; caps 4 and 5 overlap by one in 8.
    for (const Case& c :
         {Case{4, 4, 9, true}, Case{0, 4, 9, false}, Case{4, 0, 9, false}, Case{4, 4, 8, false}, Case{4, 5, 8, false}}) {
        KISliderArtwork artwork;
        artwork.track = QPixmap::fromImage(solid(c.width, 5, kRed));
        artwork.setCapInsets({0, c.left, 0, c.right});
        for (bool vertical : {false, true}) {
            // The left and right caps and the horizontal source stay the same for both directions;
            // only the target changes from 40 by 5 to 5 by 40.
            artwork.setIsVertical(vertical);
            QImage drawn = kiTestCanvas(40, 40);
            QPainter painter(&drawn);
            artwork.drawInRect(&painter, QRectF(0, 0, vertical ? 5 : 40, vertical ? 40 : 5),
                               QPainter::CompositionMode_SourceOver, 1.0);
            painter.end();
            EXPECT_EQ(kiTestAnyPainted(drawn), c.drawn) << c.left << " " << c.right << " " << c.width << " " << vertical;
        }
    }
}

TEST(KIArtwork, NineAndThreePartDrawsMatchHandMadeReferences)
{
    // Each colour occurs once in each row and each column, so neighbouring parts differ and a
    // swapped part can't match by chance.
    const QList<QList<QColor>> colours{{kRed, kGreen, kBlue}, {kGreen, kBlue, kRed}, {kBlue, kRed, kGreen}};
    const QPixmap source = QPixmap::fromImage(blocks({2, 2, 3}, {3, 2, 1}, colours));

    // Corners keep their size, the edges and the centre stretch.
    QImage nine = kiTestCanvas(12, 11);
    QPainter painter(&nine);
    KIArtworkImage::drawNinePartImage(&painter, source, QRectF(0, 0, 12, 11), {3, 2, 1, 3},
                                      QPainter::CompositionMode_SourceOver, 1.0);
    painter.end();
    // The insets equal the outer blocks of the 7 by 6 source. In the 12 by 11 target the middle
    // gets 12 - 2 - 3 = 7 columns and 11 - 3 - 1 = 7 rows.
    EXPECT_LE(largestDifference(nine, blocks({2, 7, 3}, {3, 7, 1}, colours)), 2);

    // Zero insets: the whole image is the centre.
    const QPixmap halves = QPixmap::fromImage(blocks({2, 2}, {2}, {{kRed, kBlue}}));
    QImage whole = kiTestCanvas(8, 4);
    painter.begin(&whole);
    KIArtworkImage::drawNinePartImage(&painter, halves, QRectF(0, 0, 8, 4), {}, QPainter::CompositionMode_SourceOver, 1.0);
    painter.end();
    // Doubling 4 by 2 must keep the border at x = 4 sharp; smoothing there would mix red and blue
    // far beyond a difference of 2.
    EXPECT_LE(largestDifference(whole, blocks({4, 4}, {4}, {{kRed, kBlue}})), 2);

    // Three parts: the caps keep their width and take the rectangle's height.
    const QPixmap track = QPixmap::fromImage(blocks({2, 1, 3}, {2}, {{kRed, kGreen, kBlue}}));
    QImage three = kiTestCanvas(10, 4);
    painter.begin(&three);
    KIArtworkImage::drawThreePartImage(&painter, track, QRectF(0, 0, 10, 4), {0, 2, 0, 3}, false,
                                       QPainter::CompositionMode_SourceOver, 1.0);
    painter.end();
    // Caps of 2 and 3 leave 5 of the 10 columns for the single green one.
    EXPECT_LE(largestDifference(three, blocks({2, 5, 3}, {4}, {{kRed, kGreen, kBlue}})), 2);

    // Vertical: the horizontal artwork turned clockwise, the left cap on top.
    QImage vertical = kiTestCanvas(4, 10);
    painter.begin(&vertical);
    KIArtworkImage::drawThreePartImage(&painter, track, QRectF(0, 0, 4, 10), {0, 2, 0, 3}, true,
                                       QPainter::CompositionMode_SourceOver, 1.0);
    painter.end();
    EXPECT_LE(largestDifference(vertical, blocks({4}, {2, 5, 3}, {{kRed}, {kGreen}, {kBlue}})), 2);

    // Fraction 0.5 halves the coverage.
    QImage faded = kiTestCanvas(8, 4);
    painter.begin(&faded);
    KIArtworkImage::drawNinePartImage(&painter, halves, QRectF(0, 0, 8, 4), {}, QPainter::CompositionMode_SourceOver, 0.5);
    painter.end();
    // Half of 255 is 127.5, hence 128 with 2 to spare for rounding.
    EXPECT_NEAR(qAlpha(faded.pixel(1, 1)), 128, 2);
}

TEST(KIArtwork, RotationCountsDevicePixels)
{
    QImage pixels = blocks({1, 3}, {1, 1}, {{kRed, kGreen}, {kBlue, kGreen}});
    // The image has 4 by 2 device pixels but a logical size of 2 by 1. The turned image must be 2
    // by 4 with the same ratio; counting logical units would lose pixels.
    pixels.setDevicePixelRatio(2.0);
    const QPixmap source = QPixmap::fromImage(pixels);
    const QImage clockwise = KIArtworkImage::rotatedImage(source, true).toImage();
    EXPECT_EQ(clockwise.size(), QSize(2, 4));
    EXPECT_EQ(clockwise.devicePixelRatio(), 2.0);
    // Turned clockwise the bottom-left pixel comes to the top left.
    EXPECT_EQ(clockwise.pixelColor(0, 0), kBlue);
    // Clockwise, source pixel (x, y) lands at (1 - y, x): red goes from (0, 0) to (1, 0), and the
    // green at (3, 0) to (1, 3).
    EXPECT_EQ(clockwise.pixelColor(1, 0), kRed);
    EXPECT_EQ(clockwise.pixelColor(1, 3), kGreen);
    const QImage counter = KIArtworkImage::rotatedImage(source, false).toImage();
    // Counterclockwise, (x, y) lands at (y, 3 - x), so red goes to (0, 3) and the blue at (0, 1)
    // to (1, 3).
    EXPECT_EQ(counter.pixelColor(0, 3), kRed);
    EXPECT_EQ(counter.pixelColor(1, 3), kBlue);
}

TEST(KIArtwork, CroppingAndCopying)
{
    const QPixmap source = QPixmap::fromImage(blocks({2, 2}, {2}, {{kRed, kBlue}}));
    // An empty rectangle gives a null pixmap even though its origin lies inside the image; one
    // side of zero is enough.
    EXPECT_TRUE(KIArtworkImage::croppedImage(source, QRectF(1, 1, 0, 0)).isNull());
    EXPECT_TRUE(KIArtworkImage::croppedImage(source, QRectF(1, 1, 2, 0)).isNull());
    const QImage cropped = KIArtworkImage::croppedImage(source, QRectF(2, 0, 2, 2)).toImage();
    EXPECT_EQ(cropped.size(), QSize(2, 2));
    EXPECT_EQ(cropped.pixelColor(0, 0), kBlue);

    KISliderArtwork artwork;
    artwork.track = source;
    artwork.thumb = QPixmap::fromImage(solid(3, 3, kGreen));
    artwork.circularBody = source;
    artwork.setCapInsets({0, 4, 0, 5});
    artwork.setInsetsDictionary({{QStringLiteral("leftCap"), 4}});
    // Set to the opposite of what the copy must answer: the images, the insets and the dictionary
    // are carried over, but the copy starts out horizontal.
    artwork.setIsVertical(true);
    const auto copied = artwork.copy();
    auto* copy = dynamic_cast<KISliderArtwork*>(copied.get());
    ASSERT_NE(copy, nullptr);
    // Equal cache keys mean that both pixmaps refer to the same pixel data, so the copy neither
    // converts nor redraws the images.
    EXPECT_EQ(copy->track.cacheKey(), source.cacheKey());
    EXPECT_EQ(copy->thumb.cacheKey(), artwork.thumb.cacheKey());
    EXPECT_EQ(copy->circularBody.cacheKey(), source.cacheKey());
    EXPECT_EQ(copy->capInsets(), artwork.capInsets());
    EXPECT_EQ(copy->insetsDictionary(), artwork.insetsDictionary());
    EXPECT_FALSE(copy->isVertical());
}

TEST(KIArtwork, InsetsForKey)
{
    const QVariantMap list{{QStringLiteral("background"), QVariantMap{{QStringLiteral("topCap"), 1.5},
                                                                      {QStringLiteral("leftCap"), 2},
                                                                      {QStringLiteral("bottomCap"), QStringLiteral("3")}}},
                           {QStringLiteral("odd"), 0.1}};
    EXPECT_EQ(kiInsetsForKey(list, QStringLiteral("background")), (KIEdgeInsets{1.5, 2, 3, 0}));
    EXPECT_TRUE(kiInsetsForKey(list, QStringLiteral("missing")).isZero());
    // The entry exists but is a number and not a dictionary, which counts as having no insets.
    EXPECT_TRUE(kiInsetsForKey(list, QStringLiteral("odd")).isZero());
    // Cap values pass through float, so 0.1 comes back slightly larger than the double 0.1. Values
    // such as 1.5 or 4.5 are exact in both types, which is why they can be compared with plain
    // literals elsewhere.
    EXPECT_EQ(kiCapValue(0.1), double(0.1f));
}

TEST(KIArtwork, KitArtworkComesFromTheKitBundle)
{
    // Uses no fixture, so no test folder is written and the names must be found in the kit's
    // resources.
    const auto slider = KIArtwork::artworkWithName<KISliderArtwork>(QStringLiteral("slider"));
    for (const QPixmap& image : {slider->track, slider->thumb, slider->thumb_h, slider->tickMark, slider->circularIndicator,
                                 slider->circularShadowInside, slider->circularBody, slider->circularShadow})
        EXPECT_FALSE(image.isNull());
    EXPECT_EQ(slider->capInsets(), (KIEdgeInsets{0, 4, 0, 4}));
    const auto button = KIArtwork::artworkWithName<KIButtonArtwork>(QStringLiteral("button"));
    EXPECT_FALSE(button->mixed_h.isNull());
    EXPECT_EQ(button->titleOffsetUp(), 1.0);
    EXPECT_EQ(KIArtworkImage::pointSize(button->on), QSizeF(24, 22));
}
