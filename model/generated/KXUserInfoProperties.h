#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "UserInfo".
class KXUserInfoProperties : public KDManagedObject
{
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
