#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RestoreTask".
class KXRestoreTaskProperties : public KXActivityTask
{
public:
    KXArchiveRef sourceArchive() const;
    void setSourceArchive(const KXArchiveRef& value);
    KXDestinationPathRef destinationPath() const;
    void setDestinationPath(const KXDestinationPathRef& value);
    QList<KXVideoResourceRef> destinationVideoResources() const;
    void setDestinationVideoResources(const QList<KXVideoResourceRef>& values);
    void addDestinationVideoResourcesObject(const KXVideoResourceRef& value);
    void removeDestinationVideoResourcesObject(const KXVideoResourceRef& value);
    void addDestinationVideoResources(const QList<KXVideoResourceRef>& values);
    void removeDestinationVideoResources(const QList<KXVideoResourceRef>& values);
};
