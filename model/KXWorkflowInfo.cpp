/*
 * Reads and writes one workflow record through string keys on its managed-object base. Each getter
 * fetches a QVariant and converts it to the declared type, and the matching setter stores under
 * the same key, so the key text must stay identical within a pair. The clip link uses the object
 * calls instead, because it refers to another managed object.
 */
#include "model/KXWorkflowInfo.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXWorkflowInfo, KDManagedObject);

QString KXWorkflowInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXWorkflowInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXWorkflowInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXWorkflowInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

// An optional holding false still tests as true in a plain if, so compare the value or use
// value_or(false) when the flag itself is meant.
std::optional<bool> KXWorkflowInfo::transcoded() const
{
    const QVariant v = valueForKey(QStringLiteral("transcoded"));
    return kxOptionalBool(v);
}

void KXWorkflowInfo::setTranscoded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("transcoded"));
}

std::optional<bool> KXWorkflowInfo::played() const
{
    const QVariant v = valueForKey(QStringLiteral("played"));
    return kxOptionalBool(v);
}

void KXWorkflowInfo::setPlayed(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("played"));
}

std::optional<bool> KXWorkflowInfo::graded() const
{
    const QVariant v = valueForKey(QStringLiteral("graded"));
    return kxOptionalBool(v);
}

void KXWorkflowInfo::setGraded(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("graded"));
}

std::optional<bool> KXWorkflowInfo::duplicated() const
{
    const QVariant v = valueForKey(QStringLiteral("duplicated"));
    return kxOptionalBool(v);
}

void KXWorkflowInfo::setDuplicated(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("duplicated"));
}

// The cast yields null when no object is linked or the linked one is not a KXVideoClip.
KXVideoClipRef KXWorkflowInfo::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXWorkflowInfo::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
