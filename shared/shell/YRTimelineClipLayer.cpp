/*
 * Draws one clip's bar and keeps it in step with the library. The setters for playhead and seeker
 * record a frame and ask for a redraw; draw then reads in and out points and cue points afresh
 * from the model and takes its shapes from YRTimelineGeometry. Those shapes have y pointing up, so
 * draw and layoutSublayers flip them. The seeker's label is a sublayer that is in the tree only
 * while layoutSublayers finds the seeker showing. Observers trigger the redraw on model changes,
 * and a deletion notice releases the version or clip.
 */
#include "shared/shell/YRTimelineClipLayer.h"

#include "model/KXCuePoint.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPException.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineIndexPath.h"
#include "shared/shell/YRTimelineSeekerLabelLayer.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace G = YRTimelineGeometry;

YRTimelineClipLayer::Ref YRTimelineClipLayer::layerWithClip(const KXVideoVersionRef& version)
{
    return std::make_shared<YRTimelineClipLayer>(version);
}

YRTimelineClipLayer::YRTimelineClipLayer(const KXVideoVersionRef& version) : YRTimelineSegmentLayer(0)
{
    setCornerRadius(3.0);
    // Made once and kept, but outside the layer tree until layoutSublayers first finds a seeker to
    // show. Its font must be the one labelSize measures with, or the text would not fit its frame.
    mLabelLayer = YRTimelineSeekerLabelLayer::layer();
    mLabelLayer->setFont(YRTimelineSeekerLabelLayer::seekerFont());
    mLabelLayer->setCornerRadius(3.0);
    // Raised before observeVersion, which uses the version unchecked.
    if (!version)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("YRTimelineClipLayer requires a valid clip object for initialization."));
    mVersion = version;
    observeVersion();
}

YRTimelineClipLayer::~YRTimelineClipLayer() = default;

// Needs mVersion to be set. For a version without a clip, cue points and deletions stay
// unobserved, since the context is reached through the clip.
void YRTimelineClipLayer::observeVersion()
{
    const auto redraw = [this](const QString&, KPObject*, const KPKeyValueChange&) { setNeedsDisplay(); };
    mInPointObservation = kpObserve(mVersion.get(), QStringLiteral("inPoint"), {}, redraw);
    mOutPointObservation = kpObserve(mVersion.get(), QStringLiteral("outPointInclusive"), {}, redraw);
    mClip = mVersion->videoClip();
    if (!mClip)
        return;
    mCuePointsObservation = kpObserve(mClip.get(), QStringLiteral("cuePoints"), {}, redraw);
    if (const KPManagedObjectContext* context = mClip->managedObjectContext())
        mContextObservation = KPNotificationObservation(KPManagedObjectContextObjectsDidChangeNotification, context,
                                                        [this](const KPNotification& n) { objectsDidChange(n); });
}

// Version and clip are checked separately, as either may be deleted without the other. The
// observations end before the reference is released, while the observed object still exists. With
// the version gone, frames() is 0 and draw stops after the base class's part.
void YRTimelineClipLayer::objectsDidChange(const KPNotification& notification)
{
    const QVariantList deleted = notification.userInfo.value(KPDeletedObjectsKey).toList();
    for (const QVariant& value : deleted) {
        const KPObjectRef object = kpObjectFromValue(value);
        if (!object)
            continue;
        if (mVersion && object.get() == mVersion.get()) {
            mInPointObservation.reset();
            mOutPointObservation.reset();
            mVersion.reset();
            mShowsPlayhead = mShowsSeeker = false;
            setNeedsDisplay();
        }
        if (mClip && object.get() == mClip.get()) {
            mCuePointsObservation.reset();
            mClip.reset();
            setNeedsDisplay();
        }
    }
    if (!mVersion && !mClip)
        mContextObservation.reset();
}

qint32 YRTimelineClipLayer::frames() const
{
    return mVersion ? qint32(mVersion->frameCount().value_or(0)) : 0;
}

// An index outside the clip is kept as given and merely hides the playhead, which is how -1 works
// for hidePlayhead.
void YRTimelineClipLayer::setPlayheadFrameIdx(qint32 frameIdx)
{
    mPlayheadFrameIdx = frameIdx;
    mShowsPlayhead = frameIdx >= 0 && frameIdx < frames();
    setNeedsDisplay();
}

// Unlike the playhead's, an index outside the clip is stored as -1. The member starts at 0, so the
// first call to hide still goes through and later ones return early. Layout is requested as well
// because the label moves with the seeker.
void YRTimelineClipLayer::setSeekerFrameIdx(qint32 frameIdx)
{
    const bool inside = frameIdx >= 0 && frameIdx < frames();
    if (!inside && !mShowsSeeker && mSeekerFrameIdx == -1)
        return; // hidden already: nothing to draw or place again
    mSeekerFrameIdx = inside ? frameIdx : -1;
    mShowsSeeker = inside;
    setNeedsDisplay();
    setNeedsLayout();
}

