#pragma once

#include "platform/store/KPManagedObject.h"

#include <QDateTime>
#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

// Value conversions of the entity classes' typed accessors: an unset number stays apart from 0.
inline std::optional<qint64> kxOptionalInteger(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

inline std::optional<double> kxOptionalReal(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDouble();
}

inline std::optional<bool> kxOptionalBool(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toBool();
}

// A date as a stored value: a null date clears the value (an invalid date would fail the save).
inline QVariant kxVariantFromDate(const QDateTime& value)
{
    return value.isNull() ? QVariant() : QVariant(value);
}

template <typename T> QVariant kxVariantFromOptional(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The members of a to-many relationship as objects of the destination's class.
template <typename T> QList<std::shared_ptr<T>> kxCastObjects(const QList<KPManagedObjectRef>& objects)
{
    QList<std::shared_ptr<T>> out;
    out.reserve(objects.size());
    for (const KPManagedObjectRef& object : objects)
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            out.append(std::move(typed));
    return out;
}

template <typename T> QList<KPManagedObjectRef> kxManagedObjects(const QList<std::shared_ptr<T>>& objects)
{
    QList<KPManagedObjectRef> out;
    out.reserve(objects.size());
    for (const auto& object : objects)
        out.append(object);
    return out;
}
