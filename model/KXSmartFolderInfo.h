#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "SmartFolderInfo".
class KXSmartFolderInfo : public KDManagedObject
{
    KP_OBJECT(KXSmartFolderInfo)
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
