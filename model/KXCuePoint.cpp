#include "model/KXCuePoint.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCuePoint, KDManagedObject);

QString KXCuePoint::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXCuePoint::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCuePoint::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXCuePoint::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXCuePoint::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

std::optional<qint64> KXCuePoint::framePosition() const
{
    const QVariant v = valueForKey(QStringLiteral("framePosition"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setFramePosition(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("framePosition"));
}

std::optional<qint64> KXCuePoint::channelIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("channelIndex"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setChannelIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("channelIndex"));
}

std::optional<qint64> KXCuePoint::duration() const
{
    const QVariant v = valueForKey(QStringLiteral("duration"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setDuration(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duration"));
}

std::optional<qint64> KXCuePoint::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("type"));
}

QString KXCuePoint::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXCuePoint::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

KXVideoClipRef KXCuePoint::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXCuePoint::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
