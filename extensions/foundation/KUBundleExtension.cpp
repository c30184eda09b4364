/*
 * Reads the KPBundle registry afresh on each call, either to list the bundles that are not the
 * main one or to gather resource paths from all of them.
 */
#include "extensions/foundation/KUBundleExtension.h"

#include "platform/core/KPBundle.h"

#include <QSet>

namespace KUBundleExtension {

QList<const KPBundle*> privateFrameworks()
{
    QList<const KPBundle*> out;
    for (const KPBundle* bundle : KPBundle::allBundles())
        if (!bundle->isMainBundle())
            out.append(bundle);
    return out;
}

QStringList allPathsForResourcesOfType(const QString& type)
{
    QStringList out;
    // Answers only whether a path was already taken; the list keeps the first-seen order.
    QSet<QString> seen;
    for (const KPBundle* bundle : KPBundle::allBundles())
        for (const QString& path : bundle->pathsForResourcesOfType(type))
            if (!seen.contains(path)) {
                seen.insert(path);
                out.append(path);
            }
    return out;
}

} // namespace KUBundleExtension
