// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXFileResourceProperties.h"

#include "model/KXResourceOwner.h"

QString KXFileResourceProperties::uid() const
{
    // The qualified call goes straight to the base class implementation, so an override of
    // valueForKey in a derived class is not consulted by this getter.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    // An invalid variant converts to a null QString, so an absent uid reads as empty text and
    // raises no error.
    return v.toString();
}

void KXFileResourceProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXFileResourceProperties::creationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    // Without a convertible value this gives an invalid QDateTime; check isValid() before
    // comparing or formatting it.
    return v.toDateTime();
}

void KXFileResourceProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXFileResourceProperties::version() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXFileResourceProperties::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QDateTime KXFileResourceProperties::fileCreationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileCreationDate"));
    return v.toDateTime();
}

void KXFileResourceProperties::setFileCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("fileCreationDate"));
}

std::optional<qint64> KXFileResourceProperties::fileSize() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileSize"));
    // The optional leaves room for "no size" beside a real size of 0; a plain toLongLong() would
    // give 0 for both.
    return kxOptionalInteger(v);
}

void KXFileResourceProperties::setFileSize(std::optional<qint64> value)
{
    // The optional is turned into a QVariant first, because the base class stores by key and knows
    // nothing of std::optional.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fileSize"));
}

QString KXFileResourceProperties::fileType() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileType"));
    return v.toString();
}

void KXFileResourceProperties::setFileType(const QString& value)
{
    setValueForKey(value, QStringLiteral("fileType"));
}

std::optional<qint64> KXFileResourceProperties::resourceType() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("resourceType"));
    // The number is returned as stored, with no mapping to an enum and no range check here.
    return kxOptionalInteger(v);
}

void KXFileResourceProperties::setResourceType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("resourceType"));
}

KXResourceOwnerRef KXFileResourceProperties::owner() const
{
    // The cast yields a null reference when there is no owner or when the linked object is not a
    // KXResourceOwner, so callers must test the result.
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXFileResourceProperties::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}
