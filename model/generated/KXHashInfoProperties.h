#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "HashInfo".
class KXHashInfoProperties : public KDManagedObject
{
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
