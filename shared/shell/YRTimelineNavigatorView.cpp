/*
 * Builds a strip of segments from a data source and turns pointer and key input into a selection
 * of segment indexes. setupLayers() fills mSegments and mXCoordinates, which painting, hit-testing
 * and selection work from, so a load has to come first. A click is matched by x, made into a
 * proposal and passed through applyProposal(), where the delegate can replace it; the result lands
 * in mSelection and updateSelection() copies it to the segments. mCurrentHitIndex is the fixed end
 * of a Shift range and mOldSelection the set that range is added to.
 */
#include "shared/shell/YRTimelineNavigatorView.h"

#include "logging/KULogger.h"
#include "shared/library/KXSharedLog.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineIndexPath.h"
#include "shared/shell/YRTimelineNavigatorLayer.h"
#include "shared/shell/YRTimelineSegmentLayer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace G = YRTimelineGeometry;

YRTimelineNavigatorViewDataSource::~YRTimelineNavigatorViewDataSource() = default;

YRTimelineNavigatorViewDelegate::~YRTimelineNavigatorViewDelegate() = default;

std::optional<KPIndexSet>
YRTimelineNavigatorViewDelegate::timelineNavigatorSelectionForProposedSelection(YRTimelineNavigatorView&, const KPIndexSet&)
{
    // No answer: applyProposal() then drops a click's proposal but carries out selectAll() and
    // deselectAll() unchanged.
    return std::nullopt;
}

void YRTimelineNavigatorViewDelegate::timelineNavigatorSelectionDidChange(YRTimelineNavigatorView&) {}

void YRTimelineNavigatorViewDelegate::timelineNavigatorMouseMoved(YRTimelineNavigatorView&, const QPointF&) {}

void YRTimelineNavigatorViewDelegate::timelineNavigatorMouseExited(YRTimelineNavigatorView&) {}

YRTimelineNavigatorView::YRTimelineNavigatorView(QWidget* parent)
    : KPLayerHostWidget(YRTimelineNavigatorLayer::layer(), parent),
      mContentLayer(std::static_pointer_cast<YRTimelineNavigatorLayer>(rootLayer()))
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Key events need focus; a click gives it, which lets keyPressEvent() see Shift go down before
    // a range click.
    setFocusPolicy(Qt::ClickFocus);
    setBackgroundColor(QColor());
}

YRTimelineNavigatorView::~YRTimelineNavigatorView() = default;

void YRTimelineNavigatorView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    // An invalid colour is passed on as an empty QVariant, meaning no background value.
    mContentLayer->setValue(color.isValid() ? QVariant(color) : QVariant(), QStringLiteral("backgroundColor"));
}

void YRTimelineNavigatorView::setCurrentHoveredIndex(quint64 index)
{
    if (mCurrentHoveredIndex == index)
        return;
    mCurrentHoveredIndex = index;
    if (mHoveredObserver)
        mHoveredObserver(index);
}

void YRTimelineNavigatorView::reloadData()
{
    setupLayers();
}

