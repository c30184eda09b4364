/*
 * Drives four pieces of the kit through real widgets, mouse events and painters and checks them by
 * their side effects. Small subclasses and a pixel kernel do the counting: redraw requests,
 * presses reaching a parent, delegate calls and pixels rendered. The image tests lean on the pixel
 * count to tell a fresh render from a reused bitmap, so the order of draws within a test matters.
 * Tests share no objects, only the helpers here and the canvas functions from the test images
 * header.
 */
#include "ui/kit/KILazyCIImageRep.h"
#include "ui/kit/KIPlaceholderViews.h"
#include "ui/kit/KIViewControllerDebugView.h"

#include "platform/image/KPColorSpace.h"
#include "platform/image/KPImage.h"
#include "platform/ui/KPViewController.h"
#include "ui/kit/tests/KITestImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <atomic>

#include <gtest/gtest.h>

namespace {

// Forwards after counting, so the real view still asks for its repaint and the render further down
// behaves as usual.
class CountingOutline : public KIPlaceholderOverlayOutlineView
{
public:
    int redisplays = 0;

protected:
    void setNeedsDisplay() override
    {
        ++redisplays;
        KIPlaceholderOverlayOutlineView::setNeedsDisplay();
    }
};

// Qt hands a mouse press to the parent when the child ignores it, so the count tells whether the
// child let the press through.
class PressParent : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Gives one fixed answer and records what it is told; with the answer false both lists must stay
// empty.
class CatcherDelegate : public KIMouseEventCatcherDelegate
{
public:
    explicit CatcherDelegate(bool answers) : mAnswers(answers) {}
    bool respondsToMouseDown() const override { return mAnswers; }
    void mouseCatcherMouseDown(KIMouseEventCatcherView& catcher, QMouseEvent& event) override
    {
        caught.append(&catcher);
        positions.append(event.position().toPoint());
    }
    QList<KIMouseEventCatcherView*> caught;
    QList<QPoint> positions;

private:
    bool mAnswers;
};

// Counts the pixels it is applied to: a render passes every pixel through it once.
class CountingKernel : public KPPointwiseKernel
{
public:
    // The values themselves are left alone, so this kernel changes the count and not the picture.
    void apply(float*, int count) const override { pixels += count; }
    // Mutable because apply() is const; atomic keeps the sum exact should a render call the kernel
    // from several threads.
    mutable std::atomic<qint64> pixels{0};
};

std::shared_ptr<KPImage> flatImage(int width, int height)
{
    // Widening the width to qsizetype first makes the whole product 64-bit on 64-bit platforms.
    // 1920 × 1080 × 4 gives 8,294,400 bytes.
    QByteArray pixels(qsizetype(width) * height * 4, char(0x80));
    // Alpha is the fourth byte of an RGBA pixel, at offsets 3, 7, 11 and so on; setting it to 255
    // leaves an opaque mid-grey.
    for (qsizetype alpha = 3; alpha < pixels.size(); alpha += 4)
        pixels[alpha] = char(0xff);
    return KPImage::imageWithBitmap(pixels, width, height, width * 4, KPPixelFormat::RGBA8);
}

// Needed just for its class name, which the debug view shows when it has no title.
class GreyController : public KPViewController
{
    KP_OBJECT(GreyController)
};

} // namespace

