/*
 * Shows the HUD in two steps: a request only queues the positioning, which later centres the panel
 * and brings it to the front.
 */
#include "app/shell/KXNotGradeableHUDWindowController.h"

#include "platform/core/KPPerform.h"

KXNotGradeableHUDWindowController::~KXNotGradeableHUDWindowController()
{
    // The queued call holds a bare this, so it must not outlive the controller.
    KPPerform::cancelPreviousPerformRequests(this);
}

void KXNotGradeableHUDWindowController::orderFrontPlaybackViewHUD()
{
    KPPerform::performAfterDelay(this, QStringLiteral("setInitialPosition"), QVariant(), 0.0,
                                 [this] { setInitialPosition(); });
}

void KXNotGradeableHUDWindowController::setInitialPosition()
{
    rehostPanel();
    if (KXHUDWindow* panel = playbackViewHUD())
        panel->move(newHUDWindowOrigin().toPoint());
    // Named explicitly, because the override would only queue another positioning.
    KXHUDWindowController::orderFrontPlaybackViewHUD();
}

QPointF KXNotGradeableHUDWindowController::newHUDWindowOrigin() const
{
    const QRectF rack = parentRectInHost();
    const KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return rack.topLeft();
    // A rack at x 100, 800 wide, with a 580 wide panel gives 100 + 400 - 290 = 210.
    return {rack.x() + rack.width() / 2 - panel->width() / 2.0, rack.y() + rack.height() / 2 - panel->height() / 2.0};
}
