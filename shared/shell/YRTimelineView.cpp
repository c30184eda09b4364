/*
 * Turns the data source's clips into a row of bar layers and pointer positions into seeker and
 * playhead moves. reloadData fills two parallel lists, mClipLayers and mClipObjects, in which one
 * index names the same clip, and asks for a layout; the content layer calls back into
 * layoutSublayersOfLayer, which gives the bars their frames. A pointer x becomes a share of the
 * active width, then an absolute frame, then a (clip, frame) path. The seeker goes to that path
 * first, and the playhead follows mSeekerPosition if the delegate agrees.
 */
#include "shared/shell/YRTimelineView.h"

#include "logging/KULogger.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPException.h"
#include "platform/core/KPTimer.h"
#include "platform/ui/KPAnimation.h"
#include "shared/library/KXSharedLog.h"
#include "shared/shell/YRShadowLayer.h"
#include "shared/shell/YRTimelineClipLayer.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineLayer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>

namespace G = YRTimelineGeometry;
using YRTimelineIndexPath::indexPathForFrame;
using YRTimelineIndexPath::KUIndexPath;

namespace {
constexpr double kLayoutAnimationDuration = 0.15;

// Animates size and place apart: bounds keep a zero origin, and position is the frame's centre. A
// bar going from x 0, width 100 to x 0, width 200 thus moves its position from 50 to 100. The
// layer's own frame is not touched here; the caller sets it afterwards.
void animateFrame(KPLayer& layer, const QRectF& from, const QRectF& to)
{
    auto bounds = KPAnimation::animationWithKeyPath(QStringLiteral("bounds"));
    bounds->setFromValue(QRectF(QPointF(), from.size()));
    bounds->setToValue(QRectF(QPointF(), to.size()));
    bounds->setDuration(kLayoutAnimationDuration);
    auto position = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
    position->setFromValue(from.center());
    position->setToValue(to.center());
    position->setDuration(kLayoutAnimationDuration);
    layer.addAnimation(bounds, QStringLiteral("bounds"));
    layer.addAnimation(position, QStringLiteral("position"));
}
} // namespace

YRTimelineViewDataSource::~YRTimelineViewDataSource() = default;

std::optional<QString> YRTimelineViewDataSource::timelineViewLabelForFrameAtIndexPath(YRTimelineView&, const KUIndexPath&)
{
    return std::nullopt;
}

YRTimelineViewDelegate::~YRTimelineViewDelegate() = default;

std::optional<bool> YRTimelineViewDelegate::canSeekInTimelineView(YRTimelineView&)
{
    return std::nullopt;
}

std::optional<bool> YRTimelineViewDelegate::timelineViewShouldMovePlayheadToFrameAtIndexPath(YRTimelineView&,
                                                                                             const KUIndexPath&, bool)
{
    return std::nullopt;
}

YRTimelineView::YRTimelineView(QWidget* parent)
    : KPLayerHostWidget(YRTimelineLayer::layer(), parent),
      mContentLayer(std::static_pointer_cast<YRTimelineLayer>(rootLayer())), mPlayheadPosition(indexPathForFrame(0, 0))
{
    // Without tracking, Qt sends move events only while a button is held, and the seeker could not
    // follow a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    mContentLayer->setLayoutDelegate([this](KPLayer& layer) { layoutSublayersOfLayer(layer); });
    mCursorCheckTimer = KPTimer::scheduledTimerOnMainLoop(
        0.5, [this](KPTimer&) { checkCursor(); }, QVariant(), true);
    setBackgroundColor(QColor());
}

YRTimelineView::~YRTimelineView()
{
    // Both callbacks capture this. contentLayer() hands out shared pointers, so the layer can
    // outlive the view and must not call back into it.
    if (mCursorCheckTimer)
        mCursorCheckTimer->invalidate();
    mContentLayer->setLayoutDelegate(nullptr);
}

void YRTimelineView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    mContentLayer->setValue(color.isValid() ? QVariant(color) : QVariant(), QStringLiteral("backgroundColor"));
}

