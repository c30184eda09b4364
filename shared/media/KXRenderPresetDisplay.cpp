/*
 * Links the configuration stored in a render preset, a map with an export and an import part, to
 * settings objects that can be edited. The first request builds live objects from the map, puts
 * them under transaction observation and keeps them on the preset; the display values are read
 * from the export ones. When writeBack is called with an observation name, it serializes the live
 * objects and replaces the configuration only if it differs. The copy functions build separate
 * objects that are neither stored nor observed. One recursive mutex guards the making of the live
 * objects.
 */
#include "shared/media/KXRenderPresetDisplay.h"

#include "datastore/KDTransactionGuard.h"
#include "model/KXRenderPreset.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <mutex>

namespace {

const QString kxExportKey = QStringLiteral("export");
const QString kxImportKey = QStringLiteral("import");
// The export settings are observed under this name, import settings under their class names;
// writeBack tells them apart by it, so it must not contain "ImportSettings".
const QString kxExportObservation = QStringLiteral("exportSettings");

// Makes the live settings once per preset, whichever thread asks first.
// Recursive: storing them announces the change, and observers read the accessors again.
std::recursive_mutex kxLiveSettingsMutex;

enum class KXPlistKind { Other, Boolean, Integer, Real };

KXPlistKind kxPlistKind(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return KXPlistKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return KXPlistKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return KXPlistKind::Real;
    default:
        return KXPlistKind::Other;
    }
}

// The transaction facade of one settings object: its settings (and the selected element of
// every enumeration, so that a choice in a bound menu counts) under "settings.".
class KXRenderSettingsFacade : public KPObject, public KUTransactionObservable
{
    KP_OBJECT(KXRenderSettingsFacade)
public:
    explicit KXRenderSettingsFacade(std::shared_ptr<KRSettings> settings) : mSettings(std::move(settings)) {}
    // A codec setting with key "k" gives "settings.k" and "settings.k.selectedElement", a plain
    // one just the first. The prefix is answered by valueForKey below, so the two must agree.
    QSet<QString> transactionObservableKeyPaths() const override
    {
        QSet<QString> keyPaths;
        for (const KRSettings::Level& level : mSettings->settingLevels())
            for (const KRSettings::Setting& setting : level.settings) {
                keyPaths.insert(QStringLiteral("settings.") + setting.key);
                if (setting.kind == KRSettings::Kind::Codec || setting.kind == KRSettings::Kind::OutputSize ||
                    setting.kind == KRSettings::Kind::DrawingMode)
                    keyPaths.insert(QStringLiteral("settings.") + setting.key + QStringLiteral(".selectedElement"));
            }
        return keyPaths;
    }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("settings"))
            return kpObjectValue(mSettings);
        return KPObject::valueForKey(key);
    }

private:
    std::shared_ptr<KRSettings> mSettings;
};

// The facade, not the settings object, is what the mediation observes. The same name goes to both
// registrations and must be one that writeBack recognizes, or changes are not stored.
void kxObserveSettings(KXRenderPreset& preset, const QString& name, const std::shared_ptr<KRSettings>& settings)
{
    auto facade = std::make_shared<KXRenderSettingsFacade>(settings);
    preset.addTransactionFacade(name, facade);
    KUTransactionObservableMediation::addTransactionObserver(facade.get(), &preset, name);
}

QStringList kxImportSettingsClassNames()
{
    QStringList names = KRImportSettings::importSettingsClassNames();
    names.append(KRImportSettings::staticClassName());
    return names;
}

// Each object gives only its own class's keys, with those of its parents left to the parents'
// entries; copyImportSettings joins them again. Null objects are skipped.
QVariantMap kxStoredImportSettings(const QMap<QString, std::shared_ptr<KRImportSettings>>& settings)
{
    QVariantMap stored;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        if (it.value())
            stored.insert(it.key(), it.value()->serializationDictionaryWithoutSuperClasses());
    return stored;
}

// Replaces the whole map, so callers must pass both the export and the import part. The rename of
// a preset outside a project and the new map fall within one transaction.
void kxWriteConfiguration(KXRenderPreset& preset, const QVariantMap& configuration)
{
    KDTransactionGuard transaction(preset.managedObjectContext());
    if (!preset.project() && preset.name() != QLatin1String("Custom"))
        preset.setName(QStringLiteral("Custom"));
    preset.setConfiguration(configuration);
    transaction.end();
}

// An unknown key gives an invalid QVariant. A size, name or description key on a preset without
// movie settings gives 0 or an empty text instead.
QVariant kxDisplayValue(const KXRenderPreset& constPreset, const QString& key)
{
    // The live settings are transient state of the preset, made on first request.
    auto& preset = const_cast<KXRenderPreset&>(constPreset);
    using namespace KXRenderPresetDisplay;
    if (key == QLatin1String("customOutputWidth"))
        return customOutputWidth(preset);
    if (key == QLatin1String("customOutputHeight"))
        return customOutputHeight(preset);
    if (key == QLatin1String("hasCustomOutputSize"))
        return hasCustomOutputSize(preset);
    if (key == QLatin1String("codecDescription"))
        return codecDescription(preset);
    if (key == QLatin1String("outputSizeName"))
        return outputSizeName(preset);
    if (key == QLatin1String("outputSizeDescription"))
        return outputSizeDescription(preset);
    if (key == QLatin1String("shortDescription"))
        return shortDescription(preset);
    if (key == QLatin1String("qtExportSettings"))
        return kpObjectValue(qtExportSettings(preset));
    return {};
}

