/*
 * Builds, merges, filters and searches string-keyed maps, and writes them out as URL parameters.
 * Apart from setObject, which changes the map it is given, the functions leave their arguments
 * alone and return new containers. Two of them recurse: the property dictionary follows objects
 * and so carries the set of objects it is inside, while the merge follows nested maps, which are
 * values and cannot form a cycle.
 */
#include "extensions/foundation/KUDictionaryExtension.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPObject.h"

#include <QSet>
#include <QUrl>

namespace {

QVariantMap propertiesDictionaryAlongPath(const KPObject* object, QSet<const KPObject*>& path)
{
    QVariantMap result;
    // An object that is already being expanded higher up gives an empty map, which ends the
    // recursion.
    if (!object || path.contains(object))
        return result;
    path.insert(object);
    for (const QString& key : object->declaredPropertyKeys()) {
        const QVariant value = object->valueForKey(key);
        // Only the first letter stays upper case, so "homeAddress" is looked up as "Homeaddress";
        // a class registered as "HomeAddress" is not found by it.
        const QString capitalised = key.left(1).toUpper() + key.mid(1).toLower();
        if (!capitalised.isEmpty() && KPClassRegistry::shared().classExists(capitalised))
            result.insert(key, propertiesDictionaryAlongPath(kpObjectFromValue(value).get(), path));
        else if (value.isValid() && !(value.metaType() == QMetaType::fromType<KPObjectRef>() && !kpObjectFromValue(value)))
            result.insert(key, value);
    }
    // The set holds just the objects on the current way down. Without this removal, an object
    // reached through two sibling properties would come out empty the second time.
    path.remove(object);
    return result;
}

} // namespace

namespace KUDictionaryExtension {

QVariantMap dictionaryWithPropertiesOfObject(const KPObject* object)
{
    QSet<const KPObject*> path;
    return propertiesDictionaryAlongPath(object, path);
}

QVariantMap dictionaryWithoutNullValues(const QVariantMap& dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (!kpIsNull(it.value()))
            result.insert(it.key(), it.value());
    return result;
}

QVariantMap dictionaryByAddingDictionary(const QVariantMap& dictionary, const QVariantMap& other)
{
    QVariantMap result = dictionary;
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        // An absent key gives an invalid value, which is no map, so the other's entry is then
        // simply inserted.
        const QVariant existing = result.value(it.key());
        if (existing.typeId() == QMetaType::QVariantMap && it.value().typeId() == QMetaType::QVariantMap)
            result.insert(it.key(), dictionaryByAddingDictionary(existing.toMap(), it.value().toMap()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

QVariantList arrayBySeparatingEntries(const QVariantMap& dictionary)
{
    QVariantList result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        result.append(QVariantMap{{it.key(), it.value()}});
    return result;
}

QString urlEncodedParameters(const QVariantMap& dictionary)
{
    QString result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (!result.isEmpty())
            result += u'&';
        // The encoded text is pure ASCII, so Latin-1 loses nothing. A value "a b&c" becomes
        // "a%20b%26c".
        result += QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + u'=' +
                  QString::fromLatin1(QUrl::toPercentEncoding(kpDescription(it.value())));
    }
    return result;
}

namespace {

bool identical(const QVariant& a, const QVariant& b)
{
    const KPObjectRef objectA = kpObjectFromValue(a);
    const KPObjectRef objectB = kpObjectFromValue(b);
    // When only one side holds an object, the other reference is null and the answer is false;
    // objects never reach the comparison by value below.
    if (objectA || objectB)
        return objectA == objectB;
    // The type test is needed because QVariant treats an int 1 and a double 1.0 as equal. The
    // validity test keeps a missing object from matching missing values.
    return a.isValid() && a.typeId() == b.typeId() && a == b;
}

} // namespace

std::optional<QStringList> allKeysForObjectsIdenticalTo(const QVariantMap& dictionary, const QVariant& object)
{
    QStringList keys;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (identical(it.value(), object))
            keys.append(it.key());
    if (keys.isEmpty())
        return std::nullopt;
    return keys;
}

void setObject(QVariantMap& dictionary, const QVariant& object, const QString& key, bool ignoringNil)
{
    if (!object.isValid()) {
        if (ignoringNil)
            return;
        KPException::raise(KPInvalidArgumentException,
                           kpFormat(QStringLiteral("*** -[__NSDictionaryM setObject:forKey:]: object cannot be nil (key: %@)"), key));
    }
    dictionary.insert(key, object);
}

} // namespace KUDictionaryExtension