QString YRTimelineClipLayer::seekerLabelString() const
{
    return mLabelLayer->string();
}

// Only passes the text on. The label's frame is worked out from it in layoutSublayers, which
// setSeekerFrameIdx requests.
void YRTimelineClipLayer::setSeekerLabelString(const QString& label)
{
    mLabelLayer->setString(label);
}

QSizeF YRTimelineClipLayer::labelSize() const
{
    if (!mShowsSeeker)
        return QSizeF(0, 0);
    const QFontMetricsF metrics(YRTimelineSeekerLabelLayer::seekerFont());
    return QSizeF(metrics.horizontalAdvance(seekerLabelString()), metrics.height());
}

QRectF YRTimelineClipLayer::seekerRectForFrameIdx(qint32 frameIdx) const
{
    return G::indicatorRect(frameIdx, frames(), bounds().width(), bounds().height());
}

void YRTimelineClipLayer::draw(QPainter& painter, const QRectF& area) const
{
    YRTimelineSegmentLayer::draw(painter, area);
    const qint32 count = frames();
    if (!mVersion || count <= 0)
        return;
    const double w = bounds().width();
    const double h = bounds().height();
    // An unset point becomes -1, and inOutRegions then gives neither region, even if the other
    // point is set.
    const qint64 in = mVersion->inPoint().value_or(-1);
    const qint64 out = mVersion->outPointInclusive().value_or(-1);

    const G::InOutRegions regions = G::inOutRegions(in, out, count, w, h);
    for (const std::optional<QRectF>& region : {regions.in, regions.out}) {
        if (!region)
            continue;
        const QRectF r = G::flipped(*region, h);
        QLinearGradient gradient(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        gradient.setColorAt(0, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
        gradient.setColorAt(1, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
        painter.fillRect(r, gradient);
    }

    const QList<double> markers = G::frameMarkerXs(count, w);
    if (!markers.isEmpty()) {
        painter.save();
        // Without antialiasing the thin lines stay sharp instead of spreading over two pixel
        // columns.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f), 1.0));
        for (double x : markers)
            painter.drawLine(QPointF(x, h - 0.5), QPointF(x, 0));
        painter.restore();
    }

    if (mShowsPlayhead)
        painter.fillRect(G::flipped(G::indicatorRect(mPlayheadFrameIdx, count, w, h), h),
                         G::playheadColor(in, out, mPlayheadFrameIdx));

    const QList<KXCuePointRef> cuePoints = mClip ? mClip->cuePoints() : QList<KXCuePointRef>();
    // The seeker is painted after the playhead and would cover it, so it is left out when both are
    // on the same frame.
    if (mShowsSeeker && mSeekerFrameIdx != mPlayheadFrameIdx) {
        bool onCuePoint = false;
        for (const KXCuePointRef& cuePoint : cuePoints)
            onCuePoint = onCuePoint || cuePoint->framePosition().value_or(-1) == mSeekerFrameIdx;
        painter.fillRect(G::flipped(G::indicatorRect(mSeekerFrameIdx, count, w, h), h), G::seekerColor(onCuePoint));
    }

    // Cue points are painted last and so lie over both indicators.
    for (const KXCuePointRef& cuePoint : cuePoints) {
        const G::CuePointShape shape =
            G::cuePointShape(cuePoint->framePosition().value_or(0), cuePoint->duration().value_or(0), count, w, h);
        QPainterPath path;
        path.addPolygon(G::flipped(shape.marker, h));
        path.closeSubpath();
        painter.fillPath(path, G::cuePointColor());
        if (shape.durationBar)
            painter.fillRect(G::flipped(*shape.durationBar, h), G::cuePointColor());
    }
}

void YRTimelineClipLayer::layoutSublayers()
{
    clearNeedsLayout();
    // The label is sized for the text it holds now. When the seeker hides, the text is cleared as
    // the label leaves the tree, so it has to be set again once the seeker returns.
    if (mShowsSeeker) {
        const double h = bounds().height();
        const QRectF label = G::seekerLabelRect(mSeekerFrameIdx, frames(), bounds().width(), h, labelSize());
        mLabelLayer->setFrame(G::flipped(label, h));
        if (!mLabelLayer->superlayer())
            addSublayer(mLabelLayer);
    } else if (mLabelLayer->superlayer()) {
        mLabelLayer->removeFromSuperlayer();
        mLabelLayer->setString(QString());
    }
    yrSetContentScaleOnSubLayers(*this);
    KPLayer::layoutSublayers();
}
