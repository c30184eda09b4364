// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSidecarProperties.h"

#include "model/KXVideoClip.h"

// Exposes a sidecar's two optional flags and its list of video clips on top of what the resource
// owner base provides. Flags are wrapped as QVariant, clips as managed objects, and both end up in
// the inherited keyed store.
std::optional<bool> KXSidecarProperties::companionSidecar() const
{
    const QVariant v = valueForKey(QStringLiteral("companionSidecar"));
    // Three outcomes are possible: unset, false and true. Testing the optional itself only asks
    // whether a value exists, so a stored false still passes; compare the contained value.
    return kxOptionalBool(v);
}

void KXSidecarProperties::setCompanionSidecar(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("companionSidecar"));
}

std::optional<bool> KXSidecarProperties::referenceMultipleClips() const
{
    const QVariant v = valueForKey(QStringLiteral("referenceMultipleClips"));
    // This flag is stored on its own and is not derived from the number of clips, so code that
    // changes the clip list must update it separately if the two are to agree.
    return kxOptionalBool(v);
}

void KXSidecarProperties::setReferenceMultipleClips(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("referenceMultipleClips"));
}

QList<KXVideoClipRef> KXSidecarProperties::videoClips() const
{
    return kxCastObjects<KXVideoClip>(objectsForKey(QStringLiteral("videoClips")));
}

void KXSidecarProperties::setVideoClips(const QList<KXVideoClipRef>& values)
{
    // Replaces by whole list and does not touch the referenceMultipleClips flag.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("videoClips"));
}

void KXSidecarProperties::addVideoClipsObject(const KXVideoClipRef& value)
{
    addObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecarProperties::removeVideoClipsObject(const KXVideoClipRef& value)
{
    removeObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecarProperties::addVideoClips(const QList<KXVideoClipRef>& values)
{
    // One store call per clip; an empty list makes none.
    for (const KXVideoClipRef& value : values)
        addObjectForKey(value, QStringLiteral("videoClips"));
}

void KXSidecarProperties::removeVideoClips(const QList<KXVideoClipRef>& values)
{
    for (const KXVideoClipRef& value : values)
        removeObjectForKey(value, QStringLiteral("videoClips"));
}
