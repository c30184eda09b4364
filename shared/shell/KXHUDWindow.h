#pragma once

#include "platform/ui/KPOverlayPanel.h"

#include <QPainterPath>
#include <QRectF>

class QEvent;
class QMouseEvent;

// Told that the mouse button went up over a heads-up panel's background. Optional: answer
// false when not handled.
class KXPlaybackViewHUDMouseUpDelegate
{
public:
    virtual ~KXPlaybackViewHUDMouseUpDelegate() = default;
    virtual bool mouseUpByControlHUD(QMouseEvent* event)
    {
        (void)event;
        return false;
    }
};

// Told that the mouse entered or left a heads-up card view.
class KXPlaybackViewHUDMouseTrackingDelegate
{
public:
    virtual ~KXPlaybackViewHUDMouseTrackingDelegate() = default;
    virtual void mouseEntered(QEvent* event) = 0;
    virtual void mouseExited(QEvent* event) = 0;
};

// The rounded outline of the heads-up cards (corners of radius 10).
QPainterPath kxHUDCardOutline(const QRectF& bounds);

// The origin of a rectangle moved into an allowed frame, all y down: flush against the left,
// top and bottom edges, 2 points short of the right edge; the tests run left, top, right, bottom,
// so a panel wider than the frame sticks out on the left and one taller out at the top.
QPointF kxHUDClampedOrigin(const QRectF& rect, const QRectF& allowed);

// The panel every heads-up display floats in (coordinates are the host window's, y down). It
// shows and hides with a one-shot fade (fadePanel), can be dragged by its background inside
// allowedDraggingFrame, and reports every mouse-up on its background to its delegate.
class KXHUDWindow : public KPOverlayPanel
{
public:
    static constexpr double kFadeInDuration = 0.15;
    static constexpr double kFadeOutDuration = 0.25;

    explicit KXHUDWindow(QWidget* host = nullptr);
    ~KXHUDWindow() override;

    void orderFront();
    void orderOut();

    bool dragging() const { return mDragging; }
    void setDragging(bool dragging) { mDragging = dragging; }
    bool draggingAllowed() const { return mDraggingAllowed; }
    void setDraggingAllowed(bool allowed) { mDraggingAllowed = allowed; }
    QPointF initialLocation() const { return mInitialLocation; }
    QRectF allowedDraggingFrame() const { return mAllowedDraggingFrame; }
    void setAllowedDraggingFrame(const QRectF& frame) { mAllowedDraggingFrame = frame; }
    KXPlaybackViewHUDMouseUpDelegate* mouseUpDelegate() const { return mMouseUpDelegate; }
    void setMouseUpDelegate(KXPlaybackViewHUDMouseUpDelegate* delegate) { mMouseUpDelegate = delegate; }
    bool fadePanel() const { return mFadePanel; }
    void setFadePanel(bool fade) { mFadePanel = fade; }
    bool isFadingIn() const { return mFadingIn; }
    bool isFadingOut() const { return mFadingOut; }
    bool acceptsFirstResponder() const { return mAcceptsFirstResponder; }
    void setAcceptsFirstResponder(bool accepts) { mAcceptsFirstResponder = accepts; }
    // True from a show request until the next hide request (not the end of a fade).
    bool isShownOnScreen() const { return mIsShownOnScreen; }

    // Where the panel's origin goes with its top-left corner first at the point, kept inside
    // the allowed frame.
    QPointF updateOriginIfExceedsDraggingFrameForPoint(const QPointF& point) const;
    QPointF updateOriginIfExceedsDraggingFrame(const QRectF& rect) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fade(bool in);

    QPointF mInitialLocation;
    QRectF mAllowedDraggingFrame;
    KXPlaybackViewHUDMouseUpDelegate* mMouseUpDelegate = nullptr;
    bool mDragging = false;
    bool mDraggingAllowed = false;
    bool mFadePanel = false;
    bool mFadingIn = false;
    bool mFadingOut = false;
    bool mAcceptsFirstResponder = false;
    bool mIsShownOnScreen = false;
};

// The dark rounded card behind a heads-up display's controls.
class KXHUDWindowContentView : public QWidget
{
public:
    explicit KXHUDWindowContentView(QWidget* parent = nullptr);

    // Stored only: neither the view's opacity nor its drawing reads it.
    float alphaValue() const { return mAlphaValue; }
    void setAlphaValue(float alpha) { mAlphaValue = alpha; }
    KXPlaybackViewHUDMouseTrackingDelegate* hudMouseTrackingDelegate() const { return mTracking; }
    void setHudMouseTrackingDelegate(KXPlaybackViewHUDMouseTrackingDelegate* delegate) { mTracking = delegate; }

    static void paintCard(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    KXPlaybackViewHUDMouseTrackingDelegate* mTracking = nullptr;
    float mAlphaValue = 0.8f;
};
