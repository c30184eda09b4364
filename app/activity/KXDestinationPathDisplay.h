#pragma once

#include "model/KXModelForward.h"

#include <QIcon>
#include <QStringList>

// KXDestinationPath(KXDisplay) and KXDestinationPath(KXExtensions): the mount status light of a
// destination path, also the key "statusImage" of the class, which follows the volume's going
// on- and offline; and the file manager opened at the path itself.
namespace KXDestinationPathDisplay {
// "mount_led_on" when the path exists, "mount_led_warn" when its volume is online but the path
// does not exist, else "mount_led_off"; empty for no path.
QString statusImageName(const KXDestinationPathRef& path);
QIcon statusImage(const KXDestinationPathRef& path);
QStringList keyPathsForValuesAffectingStatusImage();
// A file manager window rooted at the path without its default wildcards, selecting nothing.
void revealDestinationPathInFinder(const KXDestinationPathRef& path);
} // namespace KXDestinationPathDisplay
