#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class KPObject;

// NSDictionary(KUExtension) and NSMutableDictionary(KUExtension). Dictionaries enumerate their
// entries in key order.
namespace KUDictionaryExtension {

// Every entry whose value is not the null object.
QVariantMap dictionaryWithoutNullValues(const QVariantMap& dictionary);
// The receiver with every entry of the other written in; dictionaries under the same key merged
// by the same rule.
QVariantMap dictionaryByAddingDictionary(const QVariantMap& dictionary, const QVariantMap& other);
// One single-entry dictionary per entry.
QVariantList arrayBySeparatingEntries(const QVariantMap& dictionary);
// "key=value" pairs joined by "&", keys and values (their "%@" texts) percent-encoded in UTF-8 so
// that no "&", "=" or other reserved character of a value can start another parameter.
QString urlEncodedParameters(const QVariantMap& dictionary);
// The keys whose value is the very same object (objects by identity; plain values, which have
// none, by type and equality); std::nullopt when none.
std::optional<QStringList> allKeysForObjectsIdenticalTo(const QVariantMap& dictionary, const QVariant& object);

// Nothing happens for a missing object when ignoringNil; otherwise a missing object raises the
// invalid-argument exception, as the platform's set operation does.
void setObject(QVariantMap& dictionary, const QVariant& object, const QString& key, bool ignoringNil);

// The properties the object's own class declares, by name: a property whose name, capitalised
// (first letter upper case, the rest lower case), names a registered class gives the properties
// dictionary of its value by the same rule (empty for no value, or for an object already on the
// way down, so that a cycle ends); any other gives its value and is left out without one.
QVariantMap dictionaryWithPropertiesOfObject(const KPObject* object);

} // namespace KUDictionaryExtension
