#include "app/browser/KXEnabledOnlyInClipsOutlineValueTransformer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

KP_REGISTER_CLASS(KXEnabledOnlyInClipsOutlineValueTransformer, KUValueTransformer);

QVariant KXEnabledOnlyInClipsOutlineValueTransformer::transformedValue(const QVariant& value) const
{
    // The integer value of a number: a fraction is dropped.
    return kpIsNumber(value) && value.toLongLong() == 1;
}
