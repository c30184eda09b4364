#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "Version".
class KXVersion : public KDManagedObject
{
    KP_OBJECT(KXVersion)
public:
    QString caption() const;
    void setCaption(const QString& value);
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    KXMediaBinInfoRef mediaBin() const;
    void setMediaBin(const KXMediaBinInfoRef& value);
    KXResourceOwnerRef owner() const;
    void setOwner(const KXResourceOwnerRef& value);
};
