#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RenderJob".
class KXRenderJobProperties : public KXActivityJob
{
public:
    KXFolderRef sourceFolder() const;
    void setSourceFolder(const KXFolderRef& value);
    QList<KXRenderConfigurationRef> renderConfigurations() const;
    void setRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void addRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void removeRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void addRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
};
