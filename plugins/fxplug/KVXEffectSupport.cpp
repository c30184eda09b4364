/*
 * Gets a named filter from the filter factory and logs the reason before it returns null when that
 * fails.
 */
#include "plugins/fxplug/KVXEffectSupport.h"

#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QDir>
#include <QFileInfo>

std::shared_ptr<KPFilter> kvxLoadFilter(const QString& name, bool reportPath)
{
    if (auto filter = KUFilterFactory::filterWithName(name))
        return filter;
    const QString path = QDir(KUFilterFactory::filtersFolder()).filePath(name + QStringLiteral(".plugin"));
    // The path is checked only after loading has failed; a unit that exists but does not load logs
    // just the second line.
    if (reportPath && !QFileInfo::exists(path))
        kpLogFormat(QStringLiteral("ERROR: filter not available at path: %@."), path);
    kpLogFormat(QStringLiteral("ERROR: loading _CIFilter %@ failed."), name);
    return nullptr;
}
