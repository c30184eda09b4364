#include "model/KXCameraInfo.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCameraInfo, KPManagedObject);

QString KXCameraInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXCameraInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCameraInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXCameraInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXCameraInfo::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXCameraInfo::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXCameraInfo::manufacturer() const
{
    const QVariant v = valueForKey(QStringLiteral("manufacturer"));
    return v.toString();
}

void KXCameraInfo::setManufacturer(const QString& value)
{
    setValueForKey(value, QStringLiteral("manufacturer"));
}

QString KXCameraInfo::model() const
{
    const QVariant v = valueForKey(QStringLiteral("model"));
    return v.toString();
}

void KXCameraInfo::setModel(const QString& value)
{
    setValueForKey(value, QStringLiteral("model"));
}

QString KXCameraInfo::serialNumber() const
{
    const QVariant v = valueForKey(QStringLiteral("serialNumber"));
    return v.toString();
}

void KXCameraInfo::setSerialNumber(const QString& value)
{
    setValueForKey(value, QStringLiteral("serialNumber"));
}

QString KXCameraInfo::firmwareVersion() const
{
    const QVariant v = valueForKey(QStringLiteral("firmwareVersion"));
    return v.toString();
}

void KXCameraInfo::setFirmwareVersion(const QString& value)
{
    setValueForKey(value, QStringLiteral("firmwareVersion"));
}

KXVideoClipRef KXCameraInfo::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXCameraInfo::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
