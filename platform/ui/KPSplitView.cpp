/*
 * Extends a QSplitter with a delegate that can limit, collapse and hide. A drag runs from the
 * handle through constrainedPosition(), which asks the delegate, to setPosition(), which shares
 * the space anew between the two panes beside the divider; calling setPosition() directly skips
 * the limits. Position changes and resizes end in didResize(), which updates the dividers and then
 * tells the delegate. Positions run from the split view's start to the divider's near edge, and
 * divider i lies between panes i and i + 1.
 */
#include "platform/ui/KPSplitView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>
#include <algorithm>
#include <cfloat>
#include <cmath>

bool KPSplitViewDelegate::splitViewCanCollapseSubview(KPSplitView&, QWidget*)
{
    return false;
}

// Returned unchanged, the proposal leaves the neighbouring panes' outer edges as the only limits.
double KPSplitViewDelegate::splitViewConstrainMinCoordinate(KPSplitView&, double proposedMinimum, int)
{
    return proposedMinimum;
}

double KPSplitViewDelegate::splitViewConstrainMaxCoordinate(KPSplitView&, double proposedMaximum, int)
{
    return proposedMaximum;
}

double KPSplitViewDelegate::splitViewConstrainSplitPosition(KPSplitView&, double proposedPosition, int)
{
    return proposedPosition;
}

bool KPSplitViewDelegate::splitViewShouldAdjustSizeOfSubview(KPSplitView&, QWidget*)
{
    return true;
}

bool KPSplitViewDelegate::splitViewShouldHideDividerAtIndex(KPSplitView&, int)
{
    return false;
}

void KPSplitViewDelegate::splitViewDidResizeSubviews(KPSplitView&) {}

// A divider: drags go through the split view's constraints; hidden next to a collapsed pane
// when the delegate asks for it.
class KPSplitView::Handle : public QSplitterHandle
{
public:
    Handle(Qt::Orientation orientation, KPSplitView* parent) : QSplitterHandle(orientation, parent), mSplitView(parent) {}

    bool hiddenDivider = false;

    QSize sizeHint() const override
    {
        QSize size = QSplitterHandle::sizeHint();
        // Only the thickness along the split becomes 0. The splitter lays out by this hint, so a
        // change of hiddenDivider needs updateGeometry() after it.
        if (hiddenDivider)
            (orientation() == Qt::Horizontal ? size.rwidth() : size.rheight()) = 0;
        return size;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (hiddenDivider)
            return;
        QPainter painter(this);
        if (!mSplitView->drawDivider(painter, this)) {
            // Only one painter may be active on a widget, so this one ends before the base class
            // opens its own.
            painter.end();
            QSplitterHandle::paintEvent(event);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Where inside the divider it was gripped; taking this off while dragging keeps the
        // divider from jumping to the pointer.
        mPressOffset = along(event->position().toPoint());
        mDragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!mDragging)
            return;
        // The splitter counts a handle before each pane, the first one included, so the handle
        // before pane 1 is divider 0.
        const int index = mSplitView->indexOf(this) - 1;
        // Measured in the split view, since the handle itself moves during the drag.
        const QPoint inSplit = mapTo(mSplitView, event->position().toPoint());
        const double proposed = along(inSplit) - mPressOffset;
        mSplitView->setPosition(mSplitView->constrainedPosition(proposed, index), index);
    }
    void mouseReleaseEvent(QMouseEvent*) override { mDragging = false; }

private:
    int along(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    KPSplitView* mSplitView;
    int mPressOffset = 0;
    bool mDragging = false;
};

KPSplitView::KPSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    // Lets a pane keep size 0, which setPosition() may give it. Whether a drag may collapse a pane
    // is still the delegate's answer.
    setChildrenCollapsible(true);
    setOpaqueResize(true);
}

KPSplitView::~KPSplitView() = default;

