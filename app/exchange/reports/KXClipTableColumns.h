#pragma once

#include "app/exchange/formats/KXVersionsCSVExporterObject.h"

#include <QList>
#include <functional>

namespace KXClipTableColumns {
// The clip table's columns in their display order: the main browser's version outline, or what
// a test installed.
QList<KXClipTableColumn> currentColumns();
// Replaces the source of currentColumns (null puts back the main browser's).
void setColumnsProvider(std::function<QList<KXClipTableColumn>()> provider);
} // namespace KXClipTableColumns
