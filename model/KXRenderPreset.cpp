#include "model/KXRenderPreset.h"

#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "platform/core/KPClassRegistry.h"
#include "utilities/operations/KUTransactionMediator.h"

KP_REGISTER_CLASS(KXRenderPreset, KDManagedObject);

KXRenderPreset::~KXRenderPreset()
{
    KPObjectRef exportSettings;
    QMap<QString, KPObjectRef> importSettings;
    {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        exportSettings = std::move(mRenderingExportSettings);
        importSettings = std::move(mRenderingImportSettings);
    }
    if (exportSettings)
        KUTransactionObservableMediation::removeTransactionObserver(exportSettings.get(), this, QStringLiteral("exportSettings"));
    for (auto it = importSettings.cbegin(); it != importSettings.cend(); ++it)
        if (it.value())
            KUTransactionObservableMediation::removeTransactionObserver(it.value().get(), this, it.key());
}

KPObjectRef KXRenderPreset::renderingExportSettings() const
{
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mRenderingExportSettings;
}

void KXRenderPreset::setRenderingExportSettings(const KPObjectRef& settings)
{
    changeValueForKey(QStringLiteral("renderingExportSettings"), [&] {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mRenderingExportSettings = settings;
    });
}

QMap<QString, KPObjectRef> KXRenderPreset::renderingImportSettings() const
{
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mRenderingImportSettings;
}

void KXRenderPreset::setRenderingImportSettings(const QMap<QString, KPObjectRef>& settings)
{
    changeValueForKey(QStringLiteral("renderingImportSettings"), [&] {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mRenderingImportSettings = settings;
    });
}
