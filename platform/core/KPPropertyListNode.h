#pragma once

#include <QVariant>
#include <plist/plist.h>

// The conversions between values and libplist nodes beneath KPPropertyList, for the platform
// core's own property-list users (the keyed archive). Only sources of the core include it.

#include "platform/core/KPError.h"

#include <QByteArray>

// The tree of either format within the limits of kpPropertyListFromData, a new node the caller
// frees; null with an error otherwise.
plist_t kpPropertyListNodeFromData(const QByteArray& data, KPError* error = nullptr);
// A new node the caller frees; null for a value that a property list cannot hold.
plist_t kpPropertyListNodeFromValue(const QVariant& value);
// Nodes of a kind without a value form (UIDs) give an invalid QVariant.
QVariant kpValueFromPropertyListNode(plist_t node);
