// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSearchablePropertyProperties.h"

#include "model/KXSearchablePropertyKey.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"

// Gives typed access to one searchable property: descriptive scalars, a value of open type, and
// links to a video clip, a video version and the key object. Scalars pass through valueForKey and
// setValueForKey, and the links pass through the object calls with a checked cast on reading. The
// clip and version links are stored under separate keys, and nothing here makes them exclude each
// other.
QString KXSearchablePropertyProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSearchablePropertyProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSearchablePropertyProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // Gives an invalid QDateTime when nothing usable is stored.
    return v.toDateTime();
}

void KXSearchablePropertyProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXSearchablePropertyProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    // Kept optional so that an unset version does not read as 0.
    return kxOptionalInteger(v);
}

void KXSearchablePropertyProperties::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QString KXSearchablePropertyProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchablePropertyProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QVariant KXSearchablePropertyProperties::value() const
{
    const QVariant v = valueForKey(QStringLiteral("value"));
    // Returned as stored, without conversion, so the caller must inspect the variant's type and
    // handle an invalid one.
    return v;
}

void KXSearchablePropertyProperties::setValue(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("value"));
}

KXVideoClipRef KXSearchablePropertyProperties::videoClip() const
{
    // Empty if there is no clip or the object is of another class.
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXSearchablePropertyProperties::setVideoClip(const KXVideoClipRef& value)
{
    // Writes only the "videoClip" key; an existing video version link is not cleared by this call.
    setObjectForKey(value, QStringLiteral("videoClip"));
}

KXVideoVersionRef KXSearchablePropertyProperties::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXSearchablePropertyProperties::setVideoVersion(const KXVideoVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("videoVersion"));
}

KXSearchablePropertyKeyRef KXSearchablePropertyProperties::key() const
{
    // Unlike the string of the same name on KXSearchablePropertyKey, this is a reference to the
    // key object, whose own name and type are reached through it.
    return std::dynamic_pointer_cast<KXSearchablePropertyKey>(objectForKey(QStringLiteral("key")));
}

void KXSearchablePropertyProperties::setKey(const KXSearchablePropertyKeyRef& value)
{
    setObjectForKey(value, QStringLiteral("key"));
}
