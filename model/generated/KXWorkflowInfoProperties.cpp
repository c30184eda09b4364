// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXWorkflowInfoProperties.h"

#include "model/KXVideoClip.h"

// The variant is converted on the way out: toString() on an invalid or null variant gives an empty
// string, so a caller can't tell a missing uid from an empty one.
QString KXWorkflowInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXWorkflowInfoProperties::setUid(const QString& value)
{
    // The value goes first and the key second. Both are strings here, so swapped arguments would
    // still compile.
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXWorkflowInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXWorkflowInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

// The result has three states: true, false and not set. Testing it directly in a condition asks
// whether a value is present, so an optional holding false passes; value_or(false) gives the flag
// itself.
std::optional<bool> KXWorkflowInfoProperties::transcoded() const
{
    const QVariant v = valueForKey(QStringLiteral("transcoded"));
    return kxOptionalBool(v);
}

void KXWorkflowInfoProperties::setTranscoded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("transcoded"));
}

std::optional<bool> KXWorkflowInfoProperties::played() const
{
    const QVariant v = valueForKey(QStringLiteral("played"));
    return kxOptionalBool(v);
}

void KXWorkflowInfoProperties::setPlayed(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("played"));
}

std::optional<bool> KXWorkflowInfoProperties::graded() const
{
    const QVariant v = valueForKey(QStringLiteral("graded"));
    return kxOptionalBool(v);
}

void KXWorkflowInfoProperties::setGraded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("graded"));
}

std::optional<bool> KXWorkflowInfoProperties::duplicated() const
{
    const QVariant v = valueForKey(QStringLiteral("duplicated"));
    return kxOptionalBool(v);
}

void KXWorkflowInfoProperties::setDuplicated(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duplicated"));
}

KXVideoClipRef KXWorkflowInfoProperties::videoClip() const
{
    // The cast gives a null pointer both when no clip is set and when the stored object is not a
    // KXVideoClip, so callers have to check the result.
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXWorkflowInfoProperties::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
