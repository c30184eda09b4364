#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RestoreJob".
class KXRestoreJobProperties : public KXActivityJob
{
public:
    KXArchiveRef sourceArchive() const;
    void setSourceArchive(const KXArchiveRef& value);
    QList<KXDestinationPathRef> destinationPaths() const;
    void setDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addDestinationPathsObject(const KXDestinationPathRef& value);
    void removeDestinationPathsObject(const KXDestinationPathRef& value);
    void addDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeDestinationPaths(const QList<KXDestinationPathRef>& values);
};
