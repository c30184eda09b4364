/*
 * Registers one shared instance while static objects are initialised, so the transformer can then
 * be found by name. The conversion keeps no state.
 */
#include "platform/ui/KPIsNotNilValueTransformer.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include <memory>

namespace {
// The initialiser runs for its side effect; the flag's value is not used.
[[maybe_unused]] const bool gKPIsNotNilRegistered = [] {
    KPValueTransformer::setValueTransformerForName(std::make_shared<KPIsNotNilValueTransformer>(),
                                                   KPIsNotNilValueTransformer::KPIsNotNilTransformerName);
    return true;
}();
} // namespace

QVariant KPIsNotNilValueTransformer::transformedValue(const QVariant& value) const
{
    if (kpIsNullOrMissing(value))
        return false;
    // An object reference that holds no object is nil as well.
    if (value.metaType() == QMetaType::fromType<KPObjectRef>())
        return kpObjectFromValue(value) != nullptr;
    return true;
}
