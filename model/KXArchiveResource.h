#pragma once

#include "model/KXFileResource.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ArchiveResource".
class KXArchiveResource : public KXFileResource
{
    KP_OBJECT(KXArchiveResource)
public:
    KXArchiveRef archive() const;
    void setArchive(const KXArchiveRef& value);

    bool isOffline() const override { return true; }
    QString onlineOfflineString() const override { return QStringLiteral("Offline"); }
    // The name of the archive's tape set.
    QString label() const override;
    QString shortIdentifier() const override;
    // "[<tape>; <tape>] <relative path>".
    QString mediaIdentifier() const override;
};
