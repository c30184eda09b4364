#pragma once

#include "shared/shell/KXHUDWindowController.h"

// The not-gradeable HUD over the grading rack: centred over it at every showing, one pass of
// the event loop after the request (the rack may still be laid out).
class KXNotGradeableHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXNotGradeableHUDWindowController)

public:
    ~KXNotGradeableHUDWindowController() override;

    // Queues setInitialPosition and returns at once.
    void orderFrontPlaybackViewHUD() override;
    // Moves the HUD to the centre of the rack, then orders it front with the base.
    void setInitialPosition();
    // The origin (host window, y down) centring the HUD over the parent view.
    QPointF newHUDWindowOrigin() const;
};
