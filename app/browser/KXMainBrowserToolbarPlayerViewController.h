#pragma once

#include "utilities/operations/ui/KUViewController.h"

// The player's controls in the browser toolbar's player area; the base places its view into
// its target view. The controls themselves come with the player.
class KXMainBrowserToolbarPlayerViewController : public KUViewController
{
    KP_OBJECT(KXMainBrowserToolbarPlayerViewController)
public:
    // The view is loaded at once.
    KXMainBrowserToolbarPlayerViewController();
    QString nibName() const override { return QStringLiteral("KXMainBrowserToolbarPlayerView"); }
};
