#pragma once

#include "platform/core/KPObject.h"

#include <QMetaType>
#include <QVariant>
#include <memory>


inline QVariant kpObjectValue(const KPObjectRef& object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}
// The object a value holds, read in place without taking a reference; null for other values.
inline KPObject* kpObjectInValue(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<KPObjectRef>() ? static_cast<const KPObjectRef*>(value.constData())->get()
                                                                  : nullptr;
}
inline KPObjectRef kpObjectFromValue(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<KPObjectRef>() ? value.value<KPObjectRef>() : nullptr;
}
template <typename T> std::shared_ptr<T> kpObjectFromValue(const QVariant& value)
{
    return std::dynamic_pointer_cast<T>(kpObjectFromValue(value));
}

// Key-value coding over any value: objects answer through KPObject::valueForKey, dictionaries
// by their entries, arrays with the array of their members' values. Key paths are dotted keys;
// collection operators (@count, @sum, @avg, @min, @max) apply to arrays.
QVariant kpValueForKey(const QVariant& target, const QString& key);
QVariant kpValueForKeyPath(const QVariant& target, const QString& keyPath);
// Sets a value on an object (dictionaries are values: use the returned copy). Raises for an
// undefined key.
void kpSetValueForKey(const QVariant& target, const QVariant& value, const QString& key);
void kpSetValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath);

// Raises the platform's undefined-key exception for an object, for reading or for setting.
[[noreturn]] void kpRaiseUndefinedKey(const KPObject& object, const QString& key, bool setting = false);
