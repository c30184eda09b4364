#pragma once

#include "model/KXModelForward.h"

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class KRImportSettings;
class KRQuicktimeExportSettings;

// A render preset's settings as objects of the rendering layer. The stored configuration is
// {"export": the movie export settings' serialisation, "import": {import-settings class name:
// that class's own keys}}. The live settings are made on first request, kept in the preset's
// transient slots and observed by the preset, whose write-back (installed with the library)
// stores their changes: a preset without project is then named "Custom". The copies are new
// objects that touch no live state (any thread).
namespace KXRenderPresetDisplay {

// The live movie settings; null when the stored export settings are of another class.
std::shared_ptr<KRQuicktimeExportSettings> qtExportSettings(KXRenderPreset& preset);
std::shared_ptr<KRQuicktimeExportSettings> copyQTExportSettings(const KXRenderPreset& preset);
QMap<QString, std::shared_ptr<KRImportSettings>> importSettings(KXRenderPreset& preset);
// Every registered import-settings class (sorted), then "KRImportSettings", each restored from
// the entries of its class chain; none without configuration.
std::optional<QMap<QString, std::shared_ptr<KRImportSettings>>> copyImportSettings(const KXRenderPreset& preset);
// The stored "import", else the stored form of fresh import settings.
QVariantMap importConfiguration(const KXRenderPreset& preset);

double customOutputWidth(KXRenderPreset& preset);
double customOutputHeight(KXRenderPreset& preset);
// Only while the custom output size is selected.
void setCustomOutputWidth(KXRenderPreset& preset, double width);
void setCustomOutputHeight(KXRenderPreset& preset, double height);
bool hasCustomOutputSize(KXRenderPreset& preset);
QString codecDescription(KXRenderPreset& preset);
QString outputSizeName(KXRenderPreset& preset);
// "1920 x 1080".
QString outputSizeDescription(KXRenderPreset& preset);
// "<codec> - <size>".
QString shortDescription(KXRenderPreset& preset);

// Stores the live settings observed under the name when their serialisation differs.
void writeBack(KXRenderPreset& preset, const QString& observationName);
// Property-list equality: numbers by value and type, dictionaries by key.
bool propertyListsEqual(const QVariant& a, const QVariant& b);

} // namespace KXRenderPresetDisplay
