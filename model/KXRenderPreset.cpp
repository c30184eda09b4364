/*
 * Keeps the live export and import settings of a render preset and links them to display code
 * installed from outside. That code arrives as a process-wide set of hooks, which the preset asks
 * when a transaction is reported and when a value is read or written by key. One mutex guards the
 * hooks and another, per preset, guards the settings and facades. Hooks are copied out under their
 * lock and called after it is released, and the destructor likewise ends its observations without
 * holding the settings lock.
 */
#include "model/KXRenderPreset.h"

#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "utilities/operations/KUTransactionMediator.h"

KP_REGISTER_CLASS(KXRenderPreset, KDManagedObject);

namespace {

// Guards the one hook set shared by all presets. kxRenderPresetHooks() returns a bare reference
// and does not lock, so its callers must hold this mutex.
std::mutex kxRenderPresetHooksMutex;
KXRenderPreset::DisplayHooks& kxRenderPresetHooks()
{
    static KXRenderPreset::DisplayHooks hooks;
    return hooks;
}

KXRenderPreset::DisplayHooks kxCurrentRenderPresetHooks()
{
    std::lock_guard<std::mutex> lock(kxRenderPresetHooksMutex);
    // The return value is copied while the lock is held. A caller can then run the hooks unlocked,
    // and a hook may itself call displayHooks() or setDisplayHooks() without a deadlock.
    return kxRenderPresetHooks();
}

} // namespace

void KXRenderPreset::setDisplayHooks(DisplayHooks hooks)
{
    std::lock_guard<std::mutex> lock(kxRenderPresetHooksMutex);
    kxRenderPresetHooks() = std::move(hooks);
}

KXRenderPreset::DisplayHooks KXRenderPreset::displayHooks()
{
    return kxCurrentRenderPresetHooks();
}

KXRenderPreset::~KXRenderPreset()
{
    // The preset observes its live settings either directly or through the facades the media
    // layer puts in front of them; both registrations end with it.
    KPObjectRef exportSettings;
    QMap<QString, KPObjectRef> importSettings;
    QMap<QString, KPObjectRef> facades;
    {
        // The members are moved into locals under the lock, and the observers are removed after it
        // ends. A call back into a getter during removal would otherwise block on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        exportSettings = std::move(mRenderingExportSettings);
        importSettings = std::move(mRenderingImportSettings);
        facades = std::move(mTransactionFacades);
    }
    if (exportSettings)
        KUTransactionObservableMediation::removeTransactionObserver(exportSettings.get(), this, QStringLiteral("exportSettings"));
    // The map key is the name each observation was registered under, so removal has to pass the
    // same key.
    for (auto it = importSettings.cbegin(); it != importSettings.cend(); ++it)
        if (it.value())
            KUTransactionObservableMediation::removeTransactionObserver(it.value().get(), this, it.key());
    for (auto it = facades.cbegin(); it != facades.cend(); ++it)
        KUTransactionObservableMediation::removeTransactionObserver(it.value().get(), this, it.key());
}

void KXRenderPreset::addTransactionFacade(const QString& name, const KPObjectRef& facade)
{
    // Only stores the facade, which keeps it alive for the destructor to unregister; starting the
    // observation is left to the caller. A second facade under the same name replaces the first.
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    mTransactionFacades.insert(name, facade);
}

KPObjectRef KXRenderPreset::renderingExportSettings() const
{
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mRenderingExportSettings;
}

void KXRenderPreset::setRenderingExportSettings(const KPObjectRef& settings)
{
    // The lock is taken inside the callback and covers just the assignment. Whatever
    // changeValueForKey does around the callback runs unlocked, so observers reached from there
    // can call the getter.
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

void KXRenderPreset::observeTransactionWithName(const QString& name, KPObject*, const QSet<QString>&)
{
    // Without a write-back hook a reported transaction changes nothing here.
    if (const auto hooks = kxCurrentRenderPresetHooks(); hooks.writeBack)
        hooks.writeBack(*this, name);
}

QVariant KXRenderPreset::valueForKey(const QString& key) const
{
    if (key == QLatin1String("renderingExportSettings"))
        return kpObjectValue(renderingExportSettings());
    // The hook is asked before the stored properties, so a valid answer hides a stored value of
    // the same key. An invalid QVariant means the key is not the hook's and passes it on.
    if (const auto hooks = kxCurrentRenderPresetHooks(); hooks.valueForKey) {
        if (QVariant value = hooks.valueForKey(*this, key); value.isValid())
            return value;
    }
    return KXRenderPresetProperties::valueForKey(key);
}

void KXRenderPreset::setValueForKey(const QVariant& value, const QString& key)
{
    // A hook that returns true has consumed the value, and the stored property is then left
    // untouched.
    if (const auto hooks = kxCurrentRenderPresetHooks(); hooks.setValueForKey && hooks.setValueForKey(*this, value, key))
        return;
    KXRenderPresetProperties::setValueForKey(value, key);
}

QStringList KXRenderPreset::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("customOutputWidth") || key == QLatin1String("customOutputHeight") ||
        key == QLatin1String("outputSizeDescription"))
        return {QStringLiteral("renderingExportSettings.outputSize")};
    if (key == QLatin1String("hasCustomOutputSize"))
        return {QStringLiteral("renderingExportSettings.outputSizeEnum.selectedElement")};
    if (key == QLatin1String("codecDescription"))
        return {QStringLiteral("renderingExportSettings.codecEnum.selectedElement")};
    // These two are derived keys themselves, so shortDescription depends on the export settings by
    // way of the entries above.
    if (key == QLatin1String("shortDescription"))
        return {QStringLiteral("codecDescription"), QStringLiteral("outputSizeDescription")};
    if (key == QLatin1String("qtExportSettings") || key == QLatin1String("importSettings"))
        return {QStringLiteral("configuration")};
    return KXRenderPresetProperties::keyPathsForValuesAffectingValueForKey(key);
}
