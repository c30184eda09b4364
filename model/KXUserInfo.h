#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "UserInfo".
class KXUserInfo : public KDManagedObject
{
    KP_OBJECT(KXUserInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString comment() const;
    void setComment(const QString& value);
    std::optional<bool> flag() const;
    void setFlag(std::optional<bool> value);
    std::optional<qint64> label() const;
    void setLabel(std::optional<qint64> value);
    std::optional<qint64> rating() const;
    void setRating(std::optional<qint64> value);
};
