#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The text of a volume CSV without any view: "Path", "Size", "Clip", "Creation Date" and
// "Size (in bytes)" of each file, ordered by relative path in plain character order, in the
// archiver's own automatic separator (the sheet's separator applies to clip lists only). Clip
// names are protected against formulas; paths, sizes and dates are written as they are.
namespace KXVolumeCSVText {
QStringList columnHeaders();
QStringList keyPaths();
QList<KXVideoResourceRef> sortResourcesAlphabetically(QList<KXVideoResourceRef> resources);
// Without residuals only the files of clips.
QList<KXVideoResourceRef> listedResources(const QList<KXVideoResourceRef>& resources, bool showResiduals);
QVariant cellValue(const QVariant& resource, const QString& keyPath, const QVariant& value);
QString csvText(const QList<KXVideoResourceRef>& resources, bool showResiduals);
} // namespace KXVolumeCSVText
