#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRenderPresetProperties.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QMap>
#include <functional>
#include <mutex>

// The library entity "RenderPreset".
// It listens to the transactions of its live settings: the rendering layer's display code
// installs the write-back and the derived display values (the model cannot link the settings).
class KXRenderPreset : public KXRenderPresetProperties, public KUTransactionListener
{
    KP_OBJECT(KXRenderPreset)
public:
    struct DisplayHooks
    {
        // Writes the live settings observed under the name back into the configuration.
        std::function<void(KXRenderPreset& preset, const QString& name)> writeBack;
        // A derived display value; invalid for a key it does not answer.
        std::function<QVariant(const KXRenderPreset& preset, const QString& key)> valueForKey;
        // True when it took the key.
        std::function<bool(KXRenderPreset& preset, const QVariant& value, const QString& key)> setValueForKey;
    };
    // Empty hooks restore the default (no write-back, no derived values).
    static void setDisplayHooks(DisplayHooks hooks);
    static DisplayHooks displayHooks();

    // Ends the transaction observations of the live settings (not on turning into a fault).
    ~KXRenderPreset() override;
    // The live settings objects of the rendering layer (transient): the export settings,
    // observed under "exportSettings", and the import settings by class name, each observed
    // under its key through the facade kept here (the settings themselves make no transactions).
    KPObjectRef renderingExportSettings() const;
    void setRenderingExportSettings(const KPObjectRef& settings);
    QMap<QString, KPObjectRef> renderingImportSettings() const;
    void setRenderingImportSettings(const QMap<QString, KPObjectRef>& settings);
    // Keeps the facade whose transactions the preset observes under the name.
    void addTransactionFacade(const QString& name, const KPObjectRef& facade);

    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    mutable std::mutex mSettingsMutex;
    KPObjectRef mRenderingExportSettings;
    QMap<QString, KPObjectRef> mRenderingImportSettings;
    QMap<QString, KPObjectRef> mTransactionFacades;
};
