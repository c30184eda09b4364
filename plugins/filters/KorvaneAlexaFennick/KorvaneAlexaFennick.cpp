// The ALEXA look: CDL slope, offset and power, saturation, printer lights in LogC stops, the
// look's fixed matrix, the clamp to the codes of the clip's EI and the tone-map curve.

#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPVideoMaths.h"
#include "plugins/filters/KorvaneAlexaFennick/KVLUTLoaderFennick.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

const QString kFennickName = QStringLiteral("KorvaneAlexaFennick");
const QString kFennickToneMapKey = QStringLiteral("inputToneMapLUTImage");
const char* const kFennickChannels[3] = {"R", "G", "B"};

// What fennickApply needs for one render. The kernel captures it by value, so it works on numbers
// read once and shares ownership of the table, without reaching back into the filter.
struct FennickLook
{
    float slope[3], offset[3], power[3], lights[3];
    float saturation;
    // Bounds of the position in the table, as fractions of code 4095.
    float low, high;
    // Four floats per entry, with the curve of channel k at offset k.
    std::shared_ptr<const std::vector<float>> table;
    int entries;
};

// x^p for x in [0, 1] (0 for x = 0), through log2 and exp2 of a few terms: within 1e-6 of
// std::pow and several times faster, so that the grade keeps up with playback.
inline float fennickPow(float x, float p)
{
    // Written as a negation so that NaN also gives 0.
    if (!(x > 0.0f))
        return 0.0f;
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)): log2 m = 2 atanh(z) / ln 2, z = (m - 1) / (m + 1).
    std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    // The biased exponent field gives e; the next step sets that field to 127, which leaves the
    // mantissa as m in [1, 2). For 0.25, e is -2 and m is 1.
    int exponent = int((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m = std::bit_cast<float>(bits);
    // Halving m above sqrt(2) keeps z within about ±0.172, where the short series is enough: 0.75
    // starts as 1.5 × 2^-1 and becomes 0.75 × 2^0.
    if (m > 1.41421356f) {
        m *= 0.5f;
        ++exponent;
    }
    const float z = (m - 1.0f) / (m + 1.0f), z2 = z * z;
    const float atanh = z * (1.0f + z2 * (1.0f / 3 + z2 * (1.0f / 5 + z2 * (1.0f / 7 + z2 * (1.0f / 9)))));
    // With x = 0.25 and p = 0.5 the series is 0 and power is 0.5 × -2 = -1; below, n = -1, f = 0
    // and e = 1, so the result is 2^-1 = 0.5.
    const float power = p * (float(exponent) + 2.88539008f * atanh); // 2 / ln 2
    // 2^power = 2^n 2^f with f in [-0.5, 0.5].
    const float n = std::nearbyint(power);
    // Below -126 the exponent field built in the return statement would be 0 or negative and no
    // longer encode a normal float.
    if (n < -126.0f)
        return 0.0f;
    const float f = (power - n) * 0.69314718f;
    const float e = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
    return e * std::bit_cast<float>(std::uint32_t(int(n) + 127) << 23);
}

// Grades count RGBA pixels in place and leaves alpha as it is. The order of the steps matters,
// since the clamps between them cut off values that a later step cannot bring back.
void fennickApply(const FennickLook& look, float* rgba, int count)
{
    const float* table = look.table->data();
    const float m[9] = {float(kKPAlexaLookMatrix[0]), float(kKPAlexaLookMatrix[1]), float(kKPAlexaLookMatrix[2]),
                        float(kKPAlexaLookMatrix[3]), float(kKPAlexaLookMatrix[4]), float(kKPAlexaLookMatrix[5]),
                        float(kKPAlexaLookMatrix[6]), float(kKPAlexaLookMatrix[7]), float(kKPAlexaLookMatrix[8])};
    const float wr = float(kKPLumaRed), wg = float(kKPLumaGreen), wb = float(kKPLumaBlue);
    const bool unitPower = look.power[0] == 1.0f && look.power[1] == 1.0f && look.power[2] == 1.0f;
    const float last = float(look.entries - 1);
    // Needs at least two entries, which outputImageForAlexaLook checks before it builds the
    // kernel.
    const int lastIndex = look.entries - 2;
    for (int i = 0; i < count; ++i) {
        float* q = rgba + 4 * i;
        float s[3];
        for (int k = 0; k < 3; ++k) {
            const float v = std::min(std::max(q[k] * look.slope[k] + look.offset[k], 0.0f), 1.0f);
            s[k] = unitPower ? v : fennickPow(v, look.power[k]);
        }
        const float y = wr * s[0] + wg * s[1] + wb * s[2];
        float p[3];
        // Saturation scales the distance from the luma: with s = 0.6, y = 0.5 and saturation 2 the
        // value is 0.7. The printer lights are added after this clamp, so p may leave 0 … 1.
        for (int k = 0; k < 3; ++k)
            p[k] = std::min(std::max(y + look.saturation * (s[k] - y), 0.0f), 1.0f) + look.lights[k];
        for (int k = 0; k < 3; ++k) {
            const float mixed = m[3 * k] * p[0] + m[3 * k + 1] * p[1] + m[3 * k + 2] * p[2];
            // The clamp keeps the position inside the table: no test per entry.
            const float position = std::min(std::max(mixed, look.low), look.high) * last;
            // At the very end of the table the index is held one entry back, so that index + 1
            // still exists: with 1024 entries, position 1023 gives index 1022 and fraction 1,
            // which is the last entry.
            const int index = std::min(int(position), lastIndex);
            const float fraction = position - float(index);
            const float low = table[4 * index + k];
            q[k] = low + (table[4 * (index + 1) + k] - low) * fraction;
        }
    }
}

// Setting the tone-map input checks its shape at once and keeps the outcome. Rendering then picks
// that image or the loader's default, makes or reuses its float table, and reads the grade from
// the inputs.
class KorvaneAlexaFennick final : public KPFilter
{
public:
    KorvaneAlexaFennick() : KPFilter(kFennickName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputASA"), kvNumberAttributes(0, 1600, 160, 1600, 800, 0));
        declareInput(QStringLiteral("inputSaturation"), kvNumberAttributes(0, 2, 0, 2, 1.0, 1.0));
        for (const char* c : kFennickChannels)
            declareInput(QStringLiteral("inputPrinterLights") + QLatin1String(c), kvNumberAttributes(-1, 1, -1, 1, 0.0, 0.0));
        for (const char* c : kFennickChannels)
            declareInput(QStringLiteral("inputSlope") + QLatin1String(c), kvNumberAttributes(0.5, 2, 0.5, 2, 1.0, 1.0));
        for (const char* c : kFennickChannels)
            declareInput(QStringLiteral("inputOffset") + QLatin1String(c), kvNumberAttributes(-0.5, 0.5, -0.5, 0.5, 0.0, 0.0));
        for (const char* c : kFennickChannels)
            declareInput(QStringLiteral("inputPower") + QLatin1String(c), kvNumberAttributes(0.5, 2, 0.5, 2, 1.0, 1.0));
        declareInput(QStringLiteral("inputToneMapIndex"), kvPlainInput());
        declareInput(kFennickToneMapKey, kvImageAttributes());
        setDefaults();
    }

    void setDefaults() override
    {
        KPFilter::setDefaults();
        setValueForKey(800, QStringLiteral("inputASA"));
        setValueForKey(1.0, QStringLiteral("inputSaturation"));
        for (const char* c : kFennickChannels) {
            setValueForKey(0.0, QStringLiteral("inputPrinterLights") + QLatin1String(c));
            setValueForKey(1.0, QStringLiteral("inputSlope") + QLatin1String(c));
            setValueForKey(0.0, QStringLiteral("inputOffset") + QLatin1String(c));
            setValueForKey(1.0, QStringLiteral("inputPower") + QLatin1String(c));
        }
        setValueForKey(0, QStringLiteral("inputToneMapIndex"));
        // Goes through the override below, so the size returns to 32, and the empty image makes
        // rendering use the loader's default table.
        setValueForKey(kpObjectValue(kvEmptyImage()), kFennickToneMapKey);
    }

    void setValueForKey(const QVariant& value, const QString& key) override
    {
        // The base stores the value first, because toneMapImageChanged reads it back through
        // KPFilter::inputValue.
        KPFilter::setValueForKey(value, key);
        if (key == kFennickToneMapKey)
            toneMapImageChanged(value);
    }

    // The side of the tone-map image in use: 32 or 64, 0 for an image of the wrong shape.
    int toneMapLUTSize() const
    {
        std::lock_guard lock(mMutex);
        return mToneMapLUTSize;
    }

    // The look, uncropped, or null.
    std::shared_ptr<KPImage> outputImageForAlexaLook() const
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        std::shared_ptr<KPImage> tableImage;
        {
            std::lock_guard lock(mMutex);
            tableImage = mToneMapImage;
        }
        // The loader is called between the two locked sections, so mMutex is not held while it
        // works.
        if (!tableImage || kvIsEmptyImage(tableImage.get()))
            tableImage = KVLUTLoaderFennick::shared().lut1DImageForPathIndex(0);
        if (!tableImage) {
            kvLog(QStringLiteral("ERROR: could't load Alexa tone mapp LUT, returning nil image"));
            return nullptr;
        }
        FennickLook look{};
        {
            std::lock_guard lock(mMutex);
            // Returning the same pointer lets makeOutputImage recognise the untouched input and
            // skip the crop.
            if (mToneMapLUTSize == 0)
                return input; // a tone map of the wrong shape was refused when it was set
            // The cache compares image pointers, not pixels. mTableImage keeps its image alive, so
            // a new image cannot turn up at the same address and be taken for the old one.
            if (mTableImage != tableImage) {
                mTable = std::make_shared<const std::vector<float>>(kvTableFromImage(*tableImage));
                mTableImage = tableImage;
            }
            look.table = mTable;
        }
        look.entries = int(look.table->size() / 4);
        if (look.entries < 2) {
            kvLog(QStringLiteral("ERROR: AlexaLog2Lin src == nil || table == nil"));
            return nullptr;
        }
        for (int k = 0; k < 3; ++k) {
            const QString c = QLatin1String(kFennickChannels[k]);
            look.slope[k] = float(inputNumber(QStringLiteral("inputSlope") + c));
            look.offset[k] = float(inputNumber(QStringLiteral("inputOffset") + c));
            look.power[k] = float(inputNumber(QStringLiteral("inputPower") + c));
            look.lights[k] = float(inputNumber(QStringLiteral("inputPrinterLights") + c) * kKPPrinterLightLogCPerStop);
        }
        look.saturation = float(inputNumber(QStringLiteral("inputSaturation")));
        look.low = float(kKPAlexaLookMinimumCode) / 4095.0f;
        // For EI 800 the upper bound is 3906 / 4095, about 0.954. With 1024 entries the highest
        // position is then about 975.8 of 1023.
        look.high = float(maxCodeValueForASA(inputValue(QStringLiteral("inputASA")).toInt())) / 4095.0f;
        return input->imageByApplyingPointwiseKernel(
            kvPointwiseKernel([look](float* rgba, int count) { fennickApply(look, rgba, count); }));
    }

    // Gives the upper clamp, on the 0 … 4095 scale, for an exposure index. The steps must stay in
    // descending order, as the first one not above asa wins: 900 misses 1000 and takes the 3906 of
    // 800. Settings below 200, zero and negatives included, get 3328.
    static int maxCodeValueForASA(int asa)
    {
        struct Step
        {
            int from, code;
        };
        static constexpr Step steps[] = {{1600, 4095}, {1280, 4052}, {1000, 3977}, {800, 3906}, {640, 3834},
                                         {500, 3750},  {400, 3673},  {320, 3592},  {250, 3501}, {200, 3416}};
        for (const Step& step : steps)
            if (asa >= step.from)
                return step.code;
        return 3328;
    }

    static int roundASASetting(int asa)
    {
        static constexpr int steps[] = {3200, 2560, 1600, 1280, 1000, 800, 640, 500, 400, 320, 250, 200};
        if (asa > 3200)
            return 3200;
        for (std::size_t i = 1; i < std::size(steps); ++i)
            if (asa > steps[i])
                return steps[i];
        return asa > 0 ? 160 : 0;
    }

    static QByteArray defaultToneMapLUTUnsignedShortData()
    {
        return KVLUTLoaderFennick::shared().unsignedShortDataForPathIndex(0);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        const auto look = outputImageForAlexaLook();
        if (!look || look == input)
            return look;
        return look->imageByCroppingToRect(input->extent());
    }

private:
    // Settles the size and image that rendering uses. Null and empty images keep 32, the size for
    // the default table; 0 marks a refused image, for which rendering returns the input ungraded.
    void toneMapImageChanged(const QVariant& value)
    {
        const auto image = kvImageFromValue(value);
        int size = 32;
        if (image && !kvIsEmptyImage(image.get())) {
            const KPRect extent = image->extent();
            if (extent.width != extent.height) {
                kvLog(QStringLiteral("ERROR: inputToneMapLUTImage is not square (width = height)!"));
                size = 0;
            } else if (extent.width <= 1) {
                // Names the base version because the override would call this method again. The
                // size stays 32, as for an empty image.
                KPFilter::setValueForKey(kpObjectValue(kvEmptyImage()), kFennickToneMapKey);
            } else if (extent.width == 32 || extent.width == 64) {
                size = int(extent.width);
            } else {
                kvLog(kpFormat(QStringLiteral("ERROR: inputToneMapLUTImage must be of size 32.0 or 64.0 (is %f) %@!"),
                               extent.width, image->description()));
                size = 0;
            }
        }
        // The image is read back from the base rather than taken from value, since the branch
        // above may have put the empty image in its place.
        std::lock_guard lock(mMutex);
        mToneMapLUTSize = size;
        // A bitmap becomes an image once, so that its table is made once.
        mToneMapImage = kvImageFromValue(KPFilter::inputValue(kFennickToneMapKey));
    }

    // Guards the four fields below. The table and its image are mutable because the const render
    // path fills them.
    mutable std::mutex mMutex;
    int mToneMapLUTSize = 32;
    std::shared_ptr<KPImage> mToneMapImage;
    mutable std::shared_ptr<KPImage> mTableImage;
    mutable std::shared_ptr<const std::vector<float>> mTable;
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kFennickName, [] { return std::make_shared<KorvaneAlexaFennick>(); },
                             {QStringLiteral("CICategoryColorAdjustment"), QStringLiteral("CICategoryVideo")});
    registry->registerClassOperation(kFennickName, QStringLiteral("maxCodeValueForASA:"), [](const QVariantList& arguments) {
        return QVariant(KorvaneAlexaFennick::maxCodeValueForASA(arguments.value(0).toInt()));
    });
    registry->registerClassOperation(kFennickName, QStringLiteral("roundASASetting:"), [](const QVariantList& arguments) {
        return QVariant(KorvaneAlexaFennick::roundASASetting(arguments.value(0).toInt()));
    });
    registry->registerClassOperation(kFennickName, QStringLiteral("defaultToneMapLUTUnsignedShortData"),
                                     [](const QVariantList&) {
                                         const QByteArray data = KorvaneAlexaFennick::defaultToneMapLUTUnsignedShortData();
                                         return data.isNull() ? QVariant() : QVariant(data);
                                     });
    registry->registerClassOperation(kFennickName, QStringLiteral("toneMapLUTSize"), [](const QVariantList& arguments) {
        // The filter instance comes in as the argument; another kind of object, or none, gives an
        // invalid QVariant.
        const auto filter = std::dynamic_pointer_cast<KorvaneAlexaFennick>(kpObjectFromValue(arguments.value(0)));
        return filter ? QVariant(filter->toneMapLUTSize()) : QVariant();
    });
    KVLUTLoaderFennick::registerClassOperations(registry);
}
