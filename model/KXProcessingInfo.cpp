#include "model/KXProcessingInfo.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProcessingInfo, KPManagedObject);

std::optional<qint64> KXProcessingInfo::flip() const
{
    const QVariant v = valueForKey(QStringLiteral("flip"));
    return kxOptionalInteger(v);
}

void KXProcessingInfo::setFlip(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("flip"));
}

std::optional<qint64> KXProcessingInfo::anamorphic() const
{
    const QVariant v = valueForKey(QStringLiteral("anamorphic"));
    return kxOptionalInteger(v);
}

void KXProcessingInfo::setAnamorphic(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("anamorphic"));
}

KXVideoClipRef KXProcessingInfo::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXProcessingInfo::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
