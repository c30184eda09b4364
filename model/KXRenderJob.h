/*
 * Declares a render job with its own queue name and a sorted view of its configurations.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRenderJobProperties.h"

// The library entity "RenderJob".
class KXRenderJob : public KXRenderJobProperties
{
    KP_OBJECT(KXRenderJob)
public:
    // "rendering".
    QString operationQueueName() const override;
    // Oldest first.
    QList<KXRenderConfigurationRef> sortedRenderConfigurations() const;
    // Answers the sorted list by key; the override below must name what that key depends on.
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
