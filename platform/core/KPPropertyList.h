#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QVariant>

// Property lists (XML and binary) over libplist. Value kinds survive a round trip: strings,
// booleans, integers (negative ones included), reals, dates, data, arrays and dictionaries.
enum class KPPropertyListFormat { XML, Binary };

QByteArray kpPropertyListData(const QVariant& value, KPPropertyListFormat format, KPError* error = nullptr);
// Reads either format; an empty or damaged text gives an invalid QVariant and an error.
QVariant kpPropertyListFromData(const QByteArray& data, KPError* error = nullptr);
// True when a value can be stored in a property list.
bool kpIsPropertyListValue(const QVariant& value);