TEST(KIPlaceholderOverlayOutlineView, ShowingRedrawsOnceAndTheTextIsCentred)
{
    CountingOutline outline;
    EXPECT_TRUE(outline.placeholderString().isEmpty());
    // Qt tells a null string from an empty one; the default has to be the empty kind.
    EXPECT_FALSE(outline.placeholderString().isNull());
    outline.setShowPlaceholder(true);
    outline.setShowPlaceholder(true);
    // Two calls with true cost one redraw, as the second changes nothing.
    EXPECT_EQ(outline.redisplays, 1);
    outline.setShowPlaceholder(false);
    EXPECT_EQ(outline.redisplays, 2);

    // Half the leftover space on both axes: (400 − 200) / 2 = 100 and (300 − 54) / 2 = 123.
    EXPECT_EQ(KIPlaceholderOverlayOutlineView::placeholderOrigin(QSizeF(400, 300), QSizeF(200, 54)), QPointF(100, 123));
    // Text wider than the view is not clamped to the left edge: (100 − 200.5) / 2 = −50.25, so it
    // sticks out equally on both sides.
    EXPECT_EQ(KIPlaceholderOverlayOutlineView::placeholderOrigin(QSizeF(100, 300), QSizeF(200.5, 54)), QPointF(-50.25, 123));
    EXPECT_EQ(outline.placeholderFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(outline.placeholderFont().pointSizeF(), 45);

    // Drawn after the rows; switched off, the next redraw has no text.
    outline.resize(400, 300);
    outline.setPlaceholderString(QStringLiteral("No clips"));
    // Renders into a fresh white image and counts the pixels darker than 230, so results of
    // separate calls can be compared.
    const auto shown = [&outline](bool show) {
        outline.setShowPlaceholder(show);
        QImage image(outline.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        outline.render(&image);
        int grey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                grey += qGray(image.pixel(x, y)) < 230;
        return grey;
    };
    const int without = shown(false);
    // The margin of 200 pixels means real text must appear, not a stray dot; switching off must
    // bring back the exact earlier count.
    EXPECT_GT(shown(true), without + 200);
    EXPECT_EQ(shown(false), without);
}

TEST(KIMouseEventCatcherView, TellsADelegateThatAnswersAndAlwaysPassesThePressOn)
{
    PressParent parent;
    // Owned by the parent widget, which deletes it at the end of the test.
    auto* catcher = new KIMouseEventCatcherView(&parent);
    // The offset of 10 separates the two coordinate systems: the press at (5, 6) is (15, 16) in
    // the parent, and the delegate must see (5, 6).
    catcher->setGeometry(10, 10, 50, 50);
    QObject marker;
    catcher->setObjectValueProvider(&marker);
    CatcherDelegate answering(true);
    CatcherDelegate silent(false);
    struct Case
    {
        KIMouseEventCatcherDelegate* delegate;
        int told;
    };
    // The answering delegate comes last because `told` is compared with a running total; placed
    // earlier, its one call would also show up in the cases after it.
    for (const Case& c : {Case{nullptr, 0}, Case{&silent, 0}, Case{&answering, 1}}) {
        catcher->setDelegate(c.delegate);
        const int before = parent.presses;
        QTest::mousePress(catcher, Qt::LeftButton, {}, QPoint(5, 6));
        EXPECT_EQ(parent.presses, before + 1);
        EXPECT_EQ(answering.caught.size(), c.told);
        EXPECT_TRUE(silent.caught.isEmpty());
    }
    EXPECT_EQ(answering.caught.value(0), catcher);
    EXPECT_EQ(answering.positions.value(0), QPoint(5, 6));
    EXPECT_EQ(answering.caught.value(0)->objectValueProvider(), &marker);
}

TEST(KILazyCIImageRep, RendersOnceAtTheFirstDrawAndACopyRendersAgain)
{
    // Without an image there is no representation at all, rather than an empty one.
    EXPECT_EQ(KILazyCIImageRep::withImage(nullptr, KPColorSpace::sRGB()), nullptr);
    auto kernel = std::make_shared<CountingKernel>();
    const auto image = flatImage(1920, 1080)->imageByApplyingPointwiseKernel(kernel);
    auto representation = KILazyCIImageRep::withImage(image, KPColorSpace::sRGB());
    ASSERT_TRUE(representation);
    EXPECT_EQ(representation->size(), QSizeF(1920, 1080));
    EXPECT_FALSE(representation->cachedImageRep().rendered);
    // Creating the representation and asking its size must not touch a pixel.
    EXPECT_EQ(kernel->pixels, 0);

    // The canvas is a tenth of the image each way, yet 1920 × 1080 = 2,073,600 pixels are expected
    // below: the bitmap is rendered at image size and scaled when drawn.
    QImage target = kiTestCanvas(192, 108);
    QPainter painter(&target);
    EXPECT_TRUE(representation->drawInRect(&painter, QRectF(0, 0, 192, 108)));
    EXPECT_EQ(kernel->pixels, 1920 * 1080);
    EXPECT_TRUE(representation->drawInRect(&painter, QRectF(0, 0, 192, 108)));
    EXPECT_EQ(kernel->pixels, 1920 * 1080);
    EXPECT_EQ(representation->cachedImageRep().image.size(), QSize(1920, 1080));
    // Asks for an opaque pixel with equal red and blue above zero, without fixing the exact grey
    // level.
    const QRgb drawn = target.pixel(50, 50);
    EXPECT_EQ(qAlpha(drawn), 255);
    EXPECT_EQ(qRed(drawn), qBlue(drawn));
    EXPECT_GT(qRed(drawn), 0);

    // The copy starts without the rendered bitmap, so its first draw adds a second full pass to
    // the shared kernel's count.
    const auto copy = representation->copy();
    EXPECT_FALSE(copy->cachedImageRep().rendered);
    EXPECT_TRUE(copy->drawInRect(&painter, QRectF(0, 0, 192, 108)));
    EXPECT_EQ(kernel->pixels, 2 * 1920 * 1080);

    // Clearing the bitmap renders again at the next draw.
    representation->clearCachedImageRep();
    EXPECT_TRUE(representation->drawInRect(&painter, QRectF(0, 0, 192, 108)));
    EXPECT_EQ(kernel->pixels, 3 * 1920 * 1080);
    painter.end();
}

TEST(KILazyCIImageRep, BitmapSizeFromTheExtentAndUnrenderableExtents)
{
    // The fractional extent shows the rounding: 100.7 × 50.2 is cut down to 100 × 50 whole pixels.
    const auto fractional = flatImage(200, 100)->imageByCroppingToRect(KPRect{0, 0, 100.7, 50.2});
    auto representation = KILazyCIImageRep::withImage(fractional, KPColorSpace::sRGB());
    ASSERT_TRUE(representation);
    EXPECT_TRUE(representation->drawCachedImage());
    EXPECT_EQ(representation->cachedImageRep().pixelsWide, 100);
    EXPECT_EQ(representation->cachedImageRep().pixelsHigh, 50);
    // 402 is 4 × 100.7 = 402.8 cut down, not 4 × 100 = 400: the row length follows the unrounded
    // width.
    EXPECT_EQ(representation->cachedImageRep().bytesPerRow, 402);

    // An infinite extent keeps its creation and reported size but draws nothing, allocating
    // nothing; so does one beyond what a context renders.
    for (const auto& huge : {KPImage::imageWithColor(1, 0, 0, 1),
                             flatImage(4, 4)->imageByApplyingTransform(KPAffineTransform::scale(1e6, 1e6))}) {
        // The plain colour has no bounds, and the scaled image is 4,000,000 units on a side, or 16
        // million million pixels. Both must be accepted here and refused at drawing.
        auto unbounded = KILazyCIImageRep::withImage(huge, KPColorSpace::sRGB());
        ASSERT_TRUE(unbounded);
        EXPECT_EQ(unbounded->size(), QSizeF(huge->extent().width, huge->extent().height));
        QImage target = kiTestCanvas(10, 10);
        QPainter painter(&target);
        EXPECT_FALSE(unbounded->drawInRect(&painter, QRectF(0, 0, 10, 10)));
        painter.end();
        EXPECT_FALSE(unbounded->cachedImageRep().rendered);
        EXPECT_TRUE(unbounded->cachedImageRep().image.isNull());
        EXPECT_FALSE(kiTestAnyPainted(target));
    }
}

TEST(KILazyCIImageRep, ANewImageDropsTheBitmapAndTakesItsSize)
{
    auto representation = KILazyCIImageRep::withImage(flatImage(40, 20), KPColorSpace::sRGB());
    ASSERT_TRUE(representation->drawCachedImage());
    const auto same = representation->ciImage();
    // Setting the image it already holds counts as no change, so the rendered bitmap survives.
    representation->setCiImage(same);
    EXPECT_TRUE(representation->cachedImageRep().rendered);

    // White differs from the grey used before, so the exact pixel check below would expose a stale
    // bitmap.
    QByteArray white(16 * 8 * 4, char(0xff));
    representation->setCiImage(KPImage::imageWithBitmap(white, 16, 8, 16 * 4, KPPixelFormat::RGBA8));
    EXPECT_FALSE(representation->cachedImageRep().rendered);
    EXPECT_EQ(representation->size(), QSizeF(16, 8));
    QImage target = kiTestCanvas(16, 8);
    QPainter painter(&target);
    EXPECT_TRUE(representation->drawInRect(&painter, QRectF(0, 0, 16, 8)));
    painter.end();
    EXPECT_EQ(representation->cachedImageRep().image.size(), QSize(16, 8));
    EXPECT_EQ(target.pixel(3, 3), qRgba(255, 255, 255, 255));

    // A null image may be set later even though none can be created with one; drawing then reports
    // false.
    representation->setCiImage(nullptr);
    painter.begin(&target);
    EXPECT_FALSE(representation->drawInRect(&painter, QRectF(0, 0, 16, 8)));
    painter.end();
}

TEST(KIViewControllerDebugView, TitleBeforeTheControllerAndARandomPastel)
{
    KIViewControllerDebugView view;
    // The text falls back in steps: the title, else the controller's class name, else this fixed
    // text.
    EXPECT_EQ(view.shownText(), QStringLiteral("No ViewController Set"));
    GreyController controller;
    view.setViewController(&controller);
    EXPECT_EQ(view.shownText(), QStringLiteral("GreyController"));
    view.setTitle(QStringLiteral("Metadata"));
    EXPECT_EQ(view.shownText(), QStringLiteral("Metadata"));

    // The colour is picked at the first paint, so it is invalid until render() has run and stays
    // the same afterwards.
    EXPECT_FALSE(view.bgColor().isValid());
    view.resize(120, 60);
    QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    ASSERT_TRUE(view.bgColor().isValid());
    EXPECT_NEAR(view.bgColor().hsvSaturationF(), 0.3, 0.01);
    EXPECT_NEAR(view.bgColor().valueF(), 1.0, 0.01);
    // A point near the bottom right corner of the 120 × 60 view, which must show bare background.
    EXPECT_EQ(image.pixel(110, 55), view.bgColor().rgba());
    const QColor kept = view.bgColor();
    view.render(&image);
    EXPECT_EQ(view.bgColor(), kept);

    // Ten pastels are not all of one hue.
    QSet<int> hues;
    for (int i = 0; i < 10; ++i)
        hues.insert(KIViewControllerDebugView::randomPastelColor().hsvHue());
    // Repeated hues are allowed; the check fails just when all ten are equal.
    EXPECT_GT(hues.size(), 1);
}
