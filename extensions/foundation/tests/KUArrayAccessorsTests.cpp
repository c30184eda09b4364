/*
 * Exercises the list accessors on small maps made by item() and on KUTestSlot objects made by
 * slot(). The tests cover filtering by value, filtering by flag and class, and ordering with
 * positional access. Most expected lists are built from elements of the input, so they check which
 * elements were chosen as well as their order.
 */
#include "extensions/foundation/KUArrayAccessors.h"
#include "extensions/foundation/KUSetAccessors.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include <gtest/gtest.h>

using namespace KUArrayAccessors;

namespace {

// Answers two computed keys by overriding valueForKey and leaves other keys to KPObject, giving
// the flag filters an object whose values depend on drive.
class KUTestSlot : public KPObject
{
    KP_OBJECT(KUTestSlot)

public:
    bool drive = false;
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("isDrive"))
            return drive;
        // Returns 2 and not 1 for a set drive, so that a flag filter has to treat any non-zero
        // number as true.
        if (key == QLatin1String("state"))
            return drive ? 2 : 0;
        return KPObject::valueForKey(key);
    }
};
KP_REGISTER_CLASS(KUTestSlot, KPObject);

QVariant item(const QVariant& value)
{
    QVariantMap map;
    // An invalid value leaves "v" out of the map altogether, which is how the tests build an
    // element with no value.
    if (value.isValid())
        map.insert("v", value);
    return map;
}

QVariant slot(bool drive)
{
    auto object = std::make_shared<KUTestSlot>();
    object->drive = drive;
    return kpObjectValue(object);
}

TEST(KUArrayAccessors, ValueFilters)
{
    const QVariantList items{item(1), item(2), item(3), item(QVariant())};
    // Searching for an invalid value selects the elements that lack the key.
    EXPECT_EQ(objectsWithValue(items, QVariant(), "v"), QVariantList({items[3]}));
    EXPECT_EQ(objectsWithValue(items, 2, "v"), QVariantList({items[1]}));
    // An int stored in the map matches a 64-bit 2, so the integer width does not affect equality.
    EXPECT_EQ(objectsWithValue(items, 2LL, "v"), QVariantList({items[1]}));
    // No match is reported as std::nullopt and not as an empty list.
    EXPECT_EQ(objectsWithValue(items, 9, "v"), std::nullopt);
    EXPECT_EQ(objectsWithValue(QVariantList{item(1)}, QVariant(), "v"), std::nullopt);
    EXPECT_TRUE(containsObjectWithValue(items, 3, "v"));
    EXPECT_FALSE(KUSetAccessors::containsObjectWithValue(items, 4, "v"));

    // The element without "v" counts as different from 2 and is kept. With no value list at all,
    // as in the next check, it is the one dropped.
    EXPECT_EQ(objectsWithValueDifferentToValues(items, QVariantList{2}, "v"), QVariantList({items[0], items[2], items[3]}));
    EXPECT_EQ(objectsWithValueDifferentToValues(items, std::nullopt, "v"), QVariantList({items[0], items[1], items[2]}));

    const QVariantList nested{QVariantMap{{"a", item(1)}}, QVariantMap{{"a", item(2)}}};
    EXPECT_EQ(objectsWithValueForKeyPath(nested, 2, "a.v"), QVariantList({nested[1]}));
}

TEST(KUArrayAccessors, FlagFiltersAndKinds)
{
    // The string in the middle has no such flag and must appear in neither the true nor the false
    // result.
    const QVariantList bays{slot(false), slot(true), QStringLiteral("text"), slot(true)};
    EXPECT_EQ(objectsWithBOOL(bays, true, "isDrive"), QVariantList({bays[1], bays[3]}));
    EXPECT_EQ(objectsWithBOOL(bays, false, "isDrive"), QVariantList({bays[0]}));
    EXPECT_EQ(objectsWithBOOL(bays, true, "state"), QVariantList({bays[1], bays[3]}));
    // A key that no element answers gives std::nullopt; the unknown key must not raise out of the
    // filter.
    EXPECT_EQ(objectsWithBOOL(bays, true, "noSuchGetter"), std::nullopt);

    // The null marker at the end belongs to none of the classes asked for, so it must not show up
    // in any result.
    const QVariantList mixed{QStringLiteral("a"), 1, slot(false), QVariantList{}, kpNull()};
    EXPECT_EQ(objectsWithKindOfClass(mixed, "NSString"), QVariantList({mixed[0]}));
    EXPECT_EQ(objectsWithKindOfClass(mixed, "NSNumber"), QVariantList({mixed[1]}));
    EXPECT_EQ(objectsWithKindOfClass(mixed, "KPObject"), QVariantList({mixed[2]}));
    EXPECT_EQ(objectsWithKindOfClass(mixed, "NSArray"), QVariantList({mixed[3]}));
    // The class filter returns a plain list, so no match is an empty one, unlike the value and
    // flag filters.
    EXPECT_TRUE(objectsWithKindOfClass(mixed, "NSDate").isEmpty());
}

TEST(KUArrayAccessors, OrderAndPositions)
{
    const QVariantList items{item(3), item(QVariant()), item(1), item(2)};
    // A missing value sorts below every number: first when ascending, last when descending.
    EXPECT_EQ(sortedArrayUsingKey(items, "v", true), QVariantList({items[1], items[2], items[3], items[0]}));
    EXPECT_EQ(sortedArrayUsingKey(items, "v", false), QVariantList({items[0], items[3], items[2], items[1]}));
    EXPECT_EQ(reversedArray({1, 2, 3}), QVariantList({3, 2, 1}));
    EXPECT_EQ(subarrayWithLastElements({1, 2, 3}, 2), QVariantList({2, 3}));
    EXPECT_TRUE(subarrayWithLastElements({1, 2, 3}, 0).isEmpty());
    // Asking for 4 of 3 elements must raise and not shorten the result; the FAIL line catches a
    // call that returns normally.
    try {
        subarrayWithLastElements({1, 2, 3}, 4);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPRangeException);
        EXPECT_EQ(e.reason().toStdString(), "Requested element count 4 is larger than array count 3");
    }
    EXPECT_EQ(firstObject({1, 2}), QVariant(1));
    EXPECT_EQ(secondObject({1, 2}), QVariant(2));
    // Positions past the end give an invalid QVariant instead of raising.
    EXPECT_FALSE(thirdObject({1, 2}).isValid());
    EXPECT_FALSE(existingObjectAtIndex({}, 0).isValid());
    // The callback returns an invalid value for "x", and the result must hold a null marker there,
    // so it keeps length 3 and its positions.
    const QVariantList doubled = arrayByPerformingSelector({1, 2, QStringLiteral("x")}, [](const QVariant& v) {
        return kpIsNumber(v) ? QVariant(v.toInt() * 2) : QVariant();
    });
    EXPECT_EQ(doubled.size(), 3);
    EXPECT_EQ(doubled[1], QVariant(4));
    EXPECT_TRUE(kpIsNull(doubled[2]));
}

} // namespace
