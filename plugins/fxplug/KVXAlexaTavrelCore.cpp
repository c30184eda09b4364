/*
 * Holds the parameters of an ALEXA look effect and renders frames with them through one filter. A
 * single static table gives each parameter its ID, bounds, default and filter key, and the setter,
 * the look file loader and the renderer all work from it. Slider edits and loaded looks end up in
 * mValues, clamped to the table's bounds. Rendering doesn't read mValues: the caller passes in the
 * values to use, which are then pushed into the shared filter.
 */
#include "plugins/fxplug/KVXAlexaTavrelCore.h"

#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "plugins/fxplug/KVXEffectSupport.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

const QString KVXAlexaTavrelCore::kFilterName = QStringLiteral("KorvaneAlexaFennick");
const QString KVXAlexaTavrelCore::kLooksDirectoryDefaultsKey = QStringLiteral("korvaneAlexaTavrelLooksDirectory");

namespace {

const QString kEffectErrorDomain = QStringLiteral("com.korvane.KVXAlexaTavrel");

// One pair of numbers serves as both the hard limits and the slider's travel, so the control spans
// exactly the range that setFloatValue and loadLookFile clamp to.
KVXEffectParameter slider(int identifier, const char* name, float value, float minimum, float maximum, const char* key)
{
    KVXEffectParameter p;
    p.identifier = identifier;
    p.name = QString::fromUtf8(name);
    p.kind = KVXEffectParameter::Kind::FloatSlider;
    p.defaultValue = value;
    p.minimum = p.sliderMinimum = minimum;
    p.maximum = p.sliderMaximum = maximum;
    p.delta = 1.0f;
    p.flags = 0;
    p.filterKey = QString::fromLatin1(key);
    return p;
}

KVXEffectParameter custom(int identifier, const char* name, const char* key)
{
    KVXEffectParameter p;
    p.identifier = identifier;
    p.name = QString::fromUtf8(name);
    p.kind = KVXEffectParameter::Kind::Custom;
    p.flags = 96;
    p.filterKey = QString::fromLatin1(key);
    return p;
}

} // namespace

const QList<KVXEffectParameter>& KVXAlexaTavrelCore::parameterTable()
{
    // IDs of a red, green and blue group must stay consecutive in that order, since loadLookFile
    // reaches green and blue as first + 1 and first + 2. The look file entry can have an empty key
    // because only float sliders are pushed to the filter by key.
    static const QList<KVXEffectParameter> table = {
        slider(10, "Saturation", 1.0f, 0.0f, 2.0f, "inputSaturation"),
        slider(11, "Printer Lights (Red)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsR"),
        slider(12, "Printer Lights (Green)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsG"),
        slider(13, "Printer Lights (Blue)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsB"),
        slider(14, "Slope (Red)", 1.0f, 0.5f, 2.0f, "inputSlopeR"),
        slider(15, "Slope (Green)", 1.0f, 0.5f, 2.0f, "inputSlopeG"),
        slider(16, "Slope (Blue)", 1.0f, 0.5f, 2.0f, "inputSlopeB"),
        slider(17, "Offset (Red)", 0.0f, -0.5f, 0.5f, "inputOffsetR"),
        slider(18, "Offset (Green)", 0.0f, -0.5f, 0.5f, "inputOffsetG"),
        slider(19, "Offset (Blue)", 0.0f, -0.5f, 0.5f, "inputOffsetB"),
        slider(20, "Power (Red)", 1.0f, 0.5f, 2.0f, "inputPowerR"),
        slider(21, "Power (Green)", 1.0f, 0.5f, 2.0f, "inputPowerG"),
        slider(22, "Power (Blue)", 1.0f, 0.5f, 2.0f, "inputPowerB"),
        custom(23, "Tone Map LUT", "inputToneMapLUTImage"),
        custom(24, "Look File", ""),
    };
    return table;
}

// The pointer refers into the static table, so it stays valid for callers to keep; an unknown ID
// gives null.
const KVXEffectParameter* KVXAlexaTavrelCore::parameterWithID(int identifier)
{
    for (const KVXEffectParameter& p : parameterTable())
        if (p.identifier == identifier)
            return &p;
    return nullptr;
}

KVXAlexaTavrelCore::Values KVXAlexaTavrelCore::defaultValues()
{
    Values values;
    // The lookup result is used unchecked, so every ID in this range must have a table entry.
    for (int id = kFirstFloatID; id < kFirstFloatID + kFloatCount; ++id)
        values.setFloatValue(id, parameterWithID(id)->defaultValue);
    return values;
}

KVXAlexaTavrelCore::KVXAlexaTavrelCore() : mFilter(kvxLoadFilter(kFilterName, false)), mValues(defaultValues()) {}

KVXAlexaTavrelCore::~KVXAlexaTavrelCore() = default;

bool KVXAlexaTavrelCore::setFloatValue(int identifier, float value)
{
    const KVXEffectParameter* p = parameterWithID(identifier);
    // NaN is refused here because std::clamp would let it through, its comparisons all being
    // false. Other out-of-range numbers are accepted and bounded: a saturation of 3.0 is stored as
    // 2.0 and the call returns true.
    if (!p || p->kind != KVXEffectParameter::Kind::FloatSlider || std::isnan(value))
        return false;
    mValues.setFloatValue(identifier, std::clamp(value, p->minimum, p->maximum));
    return true;
}

