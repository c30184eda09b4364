#pragma once

#include "model/KXModelForward.h"

#include <QList>

// The one place that turns a drop of versions on a bin into a copy or a move on the operation
// manager's main operation queue.
class KXDragHelper
{
public:
    // Whether an operation was queued. Versions from a camera roll (their bin in a camera roll
    // or the camera rolls folder) are copied when the drag offers copy alone or every
    // operation; others are moved whenever the copy bit is offered. Nothing else is queued.
    static bool dragVideoVersions(const QList<KXVideoVersionRef>& versions, unsigned dragOperation,
                                  const KXMediaBinInfoRef& mediaBin);
    // Whether some version's bin belongs to a camera roll or the camera rolls folder.
    static bool versionsComeFromCameraRoll(const QList<KXVersionRef>& versions);
};
