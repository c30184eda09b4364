/*
 * Lays up to two fade strips over a scroll area and keeps their place and visibility in line with
 * its settings. Changes of geometry, from a setter or a resize, end in tileFadeViews(), which
 * creates a missing strip and places it. The strips are children of the scroll area, not of its
 * content, so they stay put while the content moves. Visibility follows the scroll bar through
 * scrollViewDidScroll(), connected only while the strips are not always shown.
 */
#include "shared/shell/KXFadeEffectScrollView.h"

#include "shared/shell/KXFadeEffectView.h"

#include <QScrollBar>

KXFadeEffectScrollView::KXFadeEffectScrollView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void KXFadeEffectScrollView::setFadeHeight(qreal height)
{
    if (height == mFadeHeight)
        return;
    mFadeHeight = height;
    tileFadeViews();
}

void KXFadeEffectScrollView::setFadeInsets(const Insets& insets)
{
    if (insets == mFadeInsets)
        return;
    mFadeInsets = insets;
    tileFadeViews();
}

void KXFadeEffectScrollView::setFadeColor(const QColor& color)
{
    if (!color.isValid() || color == mFadeColor)
        return;
    mFadeColor = color;
    // Only existing strips need telling; one made later takes mFadeColor in makeFadeView().
    for (KXFadeEffectView* view : {mTopFadeView.data(), mBottomFadeView.data()})
        if (view)
            view->setFadeColor(color);
}

void KXFadeEffectScrollView::setFadeEffectPosition(unsigned position)
{
    if (position == mFadeEffectPosition)
        return;
    mFadeEffectPosition = position;
    // Deleting a strip also clears its QPointer, which is how tileFadeViews() knows to make it
    // again. It has to happen here, as tiling only adds strips.
    if (!(position & Top))
        delete mTopFadeView.data();
    if (!(position & Bottom))
        delete mBottomFadeView.data();
    tileFadeViews();
}

void KXFadeEffectScrollView::setShowFadeEffectAlways(bool always)
{
    if (always == mShowFadeEffectAlways)
        return;
    mShowFadeEffectAlways = always;
    QObject::disconnect(mScrollObservation);
    if (always)
        return;
    mScrollObservation = connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollViewDidScroll(); });
    // Where the content stands now decides at once.
    scrollViewDidScroll();
}

void KXFadeEffectScrollView::setBorderType(BorderType type)
{
    mBorderType = type;
    switch (type) {
    case BorderType::None:
        setFrameShape(QFrame::NoFrame);
        break;
    case BorderType::Line:
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        break;
    case BorderType::Bezel:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
        break;
    case BorderType::Groove:
        // A sunken box with line width 1 draws two lines on each side, so this frame is 2 pixels
        // wide.
        setFrameStyle(QFrame::Box | QFrame::Sunken);
        setLineWidth(1);
        break;
    }
    tileFadeViews();
}

KXFadeEffectView* KXFadeEffectScrollView::makeFadeView(bool topDown)
{
    auto* view = new KXFadeEffectView(this);
    view->setTopDown(topDown);
    view->setFadeColor(mFadeColor);
    view->setGeometry(0, 0, viewport()->width(), int(mFadeHeight));
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    view->show();
    return view;
}

void KXFadeEffectScrollView::tileFadeViews()
{
    if (mFadeEffectPosition == None)
        return;
    // These widths must match the frames set in setBorderType(), or the strips would cover the
    // border or leave a gap.
    qreal border = 0;
    switch (mBorderType) {
    case BorderType::None:
        break;
    case BorderType::Line:
    case BorderType::Bezel:
        border = 1;
        break;
    case BorderType::Groove:
        border = 2;
        break;
    }
    // With a width of 300, a groove border and insets of 10 left and 6 right, the strip is 300 - 4
    // - 16 = 280 wide and starts at x = 12.
    const qreal width = this->width() - 2 * border - (mFadeInsets.left + mFadeInsets.right);
    if (mFadeEffectPosition & Top) {
        // The top strip is opaque at its top edge and the bottom one, made with true, at its
        // bottom edge, so both are solid on the outside.
        if (!mTopFadeView)
            mTopFadeView = makeFadeView(false);
        mTopFadeView->setGeometry(QRectF(border + mFadeInsets.left, border + mFadeInsets.top, width, mFadeHeight).toRect());
        mTopFadeView->raise();
        mTopFadeView->update();
    }
    if (mFadeEffectPosition & Bottom) {
        if (!mBottomFadeView)
            mBottomFadeView = makeFadeView(true);
        mBottomFadeView->setGeometry(
            QRectF(border + mFadeInsets.left, this->height() - mFadeHeight - border - mFadeInsets.bottom, width, mFadeHeight)
                .toRect());
        mBottomFadeView->raise();
        mBottomFadeView->update();
    }
}

void KXFadeEffectScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    tileFadeViews();
}

void KXFadeEffectScrollView::scrollViewDidScroll()
{
    const bool hidden = !(verticalScrollBar()->value() > 0);
    // isHidden() reports the strip's own state, whereas isVisible() would also be false while a
    // parent is hidden.
    for (KXFadeEffectView* view : {mTopFadeView.data(), mBottomFadeView.data()})
        if (view && view->isHidden() != hidden)
            view->setVisible(!hidden);
}