// Lays a one-dimensional table of 4096 16-bit values out as a 64 by 64 float image, row by row:
// entry 130 lands in row 2, column 2. Absent data gives null silently, while data under 8192 bytes
// gives null with a log line; bytes beyond that are ignored.
std::shared_ptr<KPImage> KVXAlexaTavrelCore::toneMapLutImageFromData(const std::optional<QByteArray>& data)
{
    if (!data || data->isNull())
        return nullptr;
    constexpr int kSide = 64;
    constexpr int kCount = kSide * kSide;
    std::shared_ptr<KPImage> image;
    if (data->size() >= kCount * 2) {
        QByteArray pixels(kCount * 16, Qt::Uninitialized);
        auto* out = reinterpret_cast<float*>(pixels.data());
        const auto* values = reinterpret_cast<const quint16*>(data->constData());
        for (int i = 0; i < kCount; ++i) {
            // Code 4095 maps to 1.0. Larger codes aren't clamped and give values above 1.0.
            const float v = float(values[i]) / 4095.0f;
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
            out[4 * i + 3] = 1.0f;
        }
        image = KPImage::imageWithBitmap(pixels, kSide, kSide, kSide * 16, KPPixelFormat::RGBAf, nullptr);
    }
    if (!image)
        kpLog(QStringLiteral("ERROR: couldn't create tone map lut image"));
    return image;
}

std::optional<KVXAlexaTavrelCore::Values> KVXAlexaTavrelCore::loadLookFile(const QString& path, KPError* error)
{
    const auto look = KXAlexaLookXMLFile::lookWithPath(path);
    if (!look || path.isEmpty()) {
        // The file is opened again only to choose the message: if it opens, the contents were at
        // fault, otherwise the system's reason is reported. mValues is still untouched on this
        // path.
        QFile probe(path);
        const QString reason = probe.open(QIODevice::ReadOnly)
                                   ? QStringLiteral("Couldn't parse file: %1").arg(path)
                                   : QStringLiteral("Couldn't read %1: %2").arg(path, probe.errorString());
        if (path.isEmpty())
            kpLogFormat(QStringLiteral("ERROR: %@"), reason);
        kpSetError(error, KPError(kEffectErrorDomain, 1, {{KPLocalizedFailureReasonErrorKey, reason}}));
        return std::nullopt;
    }
    // Starting from the current values means that a triple missing from the file, or a NaN in it,
    // leaves the earlier setting in place instead of going back to the default.
    Values next = mValues;
    bool clamped = false;
    auto apply = [&](int identifier, float value) {
        const KVXEffectParameter* p = parameterWithID(identifier);
        if (std::isnan(value)) {
            clamped = true;
            return;
        }
        const float bounded = std::clamp(value, p->minimum, p->maximum);
        // The flag collects over all parameters so that one warning covers the whole file. A slope
        // of 2.5 becomes 2.0 and sets it.
        clamped = clamped || bounded != value;
        next.setFloatValue(identifier, bounded);
    };
    auto applyTriple = [&](int first, const std::shared_ptr<KURGBTriple>& triple) {
        if (!triple)
            return;
        apply(first, triple->red());
        apply(first + 1, triple->green());
        apply(first + 2, triple->blue());
    };
    apply(kSaturationID, look->saturation());
    applyTriple(kPrinterLightsRedID, look->printerLights());
    applyTriple(kSlopeRedID, look->slope());
    applyTriple(kOffsetRedID, look->offset());
    applyTriple(kPowerRedID, look->power());
    // The tone map is taken only with one channel and the exact byte count. Otherwise the previous
    // one is dropped, unlike the sliders, so an earlier look's curve can't carry over into this
    // one.
    if (look->toneMapChannelCount() == 1 && look->toneMapData().size() == KXAlexaLookXMLFile::kToneMapValueCount * 2)
        next.toneMapData = look->toneMapData();
    else
        next.toneMapData.reset();
    if (clamped)
        kpLogFormat(QStringLiteral("WARNING: the look file %@ holds values outside the effect's bounds; they were clamped"),
                    path);
    mValues = next;
    return next;
}

QString KVXAlexaTavrelCore::lookFileStartFolder(KPUserDefaults& defaults)
{
    const QString stored = defaults.stringForKey(kLooksDirectoryDefaultsKey);
    return stored.isEmpty() ? QDir::home().filePath(QStringLiteral("Documents")) : stored;
}

void KVXAlexaTavrelCore::rememberLookFileFolder(KPUserDefaults& defaults, const QString& chosenFile)
{
    // Stores the folder without the file name, so choosing /looks/day.xml makes
    // lookFileStartFolder return /looks next time.
    defaults.setObject(QFileInfo(chosenFile).absolutePath(), kLooksDirectoryDefaultsKey);
}

// Although const, this changes the inputs of the shared mFilter, so renders on one instance must
// not overlap or their values would mix.
std::shared_ptr<KPImage> KVXAlexaTavrelCore::renderFrame(const std::shared_ptr<KPImage>& input, const Values& values) const
{
    if (!input)
        return nullptr;
    if (!mFilter) {
        kpLog(QStringLiteral("ERROR: Unable to create korvaneAlexaTavrel!\n"));
        return nullptr;
    }
    // The reset has to come before the values are set. It clears what the last frame left behind,
    // notably a tone map, which is set below only when the current values yield an image.
    mFilter->setDefaults();
    for (const KVXEffectParameter& p : parameterTable())
        if (p.kind == KVXEffectParameter::Kind::FloatSlider)
            mFilter->setValueForKey(double(values.floatValue(p.identifier)), p.filterKey);
    if (const auto toneMap = toneMapLutImageFromData(values.toneMapData))
        mFilter->setValueForKey(kpObjectValue(toneMap), QStringLiteral("inputToneMapLUTImage"));
    mFilter->setValueForKey(kpObjectValue(input), kKPFilterInputImageKey);
    return mFilter->outputImage();
}