// True means the key was handled, not that a value changed: the setters ignore it unless the
// custom output size is selected.
bool kxSetDisplayValue(KXRenderPreset& preset, const QVariant& value, const QString& key)
{
    if (key == QLatin1String("customOutputWidth"))
        KXRenderPresetDisplay::setCustomOutputWidth(preset, value.toDouble());
    else if (key == QLatin1String("customOutputHeight"))
        KXRenderPresetDisplay::setCustomOutputHeight(preset, value.toDouble());
    else
        return false;
    return true;
}

// Installed when the library is loaded, before any preset is read.
const bool kxDisplayHooksInstalled = [] {
    KXRenderPreset::setDisplayHooks({&KXRenderPresetDisplay::writeBack, &kxDisplayValue, &kxSetDisplayValue});
    return true;
}();

} // namespace

namespace KXRenderPresetDisplay {

// Null when the stored export part names another settings class or none, so callers test the
// result. Later calls return the same live object, so edits made through it show up in the display
// values.
std::shared_ptr<KRQuicktimeExportSettings> qtExportSettings(KXRenderPreset& preset)
{
    std::lock_guard<std::recursive_mutex> lock(kxLiveSettingsMutex);
    if (const KPObjectRef live = preset.renderingExportSettings())
        return std::dynamic_pointer_cast<KRQuicktimeExportSettings>(live);
    const QVariantMap exportDictionary = preset.configuration().value(kxExportKey).toMap();
    if (exportDictionary.value(kKRExportSettingsClassName).toString() != KRQuicktimeExportSettings::staticClassName())
        return nullptr;
    auto settings = copyQTExportSettings(preset);
    // Observation starts before the object is handed to the preset, so it is already observed when
    // the preset announces it.
    kxObserveSettings(preset, kxExportObservation, settings);
    preset.setRenderingExportSettings(settings);
    return settings;
}

// Does not check the stored class name as qtExportSettings does, so it gives an object even for a
// preset without an export part; the caller may change it without touching the preset.
std::shared_ptr<KRQuicktimeExportSettings> copyQTExportSettings(const KXRenderPreset& preset)
{
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->initWithSerializationDictionary(preset.configuration().value(kxExportKey).toMap());
    return settings;
}

QMap<QString, std::shared_ptr<KRImportSettings>> importSettings(KXRenderPreset& preset)
{
    std::lock_guard<std::recursive_mutex> lock(kxLiveSettingsMutex);
    QMap<QString, std::shared_ptr<KRImportSettings>> result;
    QMap<QString, KPObjectRef> live = preset.renderingImportSettings();
    if (live.isEmpty()) {
        const auto copies = copyImportSettings(preset);
        if (!copies)
            return result;
        for (auto it = copies->cbegin(); it != copies->cend(); ++it) {
            kxObserveSettings(preset, it.key(), it.value());
            live.insert(it.key(), it.value());
        }
        preset.setRenderingImportSettings(live);
    }
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        if (auto settings = std::dynamic_pointer_cast<KRImportSettings>(it.value()))
            result.insert(it.key(), settings);
    return result;
}

// None means an empty configuration; otherwise there is an entry for each class that can be made,
// even if nothing is stored for it. With stored parts A {x: 1} and B {y: 2}, where B derives from
// A, the object for B gets {x: 1, y: 2}.
std::optional<QMap<QString, std::shared_ptr<KRImportSettings>>> copyImportSettings(const KXRenderPreset& preset)
{
    const QVariantMap configuration = preset.configuration();
    if (configuration.isEmpty())
        return std::nullopt;
    const QVariantMap stored = configuration.value(kxImportKey).toMap();
    QMap<QString, std::shared_ptr<KRImportSettings>> result;
    for (const QString& name : kxImportSettingsClassNames()) {
        auto settings = KRImportSettings::importSettingsWithClassName(name, {});
        if (!settings)
            continue;
        // Each class of the chain keeps its own keys under its own name.
        QVariantMap dictionary;
        for (const KRSettings::Level& level : settings->settingLevels()) {
            const QVariantMap own = stored.value(level.className).toMap();
            for (auto it = own.cbegin(); it != own.cend(); ++it)
                dictionary.insert(it.key(), it.value());
        }
        if (!dictionary.isEmpty())
            settings->initWithSerializationDictionary(dictionary);
        result.insert(name, settings);
    }
    return result;
}

// A stored import part is returned as it is, even if empty; a configuration without one gets the
// defaults of the import classes, so that writeBack can store both parts.
QVariantMap importConfiguration(const KXRenderPreset& preset)
{
    const QVariantMap configuration = preset.configuration();
    if (configuration.contains(kxImportKey))
        return configuration.value(kxImportKey).toMap();
    return kxStoredImportSettings(copyImportSettings(preset).value_or(QMap<QString, std::shared_ptr<KRImportSettings>>()));
}

double customOutputWidth(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    return settings ? settings->outputSize().width() : 0.0;
}

double customOutputHeight(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    return settings ? settings->outputSize().height() : 0.0;
}

// Keeps the other side: width 2048 on 1920 x 1080 gives 2048 x 1080. Just the live settings change
// here; the configuration follows through writeBack.
void setCustomOutputWidth(KXRenderPreset& preset, double width)
{
    if (!hasCustomOutputSize(preset))
        return;
    // Not null here: hasCustomOutputSize is true only when the settings exist.
    const auto settings = qtExportSettings(preset);
    settings->setOutputSize(QSizeF(width, settings->outputSize().height()));
}

void setCustomOutputHeight(KXRenderPreset& preset, double height)
{
    if (!hasCustomOutputSize(preset))
        return;
    const auto settings = qtExportSettings(preset);
    settings->setOutputSize(QSizeF(settings->outputSize().width(), height));
}

// Goes by the selected menu element and not by the numbers, so a custom size equal to a listed one
// still counts as custom.
bool hasCustomOutputSize(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    const auto sizes = settings ? settings->outputSizeEnum() : nullptr;
    return sizes && sizes->selectedElement() == KREnumOutputSize::custom();
}

QString codecDescription(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    const auto codecs = settings ? settings->codecEnum() : nullptr;
    const auto element = codecs ? codecs->selectedElement() : nullptr;
    return element ? element->name() : QString();
}

QString outputSizeName(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    const auto sizes = settings ? settings->outputSizeEnum() : nullptr;
    const auto element = sizes ? sizes->selectedElement() : nullptr;
    return element ? element->name() : QString();
}

QString outputSizeDescription(KXRenderPreset& preset)
{
    const auto settings = qtExportSettings(preset);
    if (!settings)
        return {};
    const QSizeF size = settings->outputSize();
    return QStringLiteral("%1 x %2").arg(size.width(), 0, 'f', 0).arg(size.height(), 0, 'f', 0);
}

QString shortDescription(KXRenderPreset& preset)
{
    if (!qtExportSettings(preset))
        return {};
    // One arg call takes both texts, so a "%2" within a codec name is not taken for a place
    // marker.
    return QStringLiteral("%1 - %2").arg(codecDescription(preset), outputSizeDescription(preset));
}

// The comparison comes before the write because writing also renames a preset outside a project to
// Custom; without it, a transaction that changed nothing would do so too.
void writeBack(KXRenderPreset& preset, const QString& observationName)
{
    // A transaction may end after the preset has left its library.
    if (!preset.managedObjectContext())
        return;
    if (observationName == kxExportObservation) {
        if (const auto settings = qtExportSettings(preset)) {
            const QVariantMap configuration = preset.configuration();
            const QVariantMap exportDictionary = settings->serializationDictionary();
            if (!propertyListsEqual(exportDictionary, configuration.value(kxExportKey)))
                kxWriteConfiguration(preset, {{kxExportKey, exportDictionary}, {kxImportKey, importConfiguration(preset)}});
        }
    }
    if (observationName.contains(QLatin1String("ImportSettings"))) {
        // Collects all import classes although one was observed, because the stored part is
        // replaced as a whole.
        const QVariantMap stored = kxStoredImportSettings(importSettings(preset));
        const QVariantMap configuration = preset.configuration();
        if (!propertyListsEqual(stored, configuration.value(kxImportKey)))
            kxWriteConfiguration(preset, {{kxExportKey, configuration.value(kxExportKey)}, {kxImportKey, stored}});
    }
}

bool propertyListsEqual(const QVariant& a, const QVariant& b)
{
    // Numbers of one kind compare by value whatever their width (a stored integer may come
    // back wider); an integer never equals a real or a boolean.
    const KXPlistKind kind = kxPlistKind(a);
    // Entered when either side is a number or boolean. An int 5 equals a 64-bit 5, but 1 differs
    // from 1.0, which QVariant's own comparison would take as equal.
    if (kind != KXPlistKind::Other || kxPlistKind(b) != KXPlistKind::Other) {
        if (kind != kxPlistKind(b))
            return false;
        if (kind == KXPlistKind::Integer)
            return a.toLongLong() == b.toLongLong();
        if (kind == KXPlistKind::Real)
            return a.toDouble() == b.toDouble();
        return a.toBool() == b.toBool();
    }
    // A part missing from the configuration arrives as an invalid QVariant and differs from a map
    // here, so writeBack stores it.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        if (left.size() != right.size())
            return false;
        // Equal sizes and each left key found on the right mean the key sets match, so one
        // direction is enough.
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const auto other = right.constFind(it.key());
            if (other == right.cend() || !propertyListsEqual(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size())
            return false;
        // Order counts in lists: 1, 2 differs from 2, 1.
        for (qsizetype i = 0; i < left.size(); ++i)
            if (!propertyListsEqual(left.at(i), right.at(i)))
                return false;
        return true;
    }
    return a == b;
}

} // namespace KXRenderPresetDisplay
