/*
 * Declares the list relations that a render task adds to the properties of KXActivityTask. The
 * class has no data members; lists are built when a getter is called and written back through the
 * other methods. Code that needs a list several times should keep the returned copy, and fetch it
 * again after an edit to see the new content.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RenderTask".
class KXRenderTaskProperties : public KXActivityTask
{
public:
    QList<KXRenderConfigurationRef> renderConfigurations() const;
    void setRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void addRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    // Takes a single reference, while removeRenderConfigurations takes a list and repeats the same
    // step for its elements.
    void removeRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void addRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    // Resources and versions are separate relations, and changing one does not write the other.
    QList<KXVideoResourceRef> sourceResources() const;
    void setSourceResources(const QList<KXVideoResourceRef>& values);
    void addSourceResourcesObject(const KXVideoResourceRef& value);
    void removeSourceResourcesObject(const KXVideoResourceRef& value);
    void addSourceResources(const QList<KXVideoResourceRef>& values);
    void removeSourceResources(const QList<KXVideoResourceRef>& values);
    QList<KXVideoVersionRef> sourceVersions() const;
    void setSourceVersions(const QList<KXVideoVersionRef>& values);
    void addSourceVersionsObject(const KXVideoVersionRef& value);
    void removeSourceVersionsObject(const KXVideoVersionRef& value);
    void addSourceVersions(const QList<KXVideoVersionRef>& values);
    void removeSourceVersions(const QList<KXVideoVersionRef>& values);
};
