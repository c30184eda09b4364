// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCameraInfoProperties.h"

#include "model/KXVideoClip.h"

// Exposes the descriptive text, creation date and owning clip of a camera record as typed
// accessors over the base's keyed store. Text and dates are converted by QVariant on the way out,
// and the clip is narrowed from a generic object pointer. Nothing is cached between calls, so a
// getter reflects what the base holds at that moment.
QString KXCameraInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    // toString returns a null QString for an unset key, so isEmpty() covers both an unset and an
    // empty uid.
    return v.toString();
}

void KXCameraInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCameraInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // An unset key yields an invalid QDateTime, which callers can detect with isValid().
    return v.toDateTime();
}

void KXCameraInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXCameraInfoProperties::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXCameraInfoProperties::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXCameraInfoProperties::manufacturer() const
{
    const QVariant v = valueForKey(QStringLiteral("manufacturer"));
    return v.toString();
}

void KXCameraInfoProperties::setManufacturer(const QString& value)
{
    setValueForKey(value, QStringLiteral("manufacturer"));
}

QString KXCameraInfoProperties::model() const
{
    const QVariant v = valueForKey(QStringLiteral("model"));
    return v.toString();
}

void KXCameraInfoProperties::setModel(const QString& value)
{
    setValueForKey(value, QStringLiteral("model"));
}

QString KXCameraInfoProperties::serialNumber() const
{
    const QVariant v = valueForKey(QStringLiteral("serialNumber"));
    // The serial number is kept as text, so leading zeros survive: "0042" does not turn into 42.
    return v.toString();
}

void KXCameraInfoProperties::setSerialNumber(const QString& value)
{
    setValueForKey(value, QStringLiteral("serialNumber"));
}

QString KXCameraInfoProperties::firmwareVersion() const
{
    const QVariant v = valueForKey(QStringLiteral("firmwareVersion"));
    return v.toString();
}

void KXCameraInfoProperties::setFirmwareVersion(const QString& value)
{
    setValueForKey(value, QStringLiteral("firmwareVersion"));
}

KXVideoClipRef KXCameraInfoProperties::videoClip() const
{
    // Null if no clip is set or if the object under the key is not a KXVideoClip.
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXCameraInfoProperties::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
