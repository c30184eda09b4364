/*
 * Writes typed values into a QVariantMap as text, numbers or lists, and reads them back. Sizes and
 * points share one text form and one parser, twoNumbers. The flag and integer getters go through
 * numberForKey, so they accept numeric strings as well as stored numbers. The CG and long variants
 * forward to their NS and integer counterparts, so a change to those reaches both.
 */
#include "extensions/foundation/KUTypedValues.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "platform/core/KPValue.h"

#include <QVariantList>
#include <limits>

namespace KUTypedValues {

namespace {

QString numberText(double value)
{
    return kpNumberText(QVariant(value));
}

// Reads the first two numbers of "{a, b}", skipping anything that is not part of a number.
std::pair<double, double> twoNumbers(const QString& text)
{
    KPScanner scanner(text);
    static const KPCharacterSet start = KPCharacterSet::characterSetWithCharactersInString(QStringLiteral("0123456789+-."));
    double values[2] = {0, 0};
    for (double& value : values) {
        // For "{640, 480}" the first pass skips "{" and reads 640, the second skips ", " and reads
        // 480. The call's result is ignored because the text may start directly with a number.
        scanner.scanUpToCharactersFromSet(start);
        // One unreadable number discards both, so "{640}" gives zero for the pair and not 640 with
        // a zero height.
        if (!scanner.scanDouble(&value))
            return {0, 0};
    }
    return {values[0], values[1]};
}

} // namespace

QString stringFromSize(const QSizeF& size)
{
    return kpFormat(QStringLiteral("{%@, %@}"), numberText(size.width()), numberText(size.height()));
}

QString stringFromPoint(const QPointF& point)
{
    return kpFormat(QStringLiteral("{%@, %@}"), numberText(point.x()), numberText(point.y()));
}

QSizeF sizeFromString(const QString& text)
{
    const auto [w, h] = twoNumbers(text);
    return QSizeF(w, h);
}

QPointF pointFromString(const QString& text)
{
    const auto [x, y] = twoNumbers(text);
    return QPointF(x, y);
}

QSizeF NSSizeForKey(const QVariantMap& dictionary, const QString& key)
{
    // A missing entry converts to an empty string, which holds no number and so reads as a zero
    // size.
    return sizeFromString(dictionary.value(key).toString());
}

QSizeF CGSizeForKey(const QVariantMap& dictionary, const QString& key)
{
    return NSSizeForKey(dictionary, key);
}

QPointF NSPointForKey(const QVariantMap& dictionary, const QString& key)
{
    return pointFromString(dictionary.value(key).toString());
}

QVariant numberForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant stored = dictionary.value(key);
    // A stored number keeps its own type, and the callers below branch on that type.
    if (kpIsNumber(stored))
        return stored;
    if (stored.typeId() == QMetaType::QString)
        return kpDoubleValue(stored.toString());
    return QVariant();
}

std::optional<QString> stringForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant stored = dictionary.value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    return kpDescription(stored);
}

bool boolForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant number = numberForKey(dictionary, key);
    // Doubles are compared as doubles, because converting 0.25 to an integer first would turn it
    // into 0 and so into false. Numeric strings take this path too, since numberForKey returns
    // them as doubles.
    if (number.typeId() == QMetaType::Double)
        return number.toDouble() != 0;
    return number.isValid() && number.toLongLong() != 0;
}

qint64 integerForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant number = numberForKey(dictionary, key);
    // A missing entry is kept distinct from a stored 0 here, while boolForKey reads the same
    // missing entry as false.
    if (!number.isValid())
        return std::numeric_limits<qint64>::max();
    // Floating values, including those parsed from strings, go through kpSaturatingInteger instead
    // of QVariant's own integer conversion.
    if (number.typeId() == QMetaType::Double || number.typeId() == QMetaType::Float)
        return kpSaturatingInteger(number.toDouble());
    return number.toLongLong();
}

qint64 longForKey(const QVariantMap& dictionary, const QString& key)
{
    return integerForKey(dictionary, key);
}

std::optional<KUIndexSet> indexSetForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant stored = dictionary.value(key);
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // The set sorts and merges duplicates: a stored list 5, 2, 5 reads as 2, 5. Elements that are
    // not numbers are skipped without rejecting the rest.
    KUIndexSet indexes;
    for (const QVariant& element : stored.toList()) {
        if (!kpIsNumber(element))
            continue;
        // Indexes are 32-bit on the way back, as they always were; a negative one is no index.
        const qint32 index = qint32(element.toLongLong());
        if (index >= 0)
            indexes.insert(quint64(index));
    }
    return indexes;
}

void setNSSize(QVariantMap& dictionary, const QSizeF& size, const QString& key)
{
    dictionary.insert(key, stringFromSize(size));
}

void setCGSize(QVariantMap& dictionary, const QSizeF& size, const QString& key)
{
    setNSSize(dictionary, size, key);
}

void setNSPoint(QVariantMap& dictionary, const QPointF& point, const QString& key)
{
    dictionary.insert(key, stringFromPoint(point));
}

void setBOOL(QVariantMap& dictionary, bool value, const QString& key)
{
    dictionary.insert(key, value);
}

void setInteger(QVariantMap& dictionary, qint64 value, const QString& key)
{
    dictionary.insert(key, qlonglong(value));
}

void setLong(QVariantMap& dictionary, qint64 value, const QString& key)
{
    setInteger(dictionary, value, key);
}

void setIndexSet(QVariantMap& dictionary, const KUIndexSet& indexes, const QString& key)
{
    // Iterating the set gives the ascending order. An empty set is stored as an empty list, so it
    // reads back as an empty set and not as std::nullopt.
    QVariantList numbers;
    for (quint64 index : indexes)
        numbers.append(qulonglong(index));
    dictionary.insert(key, numbers);
}

void setObjectFromDictionary(QVariantMap& dictionary, const QVariantMap& other, const QString& otherKey,
                             const QString& key)
{
    const auto it = other.constFind(otherKey);
    // An entry that exists but holds an invalid QVariant counts as absent, so a value already
    // stored under key is not overwritten by it.
    if (it != other.cend() && it.value().isValid())
        dictionary.insert(key, it.value());
}

} // namespace KUTypedValues