void YRTimelineNavigatorView::setupLayers()
{
    // Without a data source the error is logged and the segments of the last load stay in place.
    if (!mDataSource) {
        const QVariantMap metaData{
            {QStringLiteral("class"), QStringLiteral("YRTimelineNavigatorView")},
            {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[YRTimelineNavigatorView setupLayers]")},
            {QStringLiteral("pointer"), QString::asprintf("%p", static_cast<const void*>(this))}};
        KULogger::logMessage(QStringLiteral("TimelineNavigatorView needs a dataSource that conforms to the "
                                            "YRTimelineNavigatorViewDataSource protocol."),
                             0, QStringLiteral("error"), KXSharedLogModule, metaData);
        return;
    }
    // The segments of the last load are kept and brought up to date, detached while they
    // change: a reload of thousands of segments makes and frees no layers and repaints once.
    QList<SegmentRef> previous = std::move(mSegments);
    mContentLayer->setSublayers({});
    mSegments = QList<SegmentRef>();
    mContentLayer->setFrame(QRectF(rect()));
    const QRectF area = mContentLayer->bounds();
    const qint64 n = std::max<qint64>(0, mDataSource->numberOfSegmentsForTimelineNavigator(*this));
    QList<float> lengths;
    lengths.reserve(n);
    float total = 0.0f;
    for (qint64 j = 0; j < n; ++j) {
        lengths.append(mDataSource->timelineNavigatorLengthOfSegmentAtIndex(*this, quint64(j)));
        total += lengths.last();
    }
    // With all lengths 0 the total becomes the count, which avoids dividing by zero: four such
    // segments get a share of 1/4 each.
    if (total == 0.0f)
        total = float(n);
    const G::SegmentLayout layout = G::segmentLayout(lengths, area.width(), area.height());
    mXCoordinates = layout.rightEdges;
    mSegments.reserve(n);
    const QString superlayer = QStringLiteral("superlayer");
    // Kept segments have the contents scale already; new ones are given it.
    const double scale = devicePixelRatioF();
    // The width that segments cannot use: 5 points at each side and 1 point between neighbours.
    // Each width constraint gives up its share of this: with three segments the margins are -12,
    // so a share of 0.5 in a width of 212 gives 106 - 6 = 100.
    const double margins = -10.0 - double(n - 1);
    for (qint64 j = 0; j < n; ++j) {
        const QString title = mDataSource->timelineNavigatorTitleOfSegmentAtIndex(*this, quint64(j));
        const float share = (lengths[j] == 0.0f ? 1.0f : lengths[j]) / total;
        const KPLayerConstraint width{KPLayerConstraint::Width, superlayer, KPLayerConstraint::Width, share, margins * share};
        SegmentRef segment;
        // A segment is reused only at its old position, so its index, its name and the left
        // constraint that refers to its neighbour's name stay right. Segments beyond the new count
        // are released with the old list.
        if (j < previous.size() && previous[j]->titleLayer()) {
            segment = std::move(previous[j]);
            segment->setTitle(title);
            // Only the width's share changes between loads.
            const QList<KPLayerConstraint> constraints = segment->constraints();
            // Index 1 is the width in the constraint list built below; changing that list's order
            // means changing this too.
            if (constraints.size() == 4 && constraints.at(1) != width) {
                QList<KPLayerConstraint> changed = constraints;
                changed[1] = width;
                segment->setConstraints(changed);
            }
        } else {
            segment = YRTimelineSegmentLayer::layerWithIndexAndTitle(int(j), title);
            segment->setName(QStringLiteral("segment_%1").arg(j));
            // y down: the segment's centre one point above the content's, so it spans 1 point
            // below the top to 3 points above the bottom.
            segment->setConstraints({
                j == 0 ? KPLayerConstraint{KPLayerConstraint::MinX, superlayer, KPLayerConstraint::MinX, 1.0, 5.0}
                       : KPLayerConstraint{KPLayerConstraint::MinX, QStringLiteral("segment_%1").arg(j - 1),
                                           KPLayerConstraint::MaxX, 1.0, 1.0},
                width,
                {KPLayerConstraint::Height, superlayer, KPLayerConstraint::Height, 1.0, -4.0},
                {KPLayerConstraint::MidY, superlayer, KPLayerConstraint::MidY, 1.0, -1.0},
            });
            yrSetContentScaleOnSubLayersTo(*segment, scale);
        }
        // The selection is kept by index over a reload, so it marks whatever segment now stands at
        // that index.
        segment->setSelected(mSelection.containsIndex(j));
        // The frame is set directly as well, so the segments are in place before any constraint
        // pass. The computed spans grow upwards in y and need flipping here.
        segment->setFrame(G::flipped(layout.spans[j], area.height()));
        mSegments.append(std::move(segment));
    }
    QList<KPLayer::Ref> layers;
    layers.reserve(mSegments.size());
    for (const SegmentRef& segment : std::as_const(mSegments))
        layers.append(segment);
    mContentLayer->setSublayers(layers);
    mContentLayer->setContentsScale(scale);
}

void YRTimelineNavigatorView::layoutIfNeeded()
{
    // The constraints refer to the root layer's size, so it must match the widget before they are
    // worked out.
    mContentLayer->setFrame(QRectF(rect()));
    mContentLayer->layoutSublayers();
}

void YRTimelineNavigatorView::updateContentScale()
{
    yrSetContentScaleOnSubLayersTo(*mContentLayer, devicePixelRatioF());
}

void YRTimelineNavigatorView::setSelectedSegments(const KPIndexSet& indexes)
{
    // Checking the highest index is enough to cover the whole set. Unlike selectSegments(), this
    // does not notify the delegate.
    if (indexes.isEmpty() || indexes.lastIndex() >= mSegments.size())
        return;
    mSelection = indexes;
    updateSelection();
}

// Goes around the proposal step: the delegate is not asked, only told afterwards.
void YRTimelineNavigatorView::selectSegments(const KPIndexSet& indexes, bool extendingSelection)
{
    if (!extendingSelection)
        mSelection.removeAllIndexes();
    for (qsizetype index : indexes)
        mSelection.addIndex(index);
    updateSelection();
    if (mDelegate)
        mDelegate->timelineNavigatorSelectionDidChange(*this);
}

// Clicks pass true for onlyWithDelegate, so they need an answer to take effect; selectAll() and
// deselectAll() pass false and fall back to their own proposal. The answer is stored as given,
// even when it is empty.
void YRTimelineNavigatorView::applyProposal(const KPIndexSet& proposal, bool onlyWithDelegate)
{
    std::optional<KPIndexSet> answer =
        mDelegate ? mDelegate->timelineNavigatorSelectionForProposedSelection(*this, proposal) : std::nullopt;
    if (!answer) {
        if (onlyWithDelegate)
            return;
        answer = proposal;
    }
    mSelection = *answer;
    updateSelection();
    if (mDelegate)
        mDelegate->timelineNavigatorSelectionDidChange(*this);
}

void YRTimelineNavigatorView::selectAll()
{
    // Also ends here when there are no segments, as 0 >= 0.
    if (mSelection.count() >= mSegments.size())
        return;
    applyProposal(KPIndexSet::indexSetWithIndexesInRange(0, mSegments.size()), false);
}

void YRTimelineNavigatorView::deselectAll()
{
    if (mSelection.isEmpty())
        return;
    applyProposal(KPIndexSet(), false);
}

void YRTimelineNavigatorView::updateSelection()
{
    for (const SegmentRef& segment : std::as_const(mSegments))
        segment->setSelected(mSelection.containsIndex(segment->index()));
}

quint64 YRTimelineNavigatorView::lookupIndexSegmentByCoordinate(const QPointF& point) const
{
    // The edges are fractions of the available width, so the current width is passed in and hits
    // stay right after a resize without a reload.
    const std::optional<qsizetype> found = G::segmentAtX(mXCoordinates, width(), point.x());
    return found ? quint64(*found) : kNotFound;
}

quint64 YRTimelineNavigatorView::indexOfHoveredLayer() const
{
    // The position is the one stored by the last press or move; before the first of these nothing
    // is hovered.
    if (!mLastPointer || !QRectF(rect()).contains(*mLastPointer))
        return kNotFound;
    return lookupIndexSegmentByCoordinate(*mLastPointer);
}

KPIndexSet YRTimelineNavigatorView::extendSelectionWithHitIndex(quint64 index) const
{
    KPIndexSet proposal = mSelection;
    if (proposal.containsIndex(qsizetype(index)))
        proposal.removeIndex(qsizetype(index));
    else
        proposal.addIndex(qsizetype(index));
    return proposal;
}

KPIndexSet YRTimelineNavigatorView::extendSelectionToHitIndex(quint64 index) const
{
    // Starts from the selection saved when Shift went down, not the current one, so a range can
    // shrink again. With 2 clicked and saved, Shift-clicking 5 proposes 2 to 5, and Shift-clicking
    // 3 next proposes just 2 and 3.
    KPIndexSet proposal = mOldSelection.value_or(KPIndexSet());
    const quint64 lo = std::min(mCurrentHitIndex, index);
    const quint64 hi = std::max(mCurrentHitIndex, index);
    for (quint64 i = lo; i <= hi; ++i)
        proposal.addIndex(qsizetype(i));
    return proposal;
}

void YRTimelineNavigatorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mLastPointer = event->position();
    // Titles never take a hit: a point on a segment or in a margin or gap is found by x.
    const quint64 hit = lookupIndexSegmentByCoordinate(event->position());
    if (hit == kNotFound)
        return;
    KPIndexSet proposal;
    // Ctrl is tested first, so Ctrl and Shift together toggle. Plain and Ctrl clicks move the
    // range's fixed end, even if the delegate then declines the proposal; a Shift click leaves it
    // where it was.
    if (event->modifiers() & Qt::ControlModifier) {
        proposal = extendSelectionWithHitIndex(hit);
        mCurrentHitIndex = hit;
    } else if (event->modifiers() & Qt::ShiftModifier) {
        proposal = extendSelectionToHitIndex(hit);
    } else {
        proposal = KPIndexSet(qsizetype(hit));
        mCurrentHitIndex = hit;
    }
    applyProposal(proposal, true);
}

