// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCuePointProperties.h"

#include "model/KXVideoClip.h"

// Exposes a cue point's identity, its integer settings and its clip as typed accessors over keys
// in the managed object base. The integers are optional in both directions, so an empty value can
// be passed and returned as such. Each setter touches one key and nothing here relates position to
// duration.
QString KXCuePointProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXCuePointProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCuePointProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXCuePointProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXCuePointProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    // An integer here, read through kxOptionalInteger, and not a link to another object.
    return kxOptionalInteger(v);
}

void KXCuePointProperties::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

std::optional<qint64> KXCuePointProperties::framePosition() const
{
    const QVariant v = valueForKey(QStringLiteral("framePosition"));
    // Position 0 is a real value and differs from an empty optional, so test has_value() rather
    // than comparing with 0.
    return kxOptionalInteger(v);
}

void KXCuePointProperties::setFramePosition(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("framePosition"));
}

std::optional<qint64> KXCuePointProperties::channelIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("channelIndex"));
    return kxOptionalInteger(v);
}

void KXCuePointProperties::setChannelIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("channelIndex"));
}

std::optional<qint64> KXCuePointProperties::duration() const
{
    const QVariant v = valueForKey(QStringLiteral("duration"));
    return kxOptionalInteger(v);
}

void KXCuePointProperties::setDuration(std::optional<qint64> value)
{
    // Changes the duration only; framePosition keeps its value.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duration"));
}

KXVideoClipRef KXCuePointProperties::videoClip() const
{
    // The clip's header is included above because the dynamic cast needs the complete class.
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXCuePointProperties::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
