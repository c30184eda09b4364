/*
 * Gives render jobs their operation queue name and a date-ordered list of their configurations.
 * The list is sorted afresh on each call and is also answered by key, with renderConfigurations
 * named as the relationship it depends on.
 */
#include "model/KXRenderJob.h"

#include "model/KXFolder.h"
#include "model/KXRenderConfiguration.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPClassRegistry.h"

#include <algorithm>

KP_REGISTER_CLASS(KXRenderJob, KXActivityJob);

QString KXRenderJob::operationQueueName() const
{
    return QStringLiteral("rendering");
}

QList<KXRenderConfigurationRef> KXRenderJob::sortedRenderConfigurations() const
{
    QList<KXRenderConfigurationRef> configurations = renderConfigurations();
    // Sorts a local copy, so the relationship keeps its own order. The sort is stable:
    // configurations with equal creation dates stay in the order renderConfigurations() gave them.
    std::stable_sort(configurations.begin(), configurations.end(),
                     [](const KXRenderConfigurationRef& a, const KXRenderConfigurationRef& b) {
                         return a->creationDate() < b->creationDate();
                     });
    return configurations;
}

QVariant KXRenderJob::valueForKey(const QString& key) const
{
    if (key == QLatin1String("sortedRenderConfigurations")) {
        // Each configuration is boxed on its own, so key-value callers get a plain QVariantList.
        QVariantList list;
        for (const KXRenderConfigurationRef& configuration : sortedRenderConfigurations())
            list.append(kpObjectValue(configuration));
        return list;
    }
    return KXActivityJob::valueForKey(key);
}

QStringList KXRenderJob::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("sortedRenderConfigurations"))
        return {QStringLiteral("renderConfigurations")};
    return KXActivityJob::keyPathsForValuesAffectingValueForKey(key);
}
