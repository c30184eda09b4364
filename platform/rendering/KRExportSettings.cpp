/*
 * Keeps the export options in the keyed store of KRSettings and gives them typed accessors. A
 * table names each key with its kind and default, and the constructor declares the settings from
 * it. The output size follows the size enumeration: the settings observe its selected element and
 * copy a named size into the stored size. Saving adds the class name to the dictionary, and
 * restoring reads that name first to create the right class through the registry.
 */
#include "platform/rendering/KRExportSettings.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRFrameRate.h"

KP_REGISTER_CLASS(KRExportSettings, KRSettings);

namespace {
// Each name ties an entry of classSettingLevels() to its accessors, so both must use the same
// constant.
const QString kKRAnamorphicStretch = QStringLiteral("anamorphicStretch");
const QString kKRFlipMode = QStringLiteral("flipMode");
const QString kKROutputMode = QStringLiteral("outputMode");
const QString kKROutputSizeEnum = QStringLiteral("outputSizeEnum");
const QString kKROutputSize = QStringLiteral("outputSize");
const QString kKRDrawingMode = QStringLiteral("drawingMode");
const QString kKRLimitToInOutPoints = QStringLiteral("limitToInOutPoints");
const QString kKRExportFilePath = QStringLiteral("exportFilePath");
} // namespace

QList<KRSettings::Level> KRExportSettings::classSettingLevels()
{
    // The size enumeration comes before the size, so that a restored custom size stays.
    return {{staticClassName(),
             {{kKRAnamorphicStretch, Kind::Double, 1.0},
              {kKRFlipMode, Kind::Integer, qint64(0)},
              {kKROutputMode, Kind::Integer, qint64(0)},
              {kKROutputSizeEnum, Kind::OutputSize, QStringLiteral("fullHD")},
              {kKROutputSize, Kind::Size, QSizeF(1920, 1080)},
              {kKRDrawingMode, Kind::DrawingMode, QStringLiteral("fitWithBars")},
              {kKRLimitToInOutPoints, Kind::Bool, false},
              {kKRExportFilePath, Kind::String, QString()}}}};
}

KRExportSettings::KRExportSettings()
{
    // The last level is the one this class adds.
    declareSettings(classSettingLevels().last().settings);
    // Passing the stored enumeration back through its setter starts the observation of its
    // selected element. Without it, a selection made in the default enumeration might leave the
    // output size unchanged.
    setOutputSizeEnum(outputSizeEnum());
}

QVariantMap KRExportSettings::serializationDictionary() const
{
    QVariantMap dictionary = KRSettings::serializationDictionary();
    // exportSettingsWithSerializationDictionary() needs this entry to choose the class to create.
    dictionary.insert(kKRExportSettingsClassName, className());
    return dictionary;
}

std::shared_ptr<KRExportSettings> KRExportSettings::exportSettingsWithSerializationDictionary(const QVariantMap& dictionary,
                                                                                              KPError* error)
{
    const QString name = dictionary.value(kKRExportSettingsClassName).toString();
    const auto& registry = KPClassRegistry::shared();
    std::shared_ptr<KRExportSettings> settings;
    // The class is checked before it is created, so a registered class that is no export settings
    // class ends in the error below as well.
    if (registry.isSubclassOfClass(name, staticClassName()))
        settings = registry.create<KRExportSettings>(name);
    if (!settings) {
        kpSetError(error, krRenderingError(KRRenderingErrorUnknownClass,
                                           QStringLiteral("Unknown export settings class \"%1\"").arg(name)));
        return nullptr;
    }
    // The values are filled in only after the object has its final class, so that class's own
    // applySetting() can take part.
    settings->initWithSerializationDictionary(dictionary);
    return settings;
}