void KPSplitView::setDelegate(KPSplitViewDelegate* delegate)
{
    mDelegate = delegate;
    // Also needed when the delegate is taken away: updateDividers() then shows the dividers it had
    // hidden.
    adjustSubviews();
}

double KPSplitView::extentOfSubview(const QWidget* subview) const
{
    const int index = indexOf(const_cast<QWidget*>(subview));
    if (index < 0)
        return 0;
    return sizes().value(index);
}

bool KPSplitView::isSubviewCollapsed(const QWidget* subview) const
{
    // A widget that isn't a pane here has extent 0 too, but doesn't count as collapsed.
    return indexOf(const_cast<QWidget*>(subview)) >= 0 && extentOfSubview(subview) <= 0;
}

double KPSplitView::extent() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

double KPSplitView::positionOfDivider(int dividerIndex) const
{
    const QList<int> panes = sizes();
    double position = 0;
    // Adds the panes up to the divider and the dividers between them: with panes of 200, 300 and
    // 100 and dividers of 5, divider 1 is at 200 + 300 + 5 = 505.
    for (int i = 0; i <= dividerIndex && i < panes.size(); ++i) {
        position += panes[i];
        if (i > 0)
            position += dividerExtent(i - 1);
    }
    return position;
}

void KPSplitView::setPosition(double position, int dividerIndex)
{
    QList<int> panes = sizes();
    if (dividerIndex < 0 || dividerIndex + 1 >= panes.size())
        return;
    const double before = positionOfDivider(dividerIndex) - panes[dividerIndex];
    // The space both panes and their divider take now; keeping the sum leaves the other panes
    // alone. It counts a hidden divider as 0, while handleWidth() is the thickness of one that
    // shows.
    const int shared = panes[dividerIndex] + panes[dividerIndex + 1] + int(dividerExtent(dividerIndex));
    const int shown = handleWidth();
    int first = std::clamp(int(std::lround(position - before)), 0, shared);
    // The divider's own thickness comes out of the second pane, or out of the first when the
    // second is already empty; a divider next to an empty pane may hide (thickness 0).
    const bool hidesWhenEmpty = mDelegate && mDelegate->splitViewShouldHideDividerAtIndex(*this, dividerIndex);
    int second = shared - first - shown;
    bool hide = hidesWhenEmpty && (first <= 0 || second <= 0);
    if (hide) {
        second = shared - first;
    } else if (second < 0) {
        // With panes of 200 and 300 and a divider of 5, shared is 505. Position 503 would leave
        // the second pane -3, so the first gets 500 and the second 0.
        first = std::max(0, shared - shown);
        second = shared - shown - first;
    }
    auto* divider = static_cast<Handle*>(handle(dividerIndex + 1));
    // Must come before setSizes(), which lays out with the divider's new thickness.
    if (divider->hiddenDivider != hide) {
        divider->hiddenDivider = hide;
        divider->updateGeometry();
    }
    panes[dividerIndex] = first;
    panes[dividerIndex + 1] = std::max(0, second);
    // Drops calls of didResize() made while the sizes are being set, so the delegate hears of the
    // move once, when it is complete.
    mSettingPosition = true;
    setSizes(panes);
    mSettingPosition = false;
    didResize();
}

