#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "RestoreJob".
class KXRestoreJob : public KXActivityJob
{
    KP_OBJECT(KXRestoreJob)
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
