#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Metadata".
class KXMetadataProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QByteArray data() const;
    void setData(const QByteArray& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<qint64> headerType() const;
    void setHeaderType(std::optional<qint64> value);
    KXResourceOwnerRef owner() const;
    void setOwner(const KXResourceOwnerRef& value);
};
