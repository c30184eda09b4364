#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXArchiveResourceProperties.h"

// The library entity "ArchiveResource".
class KXArchiveResource : public KXArchiveResourceProperties
{
    KP_OBJECT(KXArchiveResource)
public:
    bool isOffline() const override { return true; }
    QString onlineOfflineString() const override { return QStringLiteral("Offline"); }
    // The name of the archive's tape set.
    QString label() const override;
    QString shortIdentifier() const override;
    // "[<tape>; <tape>] <relative path>".
    QString mediaIdentifier() const override;
};
