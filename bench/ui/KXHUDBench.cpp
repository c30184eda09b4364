// The player's 1920 x 1080 H.264 benchmark clip (ffmpeg's testsrc2, 240 frames at 24 fps) played
// into a 1280 x 720 view offscreen on a stepped clock, once bare and once with the playback
// controls shown and the pan hint fading in and out: CPU time per frame of the two plays. Then,
// with the player at rest, the regions the view repaints during one fade of the hint, against
// the hint's rectangle.
#include "bench/KorvaneBenchGoal.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPaintEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Ten seconds of clip at 24 frames per second. The encoder, the playable and the play loop all
// take their length from here.
constexpr int kHUDBenchFrames = 240;

// User and system time of the whole process, with all its threads. Decoding on worker threads is
// therefore included, while time spent waiting is not.
double hudBenchCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Adds up what the view is asked to repaint.
class HUDBenchPaints final : public QObject
{
public:
    // Returning false passes the event on, so the view still paints normally while it is being
    // observed.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event type is what makes the static_cast to QPaintEvent valid.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    // A union of regions: an area painted in several steps of a fade counts once.
    QRegion painted;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir folder;
    // The clip is written into the temporary folder, which is removed together with its contents
    // when main returns.
    if (ffmpeg.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const QString file = folder.filePath(QStringLiteral("clip.mov"));
    QProcess encode;
    encode.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-frames:v",
                          QString::number(kHUDBenchFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", file});
    // Waits up to ten minutes. The call also returns false if the process did not start, so that
    // case ends here as well.
    if (!encode.waitForFinished(600000) || encode.exitCode() != 0) {
        std::fprintf(stderr, "the clip could not be made\n");
        return 1;
    }
    // The playable is described by hand, so frame count, rate and size have to agree with the
    // arguments given to the encoder.
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QStringLiteral("testsrc2");
    playable->playingCateogory = 1;
    playable->movieFilePath = file;
    playable->frameCount = kHUDBenchFrames;
    playable->fps = 24.0;
    playable->pixelWidth = 1920;
    playable->pixelHeight = 1080;
    auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});

    bool ok = true;
    // Each call builds its own window, clock, player and HUDs; only the timeline is shared between
    // plays. Both pointers may be null, but a caller that passes fadePaints must pass hintRect
    // too, as they are filled together.
    auto play = [&](bool huds, QRegion* fadePaints, QRect* hintRect) {
        KXMainWindow window;
        window.resize(1280, 720);
        auto clock = std::make_shared<KRSteppedPlaybackClock>();
        KXTestPlaybackController player(&window, clock);
        KXPlaybackView& view = *player.playbackView();
        view.setGeometry(0, 0, 1280, 720);
        window.show();
        // The timeline is shared, so the second play would otherwise start where the first one
        // stopped.
        timeline->setPlayhead(0);
        view.setTimeline(timeline);
        // Playing starts once the view has a picture rectangle, or after 30 seconds at the latest.
        QDeadlineTimer ready(30000);
        while (view.pictureRect().isEmpty() && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        // Declared before the two window controllers and so destroyed after them, which matters
        // because they are handed plain pointers to their contents.
        auto controlsContent = std::make_unique<KXMainAbstractViewController>();
        auto* card = new KXHUDWindowContentView;
        card->resize(400, 60);
        controlsContent->setView(card);
        KXPressAltToPanHUDContentController hintContent;
        KXPlaybackControlsHUDWindowController controls;
        KXPressAltToPanHUDWindowController hint;
        // Both HUD controllers are set up in the bare play as well and merely not shown. The
        // comparison is thus about showing them, not about their existence.
        controls.initWithParentView(&view, controlsContent.get(), &window, &player);
        hint.initWithParentView(&view, &hintContent, &window, &player);
        // The centre of the 1280 x 720 window, so the pointer position does not depend on the
        // machine.
        KPOverlayPanel::setLastPointerPosition(&window, QPointF(640, 360));
        if (huds)
            controls.orderFrontPlaybackViewHUD();

        // Read after the window, player and HUDs are in place, which keeps their creation out of
        // the time per frame.
        const double started = hudBenchCpu();
        view.play();
        // A stepped clock never drops a frame: the work per frame, also on a loaded machine.
        for (int n = 1; n < kHUDBenchFrames; ++n) {
            // True for n = 1, 13, 25 up to 229: the hint is brought up 20 times, once for each
            // half second of clip.
            if (huds && n % 12 == 1) {
                hint.orderFrontPlaybackViewHUD(); // a zoom starts: the hint fades in
                hint.startTimerForOrderOutHUD();
            }
            // One step is exactly one frame. Events are processed before the next step, so that
            // the work a frame triggers can run within the measured loop.
            clock->advance(1.0 / 24);
            QCoreApplication::processEvents();
        }
        // The loop starts at 1 and makes 239 steps, hence the divisor of one less than the frame
        // count.
        const double perFrame = (hudBenchCpu() - started) / double(kHUDBenchFrames - 1);
        view.stop();
        if (fadePaints) {
            // Lets timers and fades left over from the play run out for 300 ms, so that they do
            // not mix with the fade recorded below.
            QDeadlineTimer settle(300);
            while (!settle.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The hint is taken away and the resulting events are handled before the filter is
            // installed. The recording then holds the repaints of its reappearance only.
            hint.playbackViewHUD()->setFadePanel(false);
            hint.playbackViewHUD()->orderOut();
            QCoreApplication::processEvents();
            HUDBenchPaints paints;
            view.installEventFilter(&paints);
            hint.orderFrontPlaybackViewHUD();
            QDeadlineTimer fade(400);
            while (!fade.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The filter is removed before its object goes out of scope. The hint's position is
            // then converted from window to view coordinates, the system in which the paint
            // regions were recorded.
            view.removeEventFilter(&paints);
            *fadePaints = paints.painted;
            *hintRect = QRect(view.mapFrom(&window, hint.playbackViewHUD()->pos()), hint.playbackViewHUD()->size());
        }
        return perFrame;
    };

    const double bare = play(false, nullptr, nullptr);
    QRegion fadePaints;
    QRect hintRect;
    const double withHUDs = play(true, &fadePaints, &hintRect);
    std::printf("per frame: bare %.2f ms, with the controls and a fading hint %.2f ms\n", bare * 1e3, withHUDs * 1e3);
    // A bare frame of 5.0 ms would allow 5.5 ms with the HUDs.
    ok = korvaneBenchGoal("frame time with HUDs / without", withHUDs / bare, "<=", 1.1, "x") && ok;
    // What is left after cutting out the hint's rectangle; repaints that stay inside it leave an
    // empty region with a rectangle count of 0.
    const QRegion outside = fadePaints.subtracted(QRegion(hintRect));
    std::printf("fade repaints: %lld rectangles, bounding %dx%d, hint %dx%d\n", (long long)fadePaints.rectCount(),
                fadePaints.boundingRect().width(), fadePaints.boundingRect().height(), hintRect.width(), hintRect.height());
    ok = korvaneBenchGoal("fade repaint outside the hint's rectangle", double(outside.rectCount()), "<=", 0.0, " rectangles") &&
         ok;
    // An empty recording would meet the previous goal without proving anything, so at least one
    // repaint has to have been seen.
    ok = korvaneBenchGoal("fade repaints seen", fadePaints.isEmpty() ? 0.0 : 1.0, ">=", 1.0) && ok;
    return ok ? 0 : 1;
}
