#pragma once

#include "shared/shell/KXHUDWindowController.h"

// The card over the timeline navigator with the version under the mouse: centred on the
// mouse, 5 points above the navigator, kept inside the navigator (in full screen, inside the
// full-screen window), above every other panel.
class KXTimelineNavigatorHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXTimelineNavigatorHUDWindowController)
public:
    static constexpr double kGap = 5.0;
    static constexpr int kLevel = 14;

    // Places the card at the pointer's current place.
    void setHUDPosition();
    // The same for a pointer at that place in the host window's coordinates.
    void setHUDPositionForMouse(const QPointF& mouse);
    void orderFrontPlaybackViewHUD() override;
};

// The card's origin (host coordinates, y down) for the pointer's x, the card's size, the
// navigator's rectangle and the full-screen window's rectangle (null when not in full screen).
QPointF kxNavigatorHUDOrigin(double mouseX, const QSizeF& card, const QRectF& navigator, const QRectF* fullscreenWindow);

// Hosts the timeline controller's whole view over the full-screen picture.
class KXTimelineViewHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXTimelineViewHUDWindowController)
public:
    // Moves the shared timeline controller's view into the panel.
    void changeTimelineSuperview();
    // The panel's origin at the parent view's origin.
    void setInitialPosition();
};