QRectF YRTimelineNavigatorView::trackingArea() const
{
    return QRectF(rect()).adjusted(4, 0, -4, 0);
}

void YRTimelineNavigatorView::mouseMoveEvent(QMouseEvent* event)
{
    mLastPointer = event->position();
    // Moves are reported inside the tracking area; leaving it is an exit.
    if (!trackingArea().contains(event->position())) {
        // The flag makes each exit reported once, whether it is noticed here or in leaveEvent().
        if (mPointerInside) {
            mPointerInside = false;
            if (mDelegate)
                mDelegate->timelineNavigatorMouseExited(*this);
        }
        return;
    }
    mPointerInside = true;
    // Updated before the delegate is called, so the delegate can read the new hovered index during
    // the move.
    setCurrentHoveredIndex(indexOfHoveredLayer());
    if (mDelegate)
        mDelegate->timelineNavigatorMouseMoved(*this, event->position());
}

void YRTimelineNavigatorView::leaveEvent(QEvent* event)
{
    KPLayerHostWidget::leaveEvent(event);
    if (!mPointerInside)
        return;
    // Catches a pointer that leaves the widget without a last move through the 4-point side
    // margins.
    mPointerInside = false;
    if (mDelegate)
        mDelegate->timelineNavigatorMouseExited(*this);
}

void YRTimelineNavigatorView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        // Saves the base for extendSelectionToHitIndex().
        mOldSelection = mSelection;
        return;
    }
    KPLayerHostWidget::keyPressEvent(event);
}

void YRTimelineNavigatorView::showEvent(QShowEvent* event)
{
    KPLayerHostWidget::showEvent(event);
    if (!mShown) {
        // Set even without a data source, so one supplied after the first show needs an explicit
        // reloadData().
        mShown = true;
        if (mDataSource)
            reloadData();
    }
    updateContentScale();
}

bool YRTimelineNavigatorView::event(QEvent* event)
{
    // A move to a screen of another pixel ratio.
    if (event->type() == QEvent::ScreenChangeInternal)
        updateContentScale();
    return KPLayerHostWidget::event(event);
}
