#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QVariant>

// Property lists (XML and binary) over libplist. Value kinds survive a round trip: strings,
// booleans, integers (negative ones included), reals, dates, data, arrays and dictionaries.
enum class KPPropertyListFormat { XML, Binary };

QByteArray kpPropertyListData(const QVariant& value, KPPropertyListFormat format, KPError* error = nullptr);
// The limits of what is read: arrays and dictionaries nested at most this deep, and at most this
// many objects (or 16 per object of the file) once shared objects are expanded.
inline constexpr size_t kKPPropertyListMaximumDepth = 512;
inline constexpr quint64 kKPPropertyListMaximumNodes = 1u << 20;

// Reads either format; an empty or damaged text, or one beyond the limits, gives an invalid
// QVariant and an error.
QVariant kpPropertyListFromData(const QByteArray& data, KPError* error = nullptr);
// True when a value can be stored in a property list.
bool kpIsPropertyListValue(const QVariant& value);
