#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "Metadata".
class KXMetadata : public KDManagedObject
{
    KP_OBJECT(KXMetadata)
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
