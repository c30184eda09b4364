/*
 * Holds the import settings that each format shares, one stored flag, and builds settings of a
 * class known only by its name. The name is checked against the class registry, an object is
 * created, and the dictionary is then read into it.
 */
#include "platform/rendering/KRImportSettings.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRFrameRate.h"

KP_REGISTER_CLASS(KRImportSettings, KRSettings);

namespace {
const QString kKRBypassFiltering = QStringLiteral("bypassFiltering");
} // namespace

QList<KRSettings::Level> KRImportSettings::classSettingLevels()
{
    return {{staticClassName(), {{kKRBypassFiltering, Kind::Bool, false}}}};
}

KRImportSettings::KRImportSettings()
{
    // The last level is this class's own. Derived classes append theirs to the base list, so each
    // constructor declares one level and the base constructor has already declared the earlier
    // ones.
    declareSettings(classSettingLevels().last().settings);
}

QStringList KRImportSettings::importSettingsClassNames()
{
    return KPClassRegistry::shared().classNames({{QStringLiteral("KR")}, QStringLiteral("ImportSettings"), staticClassName()});
}

std::shared_ptr<KRImportSettings> KRImportSettings::importSettingsWithClassName(const QString& name,
                                                                                const QVariantMap& dictionary, KPError* error)
{
    const auto& registry = KPClassRegistry::shared();
    std::shared_ptr<KRImportSettings> settings;
    // A registered class of another kind is not created, so it ends in the same null and error as
    // an unknown name.
    if (registry.isSubclassOfClass(name, staticClassName()))
        settings = registry.create<KRImportSettings>(name);
    if (!settings) {
        kpSetError(error, krRenderingError(KRRenderingErrorUnknownClass,
                                           QStringLiteral("Unknown import settings class \"%1\"").arg(name)));
        return nullptr;
    }
    settings->initWithSerializationDictionary(dictionary);
    return settings;
}

bool KRImportSettings::bypassFiltering() const
{
    return storedValue(kKRBypassFiltering).toBool();
}
void KRImportSettings::setBypassFiltering(bool bypass)
{
    setStoredValue(kKRBypassFiltering, bypass);
}
