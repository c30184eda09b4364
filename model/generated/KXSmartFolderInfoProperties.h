#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SmartFolderInfo".
class KXSmartFolderInfoProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString predicateString() const;
    void setPredicateString(const QString& value);
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);
};
