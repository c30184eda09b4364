#include "model/KXTimecodeRange.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXTimecodeRange, KDManagedObject);

QString KXTimecodeRange::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTimecodeRange::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTimecodeRange::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXTimecodeRange::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXTimecodeRange::startFrame() const
{
    const QVariant v = valueForKey(QStringLiteral("startFrame"));
    return kxOptionalInteger(v);
}

void KXTimecodeRange::setStartFrame(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("startFrame"));
}

std::optional<qint64> KXTimecodeRange::endFrameInclusive() const
{
    const QVariant v = valueForKey(QStringLiteral("endFrameInclusive"));
    return kxOptionalInteger(v);
}

void KXTimecodeRange::setEndFrameInclusive(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("endFrameInclusive"));
}

std::optional<double> KXTimecodeRange::fps() const
{
    const QVariant v = valueForKey(QStringLiteral("fps"));
    return kxOptionalReal(v);
}

void KXTimecodeRange::setFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fps"));
}

std::optional<bool> KXTimecodeRange::dropFlag() const
{
    const QVariant v = valueForKey(QStringLiteral("dropFlag"));
    return kxOptionalBool(v);
}

void KXTimecodeRange::setDropFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("dropFlag"));
}

QString KXTimecodeRange::reelName() const
{
    const QVariant v = valueForKey(QStringLiteral("reelName"));
    return v.toString();
}

void KXTimecodeRange::setReelName(const QString& value)
{
    setValueForKey(value, QStringLiteral("reelName"));
}

std::optional<qint64> KXTimecodeRange::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return kxOptionalInteger(v);
}

void KXTimecodeRange::setType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("type"));
}
