#pragma once

#include "inputdevice/KIDImportFileScannerItem.h"

#include <QStringList>

// The card layouts, one file each in this folder, listed here for the devices that use them.
namespace KIDCardFormatRegistry {
// A new scanner item of the layout of the device with that identifier; null for an unknown one.
KIDImportFileScannerItemRef scannerItemForIdentifier(const QString& identifier);
// The identifiers that have a layout, in the registry's order.
QStringList identifiers();
} // namespace KIDCardFormatRegistry
