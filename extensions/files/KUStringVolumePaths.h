#pragma once

#include <QString>

// The two path operations of NSString(KUPathHelper) that look at the mounted volumes.
namespace KUStringVolumePaths {

// The mount path (links resolved) of the first mounted volume other than "/" whose components
// lead the standardised path; "/" when none holds it.
QString volumePath(const QString& path);
// The path without as many leading characters as its volume path has; "/" when nothing is left.
QString stringByStrippingVolumesFromPath(const QString& path);

} // namespace KUStringVolumePaths
