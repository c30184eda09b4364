#include "model/KXSidecar.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSidecar, KXResourceOwner);

std::optional<bool> KXSidecar::companionSidecar() const
{
    const QVariant v = valueForKey(QStringLiteral("companionSidecar"));
    return kxOptionalBool(v);
}

void KXSidecar::setCompanionSidecar(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("companionSidecar"));
}

std::optional<bool> KXSidecar::referenceMultipleClips() const
{
    const QVariant v = valueForKey(QStringLiteral("referenceMultipleClips"));
    return kxOptionalBool(v);
}

void KXSidecar::setReferenceMultipleClips(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("referenceMultipleClips"));
}

QList<KXVideoClipRef> KXSidecar::videoClips() const
{
    return kxCastObjects<KXVideoClip>(objectsForKey(QStringLiteral("videoClips")));
}

void KXSidecar::setVideoClips(const QList<KXVideoClipRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("videoClips"));
}

void KXSidecar::addVideoClipsObject(const KXVideoClipRef& value)
{
    addObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecar::removeVideoClipsObject(const KXVideoClipRef& value)
{
    removeObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecar::addVideoClips(const QList<KXVideoClipRef>& values)
{
    for (const KXVideoClipRef& value : values)
        addObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecar::removeVideoClips(const QList<KXVideoClipRef>& values)
{
    for (const KXVideoClipRef& value : values)
        removeObjectForKey(value, QStringLiteral("videoClips"));
}
