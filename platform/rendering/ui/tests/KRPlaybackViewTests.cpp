/*
 * Checks a KRPlaybackView from outside: its geometry under drags, its pixels, the state it mirrors
 * from the player, its full-screen round trip and its behaviour under a storm of requests, and
 * then the gallery pages that show it. The view's updates reach the main thread through the event
 * loop, so tests trigger an action, process events until a condition holds and then compare. A
 * stepped clock moves time by hand wherever exact frames matter, while the storm runs on the
 * view's default clock.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/tests/KRPlayerTestSources.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/rendering/ui/KRPlaybackView.h"
#include "platform/ui/KPGallery.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <random>

#include <gtest/gtest.h>

namespace {

// Processes events until the condition holds, in slices of about 5 ms so that it is tested often.
// The condition is tested before the deadline, so one that already holds succeeds at once, and a
// timeout returns false.
bool viewTestSpinUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Counts the announcements of a view's keys.
struct ViewTestCounts
{
    explicit ViewTestCounts(KRPlaybackView& view)
    {
        // The callbacks capture this object by address, so it must not be moved or copied while
        // they are registered.
        for (const char* key : {"zoomFactor", "playing", "fps", "interactionMode"})
            observations.push_back(
                kpObserve(&view, QString::fromLatin1(key), 0,
                          [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) { ++counts[keyPath]; }));
    }
    QHash<QString, int> counts;
    // Declared after the counts, so it is destroyed before them.
    std::vector<KPKeyValueObservation> observations;
};

// A drag with the left button held, as a window delivers it.
void viewTestDrag(KRPlaybackView& view, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers, int* modeWhileDragging)
{
    QTest::mousePress(&view, Qt::LeftButton, modifiers, from);
    // A move event names no button of its own and carries the held one in the buttons state.
    // sendEvent delivers it before returning, so the mode read next is the one in force during the
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&view, &move);
    *modeWhileDragging = view.interactionMode();
    QTest::mouseRelease(&view, Qt::LeftButton, modifiers, to);
}

TEST(KRPlaybackView, fitZoomAndPanGeometry)
{
    PlayerTestFormat format;
    KRPlaybackView view(nullptr, std::make_shared<KRSteppedPlaybackClock>());
    view.resize(800, 600);
    view.show();
    ViewTestCounts counts(view);
    view.setTimeline(KRTimeline::timelineWithTimelineItems({playerTestItem(1, 4, 24.0, -1, -1, 1920, 1080)}));
    ASSERT_TRUE(viewTestSpinUntil([&] { return !view.pictureRect().isEmpty(); }));
    EXPECT_TRUE(view.fitToScreen());
    // The width limits the fit: 800 / 1920 = 0.4167 is less than 600 / 1080 = 0.5556. The picture
    // is then 450 high, leaving (600 − 450) / 2 = 75 above it.
    EXPECT_NEAR(view.zoomFactor(), 800.0 / 1920.0, 1e-4);
    EXPECT_EQ(view.pictureRect(), QRectF(0, 75, 800, 450));
    EXPECT_GE(counts.counts.value("zoomFactor"), 1);

    view.setZoomFactor(1.5);
    view.setDrawingOffset(QPointF());
    EXPECT_FALSE(view.fitToScreen());
    // At 1.5 the picture is 2880 × 1620. Centred, its left edge is (800 − 2880) / 2 = −1040 and
    // its top (600 − 1620) / 2 = −510.
    EXPECT_EQ(view.pictureRect(), QRectF(-1040, -510, 2880, 1620));

    int mode = -1;
    viewTestDrag(view, QPoint(400, 300), QPoint(430, 320), Qt::AltModifier, &mode);
    // Dragging with Alt pans: the offset follows the mouse by (30, 20) and the factor stays as it
    // was.
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(view.interactionMode(), 0);
    EXPECT_EQ(view.drawingOffset(), QPointF(30, 20));
    EXPECT_EQ(view.zoomFactor(), 1.5);

    // 200 pixels to the right doubles the factor; the picture point under the press stays put.
    const QRectF before = view.pictureRect();
    const QPointF press(300, 250);
    // The pan left the corner at (−1010, −490), so the press lies on picture point (1310, 740) /
    // 1.5, about (873.3, 493.3). After the zoom the same point is looked up at 3.0 and must still
    // be at the press.
    const QPointF image = (press - before.topLeft()) / 1.5;
    viewTestDrag(view, press.toPoint(), QPoint(500, 250), Qt::NoModifier, &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(view.interactionMode(), 0);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 3.0);
    const QPointF after = view.pictureRect().topLeft() + image * 3.0;
    EXPECT_NEAR(after.x(), press.x(), 1e-9);
    EXPECT_NEAR(after.y(), press.y(), 1e-9);
    // Two drags so far, each announcing the mode once on entering and once on leaving it.
    EXPECT_EQ(counts.counts.value("interactionMode"), 4);

    // The factor stays within 0.05 and 32, and a tenth of the picture stays in view.
    viewTestDrag(view, QPoint(100, 100), QPoint(700, 100), Qt::NoModifier, &mode);
    // The drag before this one covered 600 pixels, three doublings, and took the factor from 3 to
    // 24. This one asks for ten more doublings and stops at the upper limit.
    viewTestDrag(view, QPoint(700, 100), QPoint(700 + 2000, 100), Qt::NoModifier, &mode);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 32.0);
    view.setZoomFactor(0.5);
    view.setDrawingOffset(QPointF(5000, -5000));
    const QRectF clamped = view.pictureRect();
    // At 0.5 the picture is 960 × 540. The offset would push it out past the top right, so its
    // left edge stops 96 pixels inside the view and its bottom edge 54 pixels below the top.
    EXPECT_DOUBLE_EQ(clamped.left(), 800 - 0.1 * 960);
    EXPECT_DOUBLE_EQ(clamped.bottom(), 0.1 * 540);
    viewTestDrag(view, QPoint(400, 300), QPoint(-5000, 300), Qt::NoModifier, &mode);
    // 5400 pixels to the left would halve the factor 27 times, so the lower limit holds.
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 0.05);

    // Fitting again must give the first rectangle, with nothing left over from the zooms and
    // offsets in between.
    view.setFitToScreen(true);
    EXPECT_EQ(view.pictureRect(), QRectF(0, 75, 800, 450));
}

// A CDL halving red, as the chain the view shows.
class ViewTestProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        return {{QStringLiteral("inputSlopeR"), 0.5}};
    }
};

TEST(KRPlaybackView, theCentrePixelIsTheChainsOutput)
{
    PlayerTestFormat format;
    KRPlaybackView view(nullptr, std::make_shared<KRSteppedPlaybackClock>());
    view.resize(320, 180);
    view.show();
    view.setFilterProvider(std::make_shared<ViewTestProvider>());
    view.setTimeline(KRTimeline::timelineWithTimelineItems({playerTestItem(200, 4, 24.0, -1, -1, 640, 360)}));
    // The picture has no rectangle until a frame has arrived, and a grab before that would show
    // only the background.
    ASSERT_TRUE(viewTestSpinUntil([&] { return !view.pictureRect().isEmpty(); }));
    const QImage shown = view.grab().toImage();
    // The 640 × 360 picture has the view's shape and fills it, so the middle of the view is the
    // middle of the picture.
    const QColor centre = shown.pixelColor(160, 90);
    // Red 200 / 255 × 0.5 = 100 / 255; green frame 0; blue 0.5 → 128.
    EXPECT_NEAR(centre.red(), 100, 1);
    EXPECT_NEAR(centre.green(), 0, 1);
    EXPECT_NEAR(centre.blue(), 128, 1);
    // Outside the picture the view is black.
    view.setZoomFactor(0.25);
    // At 0.25 the picture covers 160 × 90 in the middle of the view, from (80, 45) to (240, 135),
    // well away from the sampled corner.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.grab().toImage().pixelColor(2, 2), QColor(Qt::black));
}

TEST(KRPlaybackView, playingAndFpsAreMirroredOnTheMainThread)
{
    PlayerTestFormat format;
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlaybackView view(nullptr, clock);
    view.resize(160, 90);
    ViewTestCounts counts(view);
    auto timeline = KRTimeline::timelineWithTimelineItems({playerTestItem(1, 48, 24.0), playerTestItem(2, 10, 30.0)});
    view.setTimeline(timeline);
    std::vector<std::uint32_t> shown;
    view.setShownFrameObserver([&](const KRPlayerFrame& frame) { shown.push_back(frame.frame); });
    // Waits for the first frame, so that the clock step below starts from a picture already on
    // show.
    ASSERT_TRUE(viewTestSpinUntil([&] { return !shown.empty(); }));
    view.play();
    EXPECT_TRUE(view.isPlaying());
    clock->advance(1.0);
    // One second at 24 frames per second leads to frame 24. The view's rate is a copy that arrives
    // through the event loop, so it is waited for.
    ASSERT_TRUE(viewTestSpinUntil([&] { return view.fps() == 24.0; }));
    EXPECT_EQ(timeline->playhead(), 24u);
    view.jumpToNextClip();
    clock->advance(1.0 / 30);
    view.stop();
    ASSERT_TRUE(viewTestSpinUntil([&] { return !view.isPlaying() && view.fps() == 0.0; }));
    // The first clip holds frames 0 to 47, so the jump lands on 48, the first frame of the second
    // clip.
    EXPECT_EQ(timeline->playhead(), 48u);
    // At least one change on starting and one on stopping. The rate may change once more if the
    // second clip's 30 is reported before the stop.
    EXPECT_GE(counts.counts.value("playing"), 2);
    EXPECT_GE(counts.counts.value("fps"), 2);
}

TEST(KRPlaybackView, fullScreenRestoresParentAndGeometry)
{
    PlayerTestFormat format;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Neighbours on both sides put the view at index 1, so coming back at either end of the layout
    // would be noticed.
    auto* above = new QWidget;
    above->setMinimumHeight(40);
    auto* view = new KRPlaybackView(nullptr, std::make_shared<KRSteppedPlaybackClock>());
    auto* below = new QWidget;
    layout->addWidget(above);
    layout->addWidget(view);
    layout->addWidget(below);
    window.resize(640, 480);
    window.show();
    auto timeline = KRTimeline::timelineWithTimelineItems({playerTestItem(1, 48, 24.0)});
    view->setTimeline(timeline);
    view->requestPlayhead(12);
    // The request is not carried out at once, so the test waits for the playhead before going on.
    ASSERT_TRUE(viewTestSpinUntil([&] { return timeline->playhead() == 12u; }));
    // Lets the layout settle, so that the geometry noted next is the final one.
    QCoreApplication::processEvents();
    const QRect geometry = view->geometry();

    QScreen* screen = QGuiApplication::primaryScreen();
    view->enterFullScreenMode(screen);
    EXPECT_TRUE(view->isInFullScreenMode());
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(view->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(view->screen(), screen);

    view->exitFullScreenMode();
    // The layout places the returned view while events are processed, so its geometry can be
    // compared only after this.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isInFullScreenMode());
    EXPECT_EQ(view->parentWidget(), &window);
    EXPECT_EQ(layout->indexOf(view), 1);
    EXPECT_EQ(view->geometry(), geometry);
    // The trip must keep the timeline and its position as well as the place in the window.
    EXPECT_EQ(view->timeline(), timeline);
    EXPECT_EQ(timeline->playhead(), 12u);
}

// Play, stop, seek, new timelines, selections and destruction from the main thread while the
// timeline's playhead observer waits for the main thread on every frame.
TEST(KRPlaybackView, aStormOfRequestsNeverDeadlocks)
{
    PlayerTestFormat format;
    QObject mainThreadReceiver;
    std::vector<KPKeyValueObservation> observations;
    std::atomic<int> handedOver{0};
    auto newTimeline = [&] {
        // High rates make the clock thread call the playhead observer many times during the short
        // loop.
        auto timeline = KRTimeline::timelineWithTimelineItems({playerTestItem(1, 30, 240.0), playerTestItem(2, 30, 300.0)});
        timeline->setLoopMode(2);
        // The observations of replaced timelines are kept too, so a timeline still in use
        // elsewhere goes on calling its observer.
        observations.push_back(
            kpObserve(timeline.get(), QStringLiteral("playhead"), 0, [&](const QString&, KPObject*, const KPKeyValueChange&) {
                // A blocking call to a receiver on the calling thread would wait for itself
                // forever, so changes made on the main thread are not handed over.
                if (QThread::currentThread() != mainThreadReceiver.thread()) {
                    QMetaObject::invokeMethod(
                        &mainThreadReceiver, [&] { ++handedOver; }, Qt::BlockingQueuedConnection);
                }
            }));
        return timeline;
    };
    // The fixed seed gives the same series of requests on each run. Only their timing against the
    // clock thread varies.
    std::mt19937 random(63);
    auto view = std::make_unique<KRPlaybackView>();
    view->resize(64, 36);
    view->setTimeline(newTimeline());
    for (int i = 0; i < 400; ++i) {
        switch (random() % 8) {
        case 0:
        case 1:
            view->play();
            break;
        case 2:
            view->stop();
            break;
        case 3:
            // The two clips have 30 frames each, so the request falls anywhere from 0 to 59.
            view->requestPlayhead(std::uint32_t(random() % 60));
            break;
        case 4:
            view->setTimeline(newTimeline());
            break;
        case 5:
            // Playing first means the view is destroyed while its clock may be in the middle of a
            // frame.
            view->play();
            view.reset();
            view = std::make_unique<KRPlaybackView>();
            view->resize(64, 36);
            view->setTimeline(newTimeline());
            break;
        case 6:
            // The selection changes while a clock-thread observer may be waiting for this thread.
            if (const auto timeline = view->timeline())
                timeline->setSelectedItemsIndexes(random() % 2 ? QList<int>{0, 1} : QList<int>{1});
            break;
        default:
            view->stepForward();
            break;
        }
        // Calls blocked on the main thread are served here. Between these points the requests
        // above run while an observer may be waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    view->play();
    // Counting from here shows that frames still reach the main thread after the storm, and not
    // only that some did earlier.
    const int before = handedOver.load();
    EXPECT_TRUE(viewTestSpinUntil([&] { return handedOver.load() > before + 5; }));
    // Destroys the view while it is playing, one last time. A deadlock would hang the test here.
    view.reset();
    EXPECT_GT(handedOver.load(), 0);
}

TEST(KRPlatformRenderingUIGallery, everyPageRendersAtItsSizeAndIsNotBlank)
{
    KPGallery gallery;
    krRegisterPlatformRenderingUIGalleryPages(gallery);
    QStringList names;
    for (const KPGalleryPage& page : gallery.pages())
        names << page.name;
    // The comparison includes the order, and the expected names are in alphabetical order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("rendering.playback.anamorphic"), QStringLiteral("rendering.playback.empty"),
                                  QStringLiteral("rendering.playback.fit"), QStringLiteral("rendering.playback.flip-both"),
                                  QStringLiteral("rendering.playback.zoom-200")}));
    // If this variable names a folder, each page is also saved there as a PNG. Otherwise nothing
    // is written.
    const QString out = qEnvironmentVariable("KORVANE_GALLERY_OUT");
    QHash<QString, QImage> images;
    for (const KPGalleryPage& page : gallery.pages()) {
        SCOPED_TRACE(page.name.toStdString());
        const QImage image = KPGallery::render(page);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), page.size);
        images.insert(page.name, image);
        if (!out.isEmpty())
            image.save(QDir(out).filePath(page.name + QStringLiteral(".png")));
    }
    // The empty view is black; the others show the bars.
    EXPECT_EQ(images.value("rendering.playback.empty").pixelColor(400, 225), QColor(Qt::black));
    for (const char* name : {"rendering.playback.fit", "rendering.playback.zoom-200", "rendering.playback.anamorphic",
                             "rendering.playback.flip-both"}) {
        // Counts distinct colours on a grid of every fifth pixel. A blank page would give one, and
        // the bars must give at least four.
        QSet<QRgb> colours;
        const QImage& image = images[QString::fromLatin1(name)];
        for (int y = 0; y < image.height(); y += 5)
            for (int x = 0; x < image.width(); x += 5)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 4) << name;
    }
    // Fitted, the white square sits in the top left corner; flipped both ways, in the bottom right.
    EXPECT_EQ(images["rendering.playback.fit"].pixelColor(20, 20), QColor(255, 255, 255));
    EXPECT_EQ(images["rendering.playback.flip-both"].pixelColor(780, 430), QColor(255, 255, 255));
    EXPECT_EQ(images["rendering.playback.fit"].pixelColor(20, 200), QColor(191, 191, 191));
    EXPECT_EQ(images["rendering.playback.flip-both"].pixelColor(780, 200), QColor(191, 191, 191));
    // The black end of the bars, on the right when fitted, must now be on the left. This tells a
    // sideways flip from a vertical one, which would leave the bars in place.
    EXPECT_EQ(images["rendering.playback.flip-both"].pixelColor(20, 200), QColor(Qt::black));
    // At 2.0 one picture pixel is two view pixels: the square's edge at 135 lies at 2 × 135 − 200.
    EXPECT_EQ(images["rendering.playback.zoom-200"].pixelColor(69, 69), QColor(255, 255, 255));
    // Only x differs from the sample before: 69 lies inside the square's edge at 70 and 71 lies
    // beyond it.
    EXPECT_EQ(images["rendering.playback.zoom-200"].pixelColor(71, 69), QColor(191, 191, 191));
    // Stretched 2.0, the 3840 × 1080 picture fits as 800 × 225 between black bars.
    EXPECT_EQ(images["rendering.playback.anamorphic"].pixelColor(400, 50), QColor(Qt::black));
    // The picture covers rows 112.5 to 337.5, half of 450 − 225 being 112.5, so row 50 falls in
    // the upper bar and row 200 in the picture.
    EXPECT_NE(images["rendering.playback.anamorphic"].pixelColor(400, 200), QColor(Qt::black));
}

} // namespace