void YRTimelineView::logError(const QString& message)
{
    const QVariantMap metaData{{QStringLiteral("class"), QStringLiteral("YRTimelineView")},
                               {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[YRTimelineView reloadData]")},
                               {QStringLiteral("pointer"), QString::asprintf("%p", static_cast<const void*>(this))}};
    KULogger::logMessage(message, 0, QStringLiteral("error"), KXSharedLogModule, metaData);
}

void YRTimelineView::reloadData()
{
    if (!mDataSource) {
        logError(QStringLiteral("TimelineView needs a dataSource that conforms to the YRTimelineViewDataSource protocol."));
        return;
    }
    // The next layout places the bars without animation and clears the flag itself.
    mLayoutAtOnce = true;
    QList<KXVideoVersionRef> clips;
    QList<ClipLayerRef> layers;
    mTotalFramesOfClips = 0;
    // The clip is looked up before the lists are replaced, so the playhead can follow it to its
    // new index. With clips A, B, C and the playhead on frame 7 of C, a reload giving C, A leads
    // to clip 0, frame 7.
    const quint64 playheadClip = YRTimelineIndexPath::clip(mPlayheadPosition);
    const KXVideoVersionRef clipUnderPlayhead =
        playheadClip < quint64(mClipObjects.size()) ? mClipObjects.at(qsizetype(playheadClip)) : nullptr;
    bool failed = false;
    try {
        const qint64 n = mDataSource->numberOfClipsInTimelineView(*this);
        for (qint64 i = 0; i < n; ++i) {
            const KXVideoVersionRef clip = mDataSource->timelineViewClipForIndex(*this, quint64(i));
            // A clip that is already in the timeline keeps its layer, and with it the seeker and
            // playhead set there; a new or null clip gets a new layer.
            const qsizetype old = clip ? mClipObjects.indexOf(clip) : -1;
            ClipLayerRef layer =
                old >= 0 && old < mClipLayers.size() ? mClipLayers.at(old) : YRTimelineClipLayer::layerWithClip(clip);
            clips.append(clip);
            layers.append(layer);
            mTotalFramesOfClips += quint32(layer->frames());
        }
    } catch (const KPException& exception) {
        // Clips read before the exception are still shown, but the playhead position is left as it
        // was.
        logError(QStringLiteral("Exception: %1").arg(exception.reason()));
        failed = true;
    }
    for (const ClipLayerRef& layer : std::as_const(mClipLayers))
        if (!layers.contains(layer))
            layer->removeFromSuperlayer();
    mClipLayers = layers;
    mClipObjects = clips;
    if (!failed) {
        // A lost clip, or none before as on the first load, sends the playhead to the first frame;
        // that move is refused when there are no clips. A kept clip needs just its new index, and
        // the data source gets no cue call.
        const qsizetype index = clipUnderPlayhead ? mClipObjects.indexOf(clipUnderPlayhead) : -1;
        if (index < 0)
            positionPlayheadOnFrameAtIndexPath(indexPathForFrame(0, 0));
        else
            mPlayheadPosition = indexPathForFrame(YRTimelineIndexPath::frame(mPlayheadPosition), quint64(index));
    }
    mContentLayer->setNeedsLayout();
}

QList<qint32> YRTimelineView::frameCounts() const
{
    QList<qint32> frames;
    frames.reserve(mClipLayers.size());
    for (const ClipLayerRef& layer : mClipLayers)
        frames.append(layer->frames());
    return frames;
}

void YRTimelineView::layoutSublayersOfLayer(KPLayer& layer)
{
    if (&layer != mContentLayer.get())
        return;
    // The flag is used up by this one layout, so later ones, such as after a resize, animate
    // again.
    const bool atOnce = mLayoutAtOnce;
    mLayoutAtOnce = false;
    const QRectF area = mContentLayer->bounds();
    QList<double> labelWidths;
    labelWidths.reserve(mClipLayers.size());
    // A width of -1 marks a bar without a seeker. Otherwise the label's width is an input of the
    // bar layout, which is why a seeker move asks for a new layout.
    for (const ClipLayerRef& clipLayer : std::as_const(mClipLayers))
        labelWidths.append(clipLayer->showsSeeker() ? clipLayer->labelSize().width() : -1.0);
    const QList<QRectF> bars = G::barLayout(frameCounts(), labelWidths, area.width(), area.height());
    for (qsizetype i = 0; i < mClipLayers.size(); ++i) {
        const ClipLayerRef& clipLayer = mClipLayers.at(i);
        const QRectF frame = G::flipped(bars.at(i), area.height());
        const QRectF old = clipLayer->frame();
        // A new layer has no earlier place to move from, so it gets its frame before it is
        // inserted and is not animated.
        if (!clipLayer->superlayer()) {
            clipLayer->setFrame(frame);
            clipLayer->setNeedsLayout();
            mContentLayer->insertSublayer(clipLayer, int(i));
            continue;
        }
        if (old == frame)
            continue;
        if (!atOnce && !old.isEmpty())
            animateFrame(*clipLayer, old, frame);
        clipLayer->setFrame(frame);
        clipLayer->setNeedsLayout(); // the label follows the new bounds
    }
    const auto shadow = mContentLayer->topShadowLayer();
    // The strip is given with y up: at a height of 50 it starts at 42, and the flip puts it at y
    // 0, over the top 8 points.
    shadow->setFrame(G::flipped(QRectF(0, area.height() - 8, area.width(), 8), area.height()));
    if (!shadow->superlayer())
        mContentLayer->addSublayer(shadow);
    updateContentScale();
}

void YRTimelineView::layoutIfNeeded()
{
    if (mContentLayer->frame() != QRectF(rect())) {
        mContentLayer->setFrame(QRectF(rect()));
        mContentLayer->setNeedsLayout();
    }
    mContentLayer->layoutSublayers();
}

void YRTimelineView::updateContentScale()
{
    yrSetContentScaleOnSubLayersTo(*mContentLayer, devicePixelRatioF());
}

void YRTimelineView::positionSeekerOnFrameAtIndexPath(const std::optional<KUIndexPath>& path)
{
    ClipLayerRef target;
    if (path && YRTimelineIndexPath::clip(*path) < quint64(mClipLayers.size()))
        target = mClipLayers.at(qsizetype(YRTimelineIndexPath::clip(*path)));
    if (mSeekerPosition) {
        const quint64 current = YRTimelineIndexPath::clip(*mSeekerPosition);
        if (current < quint64(mClipLayers.size()) && mClipLayers.at(qsizetype(current)) != target)
            mClipLayers.at(qsizetype(current))->hideSeeker();
    }
    if (target) {
        const std::optional<QString> label =
            mDataSource ? mDataSource->timelineViewLabelForFrameAtIndexPath(*this, *path) : std::nullopt;
        target->setSeekerLabelString(label.value_or(QString()));
        const quint64 frame = YRTimelineIndexPath::frame(*path);
        // -1 stands for no frame; in a clip of 100 frames, 99 is the last one accepted.
        // showsSeeker is then read back, so a refused frame also clears mSeekerPosition.
        target->setSeekerFrameIdx(frame < quint64(target->frames()) ? qint32(frame) : -1);
        // A frame beyond the clip is refused like a clip beyond the timeline.
        mSeekerPosition = target->showsSeeker() ? path : std::nullopt;
    } else {
        mSeekerPosition = std::nullopt;
    }
    mContentLayer->setNeedsLayout();
}

// Clears the marks in the bars only; mSeekerPosition keeps its last value.
void YRTimelineView::hideSeeker()
{
    for (const ClipLayerRef& layer : std::as_const(mClipLayers))
        layer->hideSeeker();
}

void YRTimelineView::hidePlayhead()
{
    for (const ClipLayerRef& layer : std::as_const(mClipLayers))
        layer->hidePlayhead();
}

bool YRTimelineView::positionPlayheadOnFrameAtIndexPath(const std::optional<KUIndexPath>& path)
{
    if (!path || YRTimelineIndexPath::clip(*path) >= quint64(mClipLayers.size()))
        return false;
    const ClipLayerRef target = mClipLayers.at(qsizetype(YRTimelineIndexPath::clip(*path)));
    const quint64 frame = YRTimelineIndexPath::frame(*path);
    // The frame is checked before anything changes, so a refused move leaves the playhead shown.
    if (frame >= quint64(quint32(target->frames())))
        return false;
    const quint64 current = YRTimelineIndexPath::clip(mPlayheadPosition);
    if (current < quint64(mClipLayers.size()) && mClipLayers.at(qsizetype(current)) != target)
        mClipLayers.at(qsizetype(current))->hidePlayhead();
    target->setPlayheadFrameIdx(qint32(frame));
    mPlayheadPosition = *path;
    // The new position must be stored by now, because the data source may read it from the view
    // during this call.
    if (mDataSource)
        mDataSource->cuePointAtCurrentFrameForTimelineView(*this);
    return true;
}

// A null clip or one not in the timeline is refused; the first match counts if a clip occurs
// twice.
bool YRTimelineView::positionPlayheadOnFrame(quint32 frame, const KXVideoVersionRef& clip)
{
    const qsizetype index = clip ? mClipObjects.indexOf(clip) : -1;
    if (index < 0)
        return false;
    return positionPlayheadOnFrameAtIndexPath(indexPathForFrame(frame, quint64(index)));
}

std::optional<YRTimelineView::KUIndexPath> YRTimelineView::indexPathForRelativePosition(double position) const
{
    const std::optional<quint64> absolute = G::absolutePositionForRelativePosition(position, mTotalFramesOfClips);
    if (!absolute)
        return std::nullopt;
    return indexPathForAbsolutePosition(*absolute);
}

std::optional<YRTimelineView::KUIndexPath> YRTimelineView::indexPathForAbsolutePosition(quint64 position) const
{
    QList<qint32> frames;
    frames.reserve(mClipObjects.size());
    // A null clip or an unknown count adds 0 instead of being skipped, so that list positions stay
    // equal to clip indexes.
    for (const KXVideoVersionRef& clip : mClipObjects)
        frames.append(clip ? qint32(clip->frameCount().value_or(0)) : 0);
    const auto found = G::clipFrameForAbsolutePosition(frames, position);
    if (!found)
        return std::nullopt;
    return indexPathForFrame(found->second, found->first);
}

quint32 YRTimelineView::totalNumberOfFramesInClips() const
{
    quint32 total = 0;
    for (const KXVideoVersionRef& clip : mClipObjects)
        total += clip ? quint32(clip->frameCount().value_or(0)) : 0;
    return total;
}

QRectF YRTimelineView::activeArea() const
{
    return QRectF(rect()).adjusted(5, 5, -5, -5);
}

// Measured from the left inset: in a view 210 wide, x 5 gives 0, x 105 gives 0.5 and x 205 gives
// 1. Points in the side margins fall outside 0 to 1, which the drag and release steps clamp.
double YRTimelineView::relativePosition(const QPointF& point) const
{
    return (point.x() - 5.0) / activeArea().width();
}

bool YRTimelineView::delegateAllowsPlayheadMove(const KUIndexPath& path, bool dragging)
{
    return mDelegate && mDelegate->timelineViewShouldMovePlayheadToFrameAtIndexPath(*this, path, dragging).value_or(false);
}

void YRTimelineView::mouseEntered(const QPointF& point)
{
    if (mClipObjects.isEmpty())
        return;
    mSeekerEnabled = mDelegate && mDelegate->canSeekInTimelineView(*this).value_or(false);
    if (!mSeekerEnabled)
        return;
    setFocus(Qt::MouseFocusReason);
    // The cursor is saved just once per hiding; a second save would store the blank one and lose
    // the real shape.
    if (!mCursorHidden) {
        mShownCursor = cursor();
        setCursor(Qt::BlankCursor);
        mCursorHidden = true;
    }
    if (isActiveWindow()) {
        positionSeekerOnFrameAtIndexPath(indexPathForRelativePosition(relativePosition(point)));
        mContentLayer->setNeedsLayout();
    }
}

void YRTimelineView::mouseMoved(const QPointF& point)
{
    if (mSeekerEnabled)
        positionSeekerOnFrameAtIndexPath(indexPathForRelativePosition(relativePosition(point)));
}

void YRTimelineView::mouseExited()
{
    resetCursor();
}

void YRTimelineView::mouseDraggedToPoint(const QPointF& point)
{
    if (!mSeekerEnabled)
        return;
    // Clamping keeps a drag past an end at that end: at a width of 210, x 300 gives 1.475 and
    // becomes 1.
    const std::optional<KUIndexPath> path = indexPathForRelativePosition(std::clamp(relativePosition(point), 0.0, 1.0));
    if (!path)
        return;
    positionSeekerOnFrameAtIndexPath(path);
    // mSeekerPosition is used instead of path because the seeker may have refused the path and
    // cleared its position.
    if (mSeekerPosition && delegateAllowsPlayheadMove(*mSeekerPosition, true))
        positionPlayheadOnFrameAtIndexPath(mSeekerPosition);
}

void YRTimelineView::mouseUpAtPoint(const QPointF& point)
{
    const std::optional<KUIndexPath> path = indexPathForRelativePosition(std::clamp(relativePosition(point), 0.0, 1.0));
    if (!path)
        return;
    // The seeker already stands at the release point, as mouseReleaseEvent runs the drag step
    // first; the delegate is now asked with dragging false.
    if (mSeekerPosition && delegateAllowsPlayheadMove(*mSeekerPosition, false))
        positionPlayheadOnFrameAtIndexPath(mSeekerPosition);
    // A leave during the press was ignored, so the cursor comes back here when the button is let
    // go outside.
    if (!activeArea().contains(point))
        resetCursor();
}

void YRTimelineView::resetCursor()
{
    hideSeeker();
    mContentLayer->setNeedsLayout();
    if (mCursorHidden) {
        setCursor(mShownCursor);
        mCursorHidden = false;
    }
}

void YRTimelineView::checkCursor()
{
    // Where the platform tells no pointer position, the leave event is the only way out.
    if (!mCursorHidden || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // Catches a pointer that left without an event reaching the view. A drag with the left button
    // may go outside and keeps the cursor hidden.
    const QPointF point = mapFromGlobal(QCursor::pos());
    if (!activeArea().contains(point) && QGuiApplication::mouseButtons() != Qt::LeftButton)
        resetCursor();
}

void YRTimelineView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    // During a press the inside state is not updated; the release sets it from its own point.
    if (mTrackingPress) {
        mouseDraggedToPoint(point);
        return;
    }
    const bool inside = activeArea().contains(point);
    // The order matters: entering decides whether the seeker is enabled before the first move uses
    // it, and the exit comes last to hide what that move showed.
    if (inside && !mPointerInside) {
        mPointerInside = true;
        mouseEntered(point);
    }
    if (mPointerInside)
        mouseMoved(point);
    if (!inside && mPointerInside) {
        mPointerInside = false;
        mouseExited();
    }
}

void YRTimelineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (!activeArea().contains(point) || !mSeekerEnabled || !mSeekerPosition)
        return; // no seeker position: the press is ignored, nothing is tracked
    if (delegateAllowsPlayheadMove(*mSeekerPosition, false))
        positionPlayheadOnFrameAtIndexPath(mSeekerPosition);
    mTrackingPress = true;
}

void YRTimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mTrackingPress || event->button() != Qt::LeftButton)
        return;
    mTrackingPress = false;
    const QPointF point = event->position();
    mouseDraggedToPoint(point);
    mouseUpAtPoint(point);
    mPointerInside = activeArea().contains(point);
}

void YRTimelineView::leaveEvent(QEvent* event)
{
    KPLayerHostWidget::leaveEvent(event);
    // While pressed, the pointer may leave the widget; the release does the clean-up instead.
    if (mPointerInside && !mTrackingPress) {
        mPointerInside = false;
        mouseExited();
    }
}

void YRTimelineView::resizeEvent(QResizeEvent* event)
{
    KPLayerHostWidget::resizeEvent(event);
    mContentLayer->setNeedsLayout();
}

void YRTimelineView::showEvent(QShowEvent* event)
{
    KPLayerHostWidget::showEvent(event);
    updateContentScale();
}

bool YRTimelineView::event(QEvent* event)
{
    // A move to a screen of another pixel ratio.
    if (event->type() == QEvent::ScreenChangeInternal)
        updateContentScale();
    return KPLayerHostWidget::event(event);
}
