#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "FileResource".
class KXFileResourceProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    QDateTime fileCreationDate() const;
    void setFileCreationDate(const QDateTime& value);
    std::optional<qint64> fileSize() const;
    void setFileSize(std::optional<qint64> value);
    QString fileType() const;
    void setFileType(const QString& value);
    std::optional<qint64> resourceType() const;
    void setResourceType(std::optional<qint64> value);
    KXResourceOwnerRef owner() const;
    void setOwner(const KXResourceOwnerRef& value);
};