double KPSplitView::constrainedPosition(double proposedPosition, int dividerIndex)
{
    if (!mDelegate)
        return proposedPosition;
    const QList<int> panes = sizes();
    if (dividerIndex < 0 || dividerIndex + 1 >= panes.size())
        return proposedPosition;
    const double before = positionOfDivider(dividerIndex) - panes[dividerIndex];
    const double after = before + panes[dividerIndex] + panes[dividerIndex + 1];
    double minimum = mDelegate->splitViewConstrainMinCoordinate(*this, before, dividerIndex);
    double maximum = mDelegate->splitViewConstrainMaxCoordinate(*this, after, dividerIndex);
    // The delegate can narrow the range but not widen it beyond the two panes.
    minimum = std::max(minimum, before);
    maximum = std::min(maximum, after);
    // Past half of a limit a collapsible pane collapses; otherwise the limit holds.
    if (proposedPosition < minimum) {
        // With the pane starting at 0 and a minimum of 100, a drag to 40 collapses it to 0 and one
        // to 60 stops at 100. Collapsing skips the delegate's last say on the position.
        if (mDelegate->splitViewCanCollapseSubview(*this, widget(dividerIndex)) && proposedPosition < (before + minimum) / 2)
            return before;
        proposedPosition = minimum;
    } else if (proposedPosition > maximum) {
        if (mDelegate->splitViewCanCollapseSubview(*this, widget(dividerIndex + 1)) && proposedPosition > (after + maximum) / 2)
            return after;
        proposedPosition = maximum;
    }
    // The answer isn't checked again here; setPosition() clamps it to the two panes' space.
    return mDelegate->splitViewConstrainSplitPosition(*this, proposedPosition, dividerIndex);
}

void KPSplitView::adjustSubviews()
{
    // The panes that take part in a resize share it by their sizes; the others keep theirs.
    if (mDelegate)
        for (int i = 0; i < count(); ++i)
            setStretchFactor(i, mDelegate->splitViewShouldAdjustSizeOfSubview(*this, widget(i)) ? 1 : 0);
    updateDividers();
}

QSplitterHandle* KPSplitView::createHandle()
{
    // The casts to Handle in setPosition() and updateDividers() rely on this being the only kind
    // of handle made.
    return new Handle(orientation(), this);
}

void KPSplitView::resizeEvent(QResizeEvent* event)
{
    // The base class lays out first, so didResize() reads the new sizes.
    QSplitter::resizeEvent(event);
    didResize();
}

void KPSplitView::childEvent(QChildEvent* event)
{
    QSplitter::childEvent(event);
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType() &&
        !qobject_cast<QSplitterHandle*>(event->child())) {
        // A pane may be any size down to one point (its content's hint is no limit here); 0
        // collapses it.
        auto* pane = static_cast<QWidget*>(event->child());
        // Only the direction of the split is freed; across it the content's own minimum still
        // holds.
        if (orientation() == Qt::Horizontal)
            pane->setMinimumWidth(1);
        else
            pane->setMinimumHeight(1);
    }
}

bool KPSplitView::drawDivider(QPainter& painter, QSplitterHandle* handle)
{
    (void)painter;
    (void)handle;
    // False leaves the painting to the style. An override that returns true must have drawn the
    // divider itself.
    return false;
}

double KPSplitView::dividerExtent(int dividerIndex) const
{
    const QSplitterHandle* divider = handle(dividerIndex + 1);
    if (!divider || divider->isHidden())
        return 0;
    // The hint rather than the current size, because it follows hiddenDivider at once, before the
    // next layout.
    const QSize size = divider->sizeHint();
    return orientation() == Qt::Horizontal ? size.width() : size.height();
}

void KPSplitView::updateDividers()
{
    const QList<int> panes = sizes();
    bool changed = false;
    // Starts at 1 because handle 0 lies before the first pane and divides nothing.
    for (int i = 1; i < count(); ++i) {
        auto* divider = static_cast<Handle*>(handle(i));
        const bool collapsedNext = panes.value(i - 1) <= 0 || panes.value(i) <= 0;
        const bool hide = mDelegate && collapsedNext && mDelegate->splitViewShouldHideDividerAtIndex(*this, i - 1);
        if (divider->hiddenDivider != hide) {
            divider->hiddenDivider = hide;
            divider->updateGeometry();
            changed = true;
        }
    }
    // One new layout after the loop covers all changed dividers and hands their freed space to the
    // panes.
    if (changed)
        refresh();
}

void KPSplitView::didResize()
{
    if (mSettingPosition)
        return;
    // Dividers come first, so the delegate is told when the sizes are final.
    updateDividers();
    if (mDelegate)
        mDelegate->splitViewDidResizeSubviews(*this);
}
