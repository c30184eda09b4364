#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "HashInfo".
class KXHashInfo : public KDManagedObject
{
    KP_OBJECT(KXHashInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString md5() const;
    void setMd5(const QString& value);
    QString sha1() const;
    void setSha1(const QString& value);
    std::optional<qint64> sequenceIndex() const;
    void setSequenceIndex(std::optional<qint64> value);
    KXResourceOwnerRef resourceOwner() const;
    void setResourceOwner(const KXResourceOwnerRef& value);
};
