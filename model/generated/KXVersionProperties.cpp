// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVersionProperties.h"

#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"

// Gives typed access to the caption, identity, date and number of a version and to its two object
// links, all held by key in the inherited store. Plain values pass through QVariant, while the
// links use the object calls and a checked downcast. Getter and setter of a pair share one
// literal, which must stay the same in both.
QString KXVersionProperties::caption() const
{
    const QVariant v = valueForKey(QStringLiteral("caption"));
    return v.toString();
}

void KXVersionProperties::setCaption(const QString& value)
{
    setValueForKey(value, QStringLiteral("caption"));
}

QString KXVersionProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXVersionProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXVersionProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // A variant that cannot be converted yields an invalid QDateTime, so check isValid() before
    // comparing dates.
    return v.toDateTime();
}

void KXVersionProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXVersionProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXVersionProperties::setVersion(std::optional<qint64> value)
{
    // The number is stored as given; nothing here increments it or checks that it is unique.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

KXMediaBinInfoRef KXVersionProperties::mediaBin() const
{
    return std::dynamic_pointer_cast<KXMediaBinInfo>(objectForKey(QStringLiteral("mediaBin")));
}

void KXVersionProperties::setMediaBin(const KXMediaBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("mediaBin"));
}

KXResourceOwnerRef KXVersionProperties::owner() const
{
    // Null means either no owner or an object that is not a KXResourceOwner.
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXVersionProperties::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}
