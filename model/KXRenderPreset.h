#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRenderPresetProperties.h"

#include <QMap>
#include <mutex>

// The library entity "RenderPreset".
class KXRenderPreset : public KXRenderPresetProperties
{
    KP_OBJECT(KXRenderPreset)
public:
    // Ends the transaction observations of the live settings (not on turning into a fault).
    ~KXRenderPreset() override;
    // The live settings objects of the rendering layer (transient): the export settings,
    // observed under "exportSettings", and the import settings by class name, each observed
    // under its key.
    KPObjectRef renderingExportSettings() const;
    void setRenderingExportSettings(const KPObjectRef& settings);
    QMap<QString, KPObjectRef> renderingImportSettings() const;
    void setRenderingImportSettings(const QMap<QString, KPObjectRef>& settings);

private:
    mutable std::mutex mSettingsMutex;
    KPObjectRef mRenderingExportSettings;
    QMap<QString, KPObjectRef> mRenderingImportSettings;
};
