#pragma once

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "RestoreTask".
class KXRestoreTask : public KXActivityTask
{
    KP_OBJECT(KXRestoreTask)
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
