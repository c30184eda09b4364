// The timeline's playhead moving over 500 clips, against a hand-written widget that paints the
// same two indicator rectangles over a cached strip image; and a navigator of 5,000 segments:
// its rebuild against computing the same spans and the titles as shown (cut at the end), its
// full repaint against painting the same rectangles and cut titles with QPainter. Then the
// timeline controller's goals (KXTimelineControllerBench.cpp).
#include "bench/KorvaneBenchGoal.h"
#include "bench/ui/KXTimelineControllerBench.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPFonts.h"
#include "shared/shell/YRTimelineClipLayer.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kClips = 500;
constexpr int kClipFrames = 100;
// At 100 frames a clip, 600 moves step through six clips, numbers 100 to 105, one frame at a time.
constexpr int kMoves = 600;
constexpr int kSegments = 5000;

// Serves the view from a plain list. An index must be below the reported count, because at() does
// not accept one beyond the end.
struct Clips : YRTimelineViewDataSource
{
    qint64 numberOfClipsInTimelineView(YRTimelineView&) override { return versions.size(); }
    KXVideoVersionRef timelineViewClipForIndex(YRTimelineView&, quint64 index) override
    {
        return versions.at(qsizetype(index));
    }
    void cuePointAtCurrentFrameForTimelineView(YRTimelineView&) override {}
    QList<KXVideoVersionRef> versions;
};

// Records the rectangles of every paint.
struct PaintRecorder : QObject
{
    // Notes the region before the widget paints and returns false, so the event goes on to the
    // widget and the painting takes place as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    QList<QRegion> regions;
};

// The hand-written strip: a cached image of the bars and the two indicators filled over it.
class HandStrip : public QWidget
{
public:
    QImage strip;
    QRectF playhead, seeker;
    // Marks both the old and the new place for repainting; without the first, the old indicator
    // would stay on screen. toAlignedRect() rounds outwards, so pixels that a fractional rectangle
    // covers partly are included. Qt joins the two updates into one paint event when the loop next
    // turns.
    void moveTo(const QRectF& next)
    {
        update(playhead.toAlignedRect());
        playhead = next;
        update(playhead.toAlignedRect());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // Restores the bars under the exposed part before the indicators go over it. Source and
        // target rectangles are the same, which requires the image to match the widget's size and
        // coordinates.
        painter.drawImage(event->rect(), strip, event->rect());
        painter.fillRect(playhead, QColor::fromRgbF(1.0f, 0.502f, 0.0f, 0.8f));
        painter.fillRect(seeker, QColor::fromRgbF(0.4f, 0.6f, 0.8f, 0.8f));
    }
};

