/*
 * Finds the mounted volume that holds a path and cuts that volume's prefix off. The stripping half
 * takes its length from the lookup half, so both agree on where a volume ends.
 */
#include "extensions/files/KUStringVolumePaths.h"

#include "platform/core/KPPathString.h"
#include "platform/core/KPVolume.h"

#include <QFileInfo>

namespace KUStringVolumePaths {

QString volumePath(const QString& path)
{
    const QStringList components = kpPathComponents(kpStringByStandardizingPath(path));
    for (const QString& mountPath : KPVolume::mountedVolumePaths()) {
        if (mountPath == QLatin1String("/"))
            continue;
        const QString canonical = QFileInfo(mountPath).canonicalFilePath();
        const QString resolved = canonical.isEmpty() ? mountPath : canonical;
        const QStringList mountComponents = kpPathComponents(resolved);
        // Whole components are compared, so a mount at /media/dit/Card does not claim
        // /media/dit/Card 1/x; the size test keeps std::equal within the path's components.
        if (mountComponents.size() <= components.size() &&
            std::equal(mountComponents.begin(), mountComponents.end(), components.begin()))
            return resolved;
    }
    return QStringLiteral("/");
}

QString stringByStrippingVolumesFromPath(const QString& path)
{
    const QString rest = path.mid(volumePath(path).size());
    return rest.isEmpty() ? QStringLiteral("/") : rest;
}

} // namespace KUStringVolumePaths
