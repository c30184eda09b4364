#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "MediaBinInfo".
class KXMediaBinInfoProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);
    QList<KXVersionRef> versions() const;
    void setVersions(const QList<KXVersionRef>& values);
    void addVersionsObject(const KXVersionRef& value);
    void removeVersionsObject(const KXVersionRef& value);
    void addVersions(const QList<KXVersionRef>& values);
    void removeVersions(const QList<KXVersionRef>& values);
};
