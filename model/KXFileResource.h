#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "FileResource".
class KXFileResource : public KDManagedObject
{
    KP_OBJECT(KXFileResource)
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

    // The uid; the kinds answer their own identifiers.
    virtual QString shortIdentifier() const;
    virtual QString mediaIdentifier() const;
    virtual QString label() const;
    virtual bool isOffline() const;
    virtual QString onlineOfflineString() const;
    QVariant valueForKey(const QString& key) const override;
};
