// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXProcessingInfoProperties.h"

#include "model/KXVideoClip.h"

// Test the result with has_value() or compare it with a number. Used as a condition, the optional
// only says whether a number is present, so a stored 0 would count as true.
std::optional<qint64> KXProcessingInfoProperties::flip() const
{
    const QVariant v = valueForKey(QStringLiteral("flip"));
    return kxOptionalInteger(v);
}

void KXProcessingInfoProperties::setFlip(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("flip"));
}

std::optional<qint64> KXProcessingInfoProperties::anamorphic() const
{
    const QVariant v = valueForKey(QStringLiteral("anamorphic"));
    return kxOptionalInteger(v);
}

// kxVariantFromOptional packs the optional into the variant form the base call takes, the reverse
// of kxOptionalInteger in the getter.
void KXProcessingInfoProperties::setAnamorphic(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("anamorphic"));
}

// Returns null for a missing clip or an object of another class, so check it before use.
KXVideoClipRef KXProcessingInfoProperties::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXProcessingInfoProperties::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}