struct Segments : YRTimelineNavigatorViewDataSource
{
    qint64 numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView&) override { return kSegments; }
    float timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        // Lengths repeat every seven segments: index 0 gives 24, index 6 gives 24 + 6 * 24 = 168,
        // and index 7 gives 24 again.
        return float(24 + index % 7 * 24);
    }
    QString timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        return titles.at(qsizetype(index));
    }
    QStringList titles;
};

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is made, as that is when Qt chooses its platform plugin. A value
    // already in the environment is kept, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    // The folder is declared before the manager and so is destroyed after it: the temporary
    // directory is still there for as long as the manager lives.
    KDModelManager manager(QDir(folder.path()).filePath(QStringLiteral("Library.kxdb")),
                           models.isEmpty() ? QString() : models.last());
    const KDManagedObjectContextRef context =
        manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    if (!context) {
        std::puts("no library could be opened");
        return 1;
    }
    Clips clips;
    for (int i = 0; i < kClips; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
        clip->setDuration(kClipFrames);
        version->setVideoClip(clip);
        // The clips are trimmed to frames 10 to 80, while the moves below run over frames 0 to 99
        // and so pass outside the trimmed part at both ends.
        version->setInPoint(10);
        version->setOutPointInclusive(80);
        clips.versions.append(version);
    }

    // The timeline: every move repaints the bars whose indicator changed, and only those.
    YRTimelineView view;
    // 2,010 points for 500 clips leave about 4 points a clip, so the bars are narrow.
    view.resize(2010, 30);
    view.setDataSource(&clips);
    view.reloadData();
    view.show();
    view.layoutIfNeeded();
    // Clip 250 is well away from clips 100 to 105, where the playhead moves, so the seeker's bar
    // is not among those that should change.
    view.positionSeekerOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(50, 250));
    // The seeker's bar widens over 0.15 s: the moves start once it stands.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 400)
        QApplication::processEvents();
    PaintRecorder recorder;
    // Installed after the wait, so that the paints of the first showing and of the seeker's
    // widening are not recorded.
    view.installEventFilter(&recorder);
    int overreach = 0;
    int moves = 0;
    const double timeline = korvaneBenchFastest(5, [&] {
        for (int frame = 0; frame < kMoves; ++frame) {
            const int clip = 100 + frame / kClipFrames;
            // The frame of the bar that holds the playhead now, taken before the move because the
            // position is overwritten by it.
            const QRectF before = view.clipLayers().at(int(YRTimelineIndexPath::clip(view.playheadPosition())))->frame();
            recorder.regions.clear();
            view.positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(frame % kClipFrames, clip));
            QApplication::processEvents();
            // Within a clip both frames are the same bar; on the step from clip 100 to 101 the
            // union covers the two neighbours. A paint that reaches outside this rectangle is
            // counted. The count runs on through the repeated passes, so one stray paint in any of
            // them misses the goal of 0. Recording and checking lie inside the timed part and are
            // charged to the view.
            const QRect changed = (before | view.clipLayers().at(clip)->frame()).toAlignedRect();
            for (const QRegion& region : std::as_const(recorder.regions))
                overreach += !changed.contains(region.boundingRect());
            ++moves;
        }
    });
    view.removeEventFilter(&recorder);

    // The same indicator rectangles in the strip, worked out beforehand.
    QList<QRectF> indicators;
    for (int frame = 0; frame < kMoves; ++frame) {
        const QRectF bar = view.clipLayers().at(100 + frame / kClipFrames)->frame();
        // indicatorRect() is given the bar's width and height alone, so its result is relative to
        // the bar and is then moved by the bar's corner into the strip's coordinates.
        const QRectF r = YRTimelineGeometry::indicatorRect(frame % kClipFrames, kClipFrames, bar.width(), bar.height());
        indicators.append(r.translated(bar.topLeft()));
    }
    HandStrip hand;
    hand.resize(view.size());
    // Taken from the view itself at the same size, so that the baseline copies the same bars and
    // its loop has nothing left to compute.
    hand.strip = view.grab().toImage();
    hand.seeker = QRectF(1000, 5, 4, 24);
    hand.show();
    QApplication::processEvents();
    const double baseline = korvaneBenchFastest(5, [&] {
        for (const QRectF& indicator : std::as_const(indicators)) {
            hand.moveTo(indicator);
            QApplication::processEvents();
        }
    });
    std::printf("%d playhead moves over %d clips: %.2f ms, hand-written strip %.2f ms; paints beyond the changed bars: %d "
                "of %d moves\n",
                kMoves, kClips, timeline * 1e3, baseline * 1e3, overreach, moves);
    bool ok = korvaneBenchGoal("playhead move / hand-written strip", timeline / baseline, "<=", 2.0);
    ok = korvaneBenchGoal("paints beyond the changed bars", overreach, "<=", 0) && ok;

    // The navigator: rebuild and one full repaint.
    Segments segments;
    for (int i = 0; i < kSegments; ++i)
        segments.titles.append(
            QStringLiteral("A%1C%2_take %3").arg(i / 100 + 1, 3, 10, QLatin1Char('0')).arg(i % 100).arg(i % 9));
    YRTimelineNavigatorView navigator;
    // 150,000 points wide, an average of 30 points a segment.
    navigator.resize(kSegments * 30, 30);
    navigator.setDataSource(&segments);
    const double rebuild = korvaneBenchFastest(5, [&] { navigator.reloadData(); });
    const QFont font = KPFonts::fontNamed(QStringLiteral("Miso"), 12).value_or(QFont());
    const QFontMetricsF metrics(font);
    QList<QRectF> spans;
    QStringList titles;
    // The spans and the titles as the segments show them: cut to the room beside the margins.
    const double computed = korvaneBenchFastest(5, [&] {
        const qint64 n = segments.numberOfSegmentsForTimelineNavigator(navigator);
        QList<float> lengths;
        for (qint64 j = 0; j < n; ++j)
            lengths.append(segments.timelineNavigatorLengthOfSegmentAtIndex(navigator, quint64(j)));
        // The spans have to come before the titles, as each title is cut to the width of its own
        // span.
        spans = YRTimelineGeometry::segmentLayout(lengths, navigator.width(), navigator.height()).spans;
        titles.clear();
        for (qint64 j = 0; j < n; ++j)
            titles.append(metrics.elidedText(segments.timelineNavigatorTitleOfSegmentAtIndex(navigator, quint64(j)),
                                             Qt::ElideRight, spans[j].width() - 6));
    });
    std::printf("navigator of %d segments: rebuild %.2f ms, spans and cut titles %.2f ms\n", kSegments, rebuild * 1e3,
                computed * 1e3);
    ok = korvaneBenchGoal("navigator rebuild / spans and cut titles", rebuild / computed, "<=", 2.0) && ok;

    QImage image(navigator.size(), QImage::Format_ARGB32_Premultiplied);
    // Finishes any layout still pending from the rebuild, so that the first repaint is not charged
    // for it.
    navigator.layoutIfNeeded();
    const double repaint = korvaneBenchFastest(5, [&] {
        // The image is cleared in both contenders, so this cost is the same on each side.
        image.fill(Qt::transparent);
        navigator.render(&image);
    });
    const double painted = korvaneBenchFastest(5, [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        for (qsizetype j = 0; j < spans.size(); ++j) {
            const QRectF r(spans[j].x(), 1, spans[j].width(), spans[j].height());
            QLinearGradient gradient(r.topLeft(), r.bottomLeft());
            gradient.setColorAt(0, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
            gradient.setColorAt(1, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
            painter.fillRect(r, gradient);
            painter.setPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f));
            // Moving the edges in by half a point puts the one-point line on pixel centres; with
            // antialiasing on, it would otherwise be spread over two rows of pixels.
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(Qt::white);
            // drawText() takes the baseline, so the ascent is added to put the top of the text 3
            // points below the segment's top. Of the 6 points taken from the width, 4 are the left
            // margin and 2 remain on the right.
            painter.drawText(QPointF(r.x() + 4, r.y() + 3 + metrics.ascent()),
                             metrics.elidedText(segments.titles[j], Qt::ElideRight, r.width() - 6));
        }
    });
    std::printf("navigator of %d segments: full repaint %.2f ms, QPainter %.2f ms\n", kSegments, repaint * 1e3, painted * 1e3);
    ok = korvaneBenchGoal("navigator repaint / QPainter", repaint / painted, "<=", 2.0) && ok;
    // Runs last and in the same context, so the bins it adds are not there during the measurements
    // above. The call stands before && ok so that it runs after a missed goal too.
    ok = kxTimelineControllerBench(context) && ok;
    return ok ? 0 : 1;
}
