#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <set>

// NSDictionary(KUTypedValues) and NSMutableDictionary(KXTypedValues): settings dictionaries that
// keep sizes and points as the platform's text form ("{640, 480}"), flags and integers as numbers
// and index sets as ascending arrays of numbers, and read them back with fixed fallbacks: a
// missing integer reads as the largest signed 64-bit integer, a string without a number as 0.
namespace KUTypedValues {

using KUIndexSet = std::set<quint64>;

// The platform's text forms of sizes and points, and their lenient parsers (zero when unusable).
QString stringFromSize(const QSizeF& size);
QString stringFromPoint(const QPointF& point);
QSizeF sizeFromString(const QString& text);
QPointF pointFromString(const QString& text);

QSizeF CGSizeForKey(const QVariantMap& dictionary, const QString& key);
QSizeF NSSizeForKey(const QVariantMap& dictionary, const QString& key);
QPointF NSPointForKey(const QVariantMap& dictionary, const QString& key);
// The stored number; a stored string as a double of its numeric value; missing for anything else.
QVariant numberForKey(const QVariantMap& dictionary, const QString& key);
// The stored string, or the description of any other stored value; std::nullopt when missing.
std::optional<QString> stringForKey(const QVariantMap& dictionary, const QString& key);
bool boolForKey(const QVariantMap& dictionary, const QString& key);
qint64 integerForKey(const QVariantMap& dictionary, const QString& key);
qint64 longForKey(const QVariantMap& dictionary, const QString& key);
// The non-negative 32-bit values of the number elements of a stored array; std::nullopt when the
// stored value is not an array.
std::optional<KUIndexSet> indexSetForKey(const QVariantMap& dictionary, const QString& key);

void setCGSize(QVariantMap& dictionary, const QSizeF& size, const QString& key);
void setNSSize(QVariantMap& dictionary, const QSizeF& size, const QString& key);
void setNSPoint(QVariantMap& dictionary, const QPointF& point, const QString& key);
void setBOOL(QVariantMap& dictionary, bool value, const QString& key);
void setInteger(QVariantMap& dictionary, qint64 value, const QString& key);
void setLong(QVariantMap& dictionary, qint64 value, const QString& key);
void setIndexSet(QVariantMap& dictionary, const KUIndexSet& indexes, const QString& key);
// Copies the other dictionary's value under otherKey to key; nothing changes when it has none.
void setObjectFromDictionary(QVariantMap& dictionary, const QVariantMap& other, const QString& otherKey,
                             const QString& key);

} // namespace KUTypedValues
