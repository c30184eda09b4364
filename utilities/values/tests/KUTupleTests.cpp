/*
 * Tests that a tuple holds its two floats, reports a write by key to an observer and can be
 * created by class name.
 */
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/values/KUTuple.h"

#include <gtest/gtest.h>

namespace {

TEST(KUTuple, HoldsTwoObservableFloats)
{
    const auto tuple = KUTuple::tupleWithXY(0.25f, -1.0f);
    EXPECT_EQ(tuple->X(), 0.25f);
    EXPECT_EQ(tuple->Y(), -1.0f);
    // Declared before the observation, whose callback appends to it by reference, so it outlives
    // the callback.
    QList<QVariant> seen;
    const KPKeyValueObservation observed =
        kpObserve(tuple.get(), "Y", KPKeyValueObservingOptionNew,
                  [&](const QString&, KPObject*, const KPKeyValueChange& change) { seen.append(change.newValue); });
    tuple->setValueForKey(0.5, "Y");
    EXPECT_EQ(tuple->Y(), 0.5f);
    EXPECT_EQ(seen, QList<QVariant>{QVariant(0.5f)});
    EXPECT_EQ(tuple->valueForKeyPath("X"), QVariant(0.25f));
    EXPECT_TRUE(KPClassRegistry::shared().create<KUTuple>("KUTuple"));
}

} // namespace
