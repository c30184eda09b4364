#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>

// NSArray(NSArray_KUAccessors). Elements are values; an element's value for a key is what key-value
// coding answers for it. A missing (invalid) value stands for nil; filters that the suite expects
// to answer nil return std::nullopt instead of an empty array.
namespace KUArrayAccessors {

// The element at index 0, 1 or 2; a missing value when the array is shorter.
QVariant firstObject(const QVariantList& array);
QVariant secondObject(const QVariantList& array);
QVariant thirdObject(const QVariantList& array);
QVariant existingObjectAtIndex(const QVariantList& array, quint64 index);

bool containsObjectWithValue(const QVariantList& array, const QVariant& value, const QString& key);
// Elements of the class or a subclass: registered object classes, or the value classes
// "NSString", "NSNumber", "NSArray", "NSDictionary", "NSDate", "NSData", "NSNull", "NSObject".
QVariantList objectsWithKindOfClass(const QVariantList& array, const QString& className);
// Objects whose flag getter named by the key answers the flag (a non-zero number counts as YES);
// elements without such a getter are skipped.
std::optional<QVariantList> objectsWithBOOL(const QVariantList& array, bool flag, const QString& key);
// Elements whose value for the key equals the value; a missing value selects exactly the elements
// whose value is missing.
std::optional<QVariantList> objectsWithValue(const QVariantList& array, const QVariant& value, const QString& key);
std::optional<QVariantList> objectsWithValueForKeyPath(const QVariantList& array, const QVariant& value,
                                                       const QString& keyPath);
// Elements whose value for the key equals none of the values (values missing: every element
// whose value is present).
std::optional<QVariantList> objectsWithValueDifferentToValues(const QVariantList& array,
                                                              const std::optional<QVariantList>& values,
                                                              const QString& key);
// Stable sort by the values' default comparison; missing values first when ascending.
QVariantList sortedArrayUsingKey(const QVariantList& array, const QString& key, bool ascending);
// The result of the operation for each element, in order; the null object where it gives none.
QVariantList arrayByPerformingSelector(const QVariantList& array, const std::function<QVariant(const QVariant&)>& selector);
// Raises the range exception "Requested element count %lu is larger than array count %lu".
QVariantList subarrayWithLastElements(const QVariantList& array, quint64 count);
QVariantList reversedArray(const QVariantList& array);

// The platform's default ordering of two values (numbers, strings, dates); missing first.
int compareValues(const QVariant& a, const QVariant& b);

} // namespace KUArrayAccessors
