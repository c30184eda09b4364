/*
 * Shows, hides, drags and paints the floating panel of the heads-up displays. orderFront and
 * orderOut share the two fading flags and mFadePanel with fade, whose callback resets them once a
 * fade has run to its end. A drag goes from press through move to release, sharing mDragging and
 * the grab offset, and its origins pass through kxHUDClampedOrigin. The card view paints the
 * background and hands enter and leave events to its tracking delegate.
 */
#include "shared/shell/KXHUDWindow.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

QPainterPath kxHUDCardOutline(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, 10, 10);
    return path;
}

// In a frame at (0, 0) of 800 by 600, a 200 by 100 rectangle at (700, 550) ends at (598, 500),
// because 900 passes 798 and 650 passes 600.
QPointF kxHUDClampedOrigin(const QRectF& rect, const QRectF& allowed)
{
    double x = rect.x(), y = rect.y();
    const double w = rect.width(), h = rect.height();
    if (allowed.x() > x)
        x = allowed.x();
    if (allowed.y() > y)
        y = allowed.y();
    if (x + w > allowed.x() + allowed.width() - 2)
        x = allowed.x() + (allowed.width() - w - 2);
    if (y + h > allowed.y() + allowed.height())
        y = allowed.y() + (allowed.height() - h);
    return {x, y};
}

KXHUDWindow::KXHUDWindow(QWidget* host) : KPOverlayPanel(host)
{
    setAlphaValue(1.0);
}

KXHUDWindow::~KXHUDWindow() = default;

void KXHUDWindow::orderFront()
{
    if (mFadingIn)
        return;
    // The callback of a stopped fade returns early, so the flag has to be cleared here.
    if (mFadingOut) {
        mFadingOut = false;
        stopFade();
    }
    mIsShownOnScreen = true;
    if (mFadePanel) {
        // Alpha drops to 0 before the panel appears, otherwise it would flash up before fading in.
        setAlphaValue(0.0);
        KPOverlayPanel::orderFront();
        fade(true);
    } else {
        KPOverlayPanel::orderFront();
    }
    update();
}

void KXHUDWindow::orderOut()
{
    if (mFadingOut)
        return;
    if (mFadingIn) {
        mFadingIn = false;
        stopFade();
    }
    mIsShownOnScreen = false;
    if (mFadePanel)
        fade(false);
    else
        KPOverlayPanel::orderOut();
}

void KXHUDWindow::fade(bool in)
{
    (in ? mFadingIn : mFadingOut) = true;
    fadeAlpha(in ? 1.0 : 0.0, in ? kFadeInDuration : kFadeOutDuration, [this](bool finished) {
        if (!finished)
            return; // a stopped fade leaves the flags to whoever stopped it
        // A fade-out hides the panel only now, so it stays visible while its alpha falls.
        if (mFadingOut) {
            KPOverlayPanel::orderOut();
            mFadingOut = false;
        }
        mFadingIn = false;
        // Clearing the request makes the next show or hide immediate unless setFadePanel is called
        // again.
        mFadePanel = false;
    });
}

QPointF KXHUDWindow::updateOriginIfExceedsDraggingFrameForPoint(const QPointF& point) const
{
    return kxHUDClampedOrigin(QRectF(point, QSizeF(size())), mAllowedDraggingFrame);
}

QPointF KXHUDWindow::updateOriginIfExceedsDraggingFrame(const QRectF& rect) const
{
    return kxHUDClampedOrigin(rect, mAllowedDraggingFrame);
}

void KXHUDWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // An empty allowed frame, as before any is set, rules out dragging just as the flag does.
    if (mAllowedDraggingFrame.width() == 0 || mAllowedDraggingFrame.height() == 0 || !mDraggingAllowed)
        return;
    mDragging = true;
    // The grab offset inside the panel: with the panel at (100, 50), a press at (110, 55) in the
    // parent gives (10, 5).
    mInitialLocation = mapToParent(event->position()) - QPointF(pos());
}

void KXHUDWindow::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!mDragging)
        return;
    // The panel moves under the pointer, so the position is mapped to the parent before the grab
    // offset is taken off.
    const QPointF origin = updateOriginIfExceedsDraggingFrameForPoint(mapToParent(event->position()) - mInitialLocation);
    move(origin.toPoint());
}

void KXHUDWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    mDragging = false;
    if (mMouseUpDelegate)
        mMouseUpDelegate->mouseUpByControlHUD(event);
}

KXHUDWindowContentView::KXHUDWindowContentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void KXHUDWindowContentView::paintCard(QPainter& painter, const QRectF& bounds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the old pixels with transparency; painting transparent with SourceOver
    // would change nothing. It comes before the clip so that the corners outside the outline are
    // cleared too.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPainterPath outline = kxHUDCardOutline(bounds);
    painter.setClipPath(outline);
    // Even grey 0.2 over the top 5 %, darkening to 0.05 at a third of the height (y down).
    const double h = bounds.height();
    QLinearGradient gradient(bounds.x() + bounds.width() * 0.5, bounds.y() + h * 0.05, bounds.x() + bounds.width() * 0.5,
                             bounds.y() + h * 0.34);
    gradient.setColorAt(0.0, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.8f));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.8f));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillPath(outline, gradient);
    painter.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.9f), 0.5));
    painter.drawPath(outline);
    painter.restore();
}

void KXHUDWindowContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()));
}

void KXHUDWindowContentView::enterEvent(QEnterEvent* event)
{
    if (mTracking)
        mTracking->mouseEntered(event);
}

void KXHUDWindowContentView::leaveEvent(QEvent* event)
{
    if (mTracking)
        mTracking->mouseExited(event);
}
