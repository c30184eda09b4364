/*
 * Picks, filters, compares and reorders elements of variant arrays, returning new arrays and
 * leaving the input untouched. The filters read each element's value by key or key path, test it
 * and keep the element itself; those returning an optional turn an empty result into no value,
 * which containment relies on. Sorting goes through one three-way comparison that ranks missing
 * values lowest.
 */
#include "extensions/foundation/KUArrayAccessors.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <algorithm>

namespace KUArrayAccessors {

QVariant existingObjectAtIndex(const QVariantList& array, quint64 index)
{
    // The index is unsigned, so a negative number converted to it becomes huge and gives an
    // invalid variant like any other index past the end.
    return index < quint64(array.size()) ? array.at(qsizetype(index)) : QVariant();
}

QVariant firstObject(const QVariantList& array)
{
    return existingObjectAtIndex(array, 0);
}

QVariant secondObject(const QVariantList& array)
{
    return existingObjectAtIndex(array, 1);
}

QVariant thirdObject(const QVariantList& array)
{
    return existingObjectAtIndex(array, 2);
}

bool containsObjectWithValue(const QVariantList& array, const QVariant& value, const QString& key)
{
    return objectsWithValue(array, value, key).has_value();
}

namespace {

// Maps plain variants to the class names callers ask for; a type without a counterpart gives an
// empty name, which then matches no class.
QString valueClassName(const QVariant& value)
{
    if (kpIsNull(value))
        return QStringLiteral("NSNull");
    if (kpIsNumber(value))
        return QStringLiteral("NSNumber");
    switch (value.typeId()) {
    case QMetaType::QString: return QStringLiteral("NSString");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return QStringLiteral("NSArray");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: return QStringLiteral("NSDictionary");
    case QMetaType::QDateTime: return QStringLiteral("NSDate");
    case QMetaType::QByteArray: return QStringLiteral("NSData");
    default: return QString();
    }
}

bool isKindOfClass(const QVariant& value, const QString& className)
{
    // Objects are judged through the class registry, so subclasses match. Plain values have no
    // such ancestry and match only their exact name or NSObject.
    if (const KPObjectRef object = kpObjectFromValue(value))
        return KPClassRegistry::shared().isSubclassOfClass(object->className(), className);
    const QString name = valueClassName(value);
    return !name.isEmpty() && (name == className || className == QLatin1String("NSObject"));
}

std::optional<QVariantList> nilWhenEmpty(QVariantList list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// A missing value matches only a missing one, so searching for an invalid variant finds the
// elements that lack the key.
bool valuesMatch(const QVariant& elementValue, const QVariant& value)
{
    if (!elementValue.isValid())
        return !value.isValid();
    return elementValue == value;
}

} // namespace

// Unlike the filters below, this gives an empty list, not an absent one, when nothing matches.
QVariantList objectsWithKindOfClass(const QVariantList& array, const QString& className)
{
    QVariantList result;
    for (const QVariant& element : array)
        if (isKindOfClass(element, className))
            result.append(element);
    return result;
}

std::optional<QVariantList> objectsWithBOOL(const QVariantList& array, bool flag, const QString& key)
{
    QVariantList result;
    for (const QVariant& element : array) {
        const KPObjectRef object = kpObjectFromValue(element);
        if (!object)
            continue;
        QVariant answer;
        // An object that does not know the key is passed over, while any other exception still
        // reaches the caller.
        try {
            answer = object->valueForKey(key);
        } catch (const KPException& e) {
            if (e.name() != KPUndefinedKeyException)
                throw;
            continue;
        }
        if (!kpIsNumber(answer))
            continue;
        // Any nonzero number counts as true, so an answer of 2 matches a true flag.
        if ((answer.toLongLong() != 0) == flag)
            result.append(element);
    }
    return nilWhenEmpty(result);
}

std::optional<QVariantList> objectsWithValue(const QVariantList& array, const QVariant& value, const QString& key)
{
    QVariantList result;
    for (const QVariant& element : array)
        if (valuesMatch(kpValueForKey(element, key), value))
            result.append(element);
    return nilWhenEmpty(result);
}

std::optional<QVariantList> objectsWithValueForKeyPath(const QVariantList& array, const QVariant& value,
                                                       const QString& keyPath)
{
    QVariantList result;
    for (const QVariant& element : array)
        if (valuesMatch(kpValueForKeyPath(element, keyPath), value))
            result.append(element);
    return nilWhenEmpty(result);
}

std::optional<QVariantList> objectsWithValueDifferentToValues(const QVariantList& array,
                                                              const std::optional<QVariantList>& values,
                                                              const QString& key)
{
    QVariantList result;
    for (const QVariant& element : array) {
        const QVariant elementValue = kpValueForKey(element, key);
        // Without a list of values, elements lacking the key are dropped and the others kept. With
        // a list it is the reverse for them: a missing value equals no listed one, so such
        // elements stay.
        if (!elementValue.isValid() && !values)
            continue;
        if (values && std::any_of(values->begin(), values->end(),
                                  [&](const QVariant& v) { return elementValue.isValid() && elementValue == v; }))
            continue;
        result.append(element);
    }
    return nilWhenEmpty(result);
}

int compareValues(const QVariant& a, const QVariant& b)
{
    const bool aMissing = kpIsNullOrMissing(a);
    const bool bMissing = kpIsNullOrMissing(b);
    // Null and missing rank alike, below every real value; two of them are equal.
    if (aMissing || bMissing)
        return aMissing == bMissing ? 0 : (aMissing ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        // Strings compare by code unit, not by locale, so "Z" sorts before "a".
        const int order = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

QVariantList sortedArrayUsingKey(const QVariantList& array, const QString& key, bool ascending)
{
    // Pairing each element with its key value reads the key once per element instead of twice in
    // every comparison.
    QList<std::pair<QVariant, QVariant>> keyed;
    keyed.reserve(array.size());
    for (const QVariant& element : array)
        keyed.append({kpValueForKey(element, key), element});
    // Descending order reverses the test instead of the finished list, so equal elements keep
    // their input order both ways: a=2, b=1, c=2 gives a, c, b.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& x, const auto& y) {
        const int order = compareValues(x.first, y.first);
        return ascending ? order < 0 : order > 0;
    });
    QVariantList result;
    result.reserve(keyed.size());
    for (const auto& entry : keyed)
        result.append(entry.second);
    return result;
}

QVariantList arrayByPerformingSelector(const QVariantList& array, const std::function<QVariant(const QVariant&)>& selector)
{
    QVariantList result;
    result.reserve(array.size());
    for (const QVariant& element : array) {
        const QVariant answer = selector(element);
        // An invalid answer is stored as the null object, so the result has one entry per element
        // and the positions still correspond.
        result.append(answer.isValid() ? answer : kpNull());
    }
    return result;
}

QVariantList subarrayWithLastElements(const QVariantList& array, quint64 count)
{
    // Checked before the subtraction below, which would otherwise give a negative start. For three
    // elements, a count of 2 starts at index 1, and a count of 0 gives an empty list.
    if (count > quint64(array.size()))
        KPException::raise(KPRangeException, kpFormat(QStringLiteral("Requested element count %lu is larger than array count %lu"),
                                                       count, quint64(array.size())));
    return array.mid(array.size() - qsizetype(count));
}

QVariantList reversedArray(const QVariantList& array)
{
    QVariantList result(array.rbegin(), array.rend());
    return result;
}

} // namespace KUArrayAccessors
