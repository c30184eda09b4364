#include "model/KXRenderPreset.h"

#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "platform/core/KPClassRegistry.h"
#include "utilities/operations/KUTransactionMediator.h"

KP_REGISTER_CLASS(KXRenderPreset, KDManagedObject);

QString KXRenderPreset::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXRenderPreset::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXRenderPreset::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXRenderPreset::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXRenderPreset::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXRenderPreset::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXRenderPreset::comment() const
{
    const QVariant v = valueForKey(QStringLiteral("comment"));
    return v.toString();
}

void KXRenderPreset::setComment(const QString& value)
{
    setValueForKey(value, QStringLiteral("comment"));
}

QVariantMap KXRenderPreset::configuration() const
{
    const QVariant v = valueForKey(QStringLiteral("configuration"));
    return v.toMap();
}

void KXRenderPreset::setConfiguration(const QVariantMap& value)
{
    setValueForKey(value, QStringLiteral("configuration"));
}

KXProjectInfoRef KXRenderPreset::project() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXRenderPreset::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

QList<KXRenderConfigurationRef> KXRenderPreset::usedInRenderConfiguration() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("usedInRenderConfiguration")));
}

void KXRenderPreset::setUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPreset::addUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPreset::removeUsedInRenderConfigurationObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPreset::addUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

void KXRenderPreset::removeUsedInRenderConfiguration(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderConfiguration"));
}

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