double KRExportSettings::anamorphicStretch() const
{
    return storedValue(kKRAnamorphicStretch).toDouble();
}
void KRExportSettings::setAnamorphicStretch(double stretch)
{
    // No range is enforced here. Readers guard themselves: KRFrameRenderer takes a stretch of zero
    // or less as 1.
    setStoredValue(kKRAnamorphicStretch, stretch);
}
qint64 KRExportSettings::flipMode() const
{
    return storedValue(kKRFlipMode).toLongLong();
}
void KRExportSettings::setFlipMode(qint64 mode)
{
    setStoredValue(kKRFlipMode, mode);
}
qint64 KRExportSettings::outputMode() const
{
    return storedValue(kKROutputMode).toLongLong();
}
void KRExportSettings::setOutputMode(qint64 mode)
{
    setStoredValue(kKROutputMode, mode);
}
QSizeF KRExportSettings::outputSize() const
{
    return storedValue(kKROutputSize).toSizeF();
}
void KRExportSettings::setOutputSize(const QSizeF& size)
{
    // The enumeration is left as it is, so a size set here stays until a named element is applied
    // again. KRFrameRenderer replaces a size with a side below 1 by the picture's own display
    // size.
    setStoredValue(kKROutputSize, size);
}
bool KRExportSettings::limitToInOutPoints() const
{
    return storedValue(kKRLimitToInOutPoints).toBool();
}
void KRExportSettings::setLimitToInOutPoints(bool limit)
{
    setStoredValue(kKRLimitToInOutPoints, limit);
}
QString KRExportSettings::exportFilePath() const
{
    return storedValue(kKRExportFilePath).toString();
}
void KRExportSettings::setExportFilePath(const QString& path)
{
    setStoredValue(kKRExportFilePath, path);
}

std::shared_ptr<KREnumOutputSize> KRExportSettings::outputSizeEnum() const
{
    // The store holds a general object reference; the cast gives null when it is empty or of
    // another class.
    return std::dynamic_pointer_cast<KREnumOutputSize>(storedValue(kKROutputSizeEnum).value<KPObjectRef>());
}

void KRExportSettings::setOutputSizeEnum(const std::shared_ptr<KREnumOutputSize>& sizes)
{
    // The old observation ends first, so a later selection in the replaced enumeration can no
    // longer change this object's size.
    mOutputSizeObservation.reset();
    setStoredValue(kKROutputSizeEnum, QVariant::fromValue(KPObjectRef(sizes)));
    if (!sizes)
        return;
    // The callback captures this, so the observation must not outlive the settings; it is held as
    // a member for that reason.
    mOutputSizeObservation = kpObserve(sizes.get(), QStringLiteral("selectedElement"), 0,
                                       [this](const QString&, KPObject*, const KPKeyValueChange&) { applyNamedOutputSize(); });
    // The new enumeration may already have a named element selected, so its size is taken over now
    // rather than at the next change.
    applyNamedOutputSize();
}

void KRExportSettings::applyNamedOutputSize()
{
    std::shared_ptr<KREnumOutputSize> sizes = outputSizeEnum();
    // Selecting HD stores 1280 by 720. Selecting custom afterwards gives an invalid size, so the
    // 1280 by 720 stays as the starting point for a custom size.
    const QSizeF named = sizes ? KREnumOutputSize::sizeOfElement(sizes->selectedElement()) : QSizeF();
    if (named.isValid())
        setOutputSize(named);
}

std::shared_ptr<KREnumOutputDrawingMode> KRExportSettings::drawingMode() const
{
    return std::dynamic_pointer_cast<KREnumOutputDrawingMode>(storedValue(kKRDrawingMode).value<KPObjectRef>());
}

void KRExportSettings::setDrawingMode(const std::shared_ptr<KREnumOutputDrawingMode>& mode)
{
    // A null mode is accepted; KRFrameRenderer then draws as for fitWithBars.
    setStoredValue(kKRDrawingMode, QVariant::fromValue(KPObjectRef(mode)));
}

void KRExportSettings::applySetting(const Setting& setting, const QVariant& value)
{
    // The enumeration must go through its setter, since storing the value alone would leave the
    // new object unobserved. The setter may also overwrite the output size, which is why the size
    // has to be applied after it.
    if (setting.key == kKROutputSizeEnum)
        setOutputSizeEnum(std::dynamic_pointer_cast<KREnumOutputSize>(value.value<KPObjectRef>()));
    else
        KRSettings::applySetting(setting, value);
}

QSizeF KRExportSettings::processedSizeOfOriginalSize(const QSizeF& size) const
{
    // With a stretch of 2, a 2880 by 2160 picture becomes 5760 by 2160.
    return QSizeF(size.width() * anamorphicStretch(), size.height());
}

QSizeF KRExportSettings::processedSizeOfOriginalSize(const QSizeF& size, bool usingFullResolutionForAnamorphic) const
{
    if (usingFullResolutionForAnamorphic)
        return processedSizeOfOriginalSize(size);
    const double stretch = anamorphicStretch();
    // The same picture with a stretch of 2 becomes 2880 by 1080: the aspect matches the
    // full-resolution result with a quarter of its pixels. A stretch of zero or less leaves the
    // height alone, which avoids a division by zero.
    return QSizeF(size.width(), stretch > 0.0 ? size.height() / stretch : size.height());
}
