#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <memory>

class XBHeaderInfo;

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
    // The header info that data and name describe, rebuilt by the registered header-info class
    // whose subclass name is name (the base class for a name no registered class has; a class
    // merely named in the file is never looked up); none when the data cannot be read.
    std::shared_ptr<XBHeaderInfo> headerInfo() const;
    KXResourceOwnerRef owner() const;
    void setOwner(const KXResourceOwnerRef& value);
};
