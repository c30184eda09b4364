#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXFileResourceProperties.h"

// The library entity "FileResource".
class KXFileResource : public KXFileResourceProperties
{
    KP_OBJECT(KXFileResource)
public:
    // The uid; the kinds answer their own identifiers.
    virtual QString shortIdentifier() const;
    virtual QString mediaIdentifier() const;
    virtual QString label() const;
    virtual bool isOffline() const;
    virtual QString onlineOfflineString() const;
    QVariant valueForKey(const QString& key) const override;
};
