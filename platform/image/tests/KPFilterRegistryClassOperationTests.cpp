// Class operations of filters by name: the first registration of a pair is kept, and unknown
// names answer an invalid value.

#include "platform/image/KPFilterRegistry.h"

#include <gtest/gtest.h>

namespace {

TEST(KPFilterRegistryClassOperations, FirstRegistrationAnswersAndUnknownNamesAreInvalid)
{
    auto& registry = KPFilterRegistry::shared();
    registry.registerClassOperation("KPTestOperationsFilter",
                                    "twice:", [](const QVariantList& a) { return QVariant(a.value(0).toInt() * 2); });
    registry.registerClassOperation("KPTestOperationsFilter", "twice:", [](const QVariantList&) { return QVariant(-1); });
    EXPECT_EQ(registry.classOperation("KPTestOperationsFilter", "twice:", {21}).toInt(), 42);
    EXPECT_FALSE(registry.classOperation("KPTestOperationsFilter", "thrice:", {1}).isValid());
    EXPECT_FALSE(registry.classOperation("KPNoSuchFilter", "twice:", {1}).isValid());
    registry.registerClassOperation("", "empty", [](const QVariantList&) { return QVariant(1); });
    EXPECT_FALSE(registry.classOperation("", "empty").isValid());
}

} // namespace
