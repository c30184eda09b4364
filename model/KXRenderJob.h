#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "RenderJob".
class KXRenderJob : public KXActivityJob
{
    KP_OBJECT(KXRenderJob)
public:
    KXFolderRef sourceFolder() const;
    void setSourceFolder(const KXFolderRef& value);
    QList<KXRenderConfigurationRef> renderConfigurations() const;
    void setRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void addRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void removeRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void addRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    // "rendering".
    QString operationQueueName() const override;
    // Oldest first.
    QList<KXRenderConfigurationRef> sortedRenderConfigurations() const;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
