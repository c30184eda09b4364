#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Version".
class KXVersionProperties : public KDManagedObject
{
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
