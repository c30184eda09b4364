// A one-channel curve of 1024 floats: per channel (mode 0) or on the luma with the hue kept
// (mode 1).

#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPVideoMaths.h"
#include "plugins/filters/Korvane1DLUT/KVLUTLoader1DLUT.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <mutex>

namespace {

const QString k1DLUTName = QStringLiteral("Korvane1DLUT");
const QString k1DLUTDataKey = QStringLiteral("inputLUTData");

// Holds the curve as bytes in an input and as a float table in a cache that the const render path
// fills. makeOutputImage calls outputImageFor1DLUTLinearization and crops what it returns to the
// input's extent.
class Korvane1DLUT final : public KPFilter
{
public:
    Korvane1DLUT() : KPFilter(k1DLUTName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(k1DLUTDataKey, kvDataAttributes());
        declareInput(QStringLiteral("inputMode"), kvPlainInput());
        setDefaults();
    }

    void setDefaults() override
    {
        KPFilter::setDefaults();
        setValueForKey(0, QStringLiteral("inputMode"));
    }

    std::shared_ptr<KPImage> outputImageFor1DLUTLinearization(const std::shared_ptr<KPImage>& input) const
    {
        const QVariant data = inputValue(k1DLUTDataKey);
        // Without data the filter passes the input through, whereas data that gives no usable
        // table ends in a null result below.
        if (kpIsNullOrMissing(data)) {
            kvLog(QStringLiteral("WARNING: Korvane 1D LUT filter got no LUT data."));
            return input;
        }
        std::shared_ptr<const std::vector<float>> table;
        {
            std::lock_guard lock(mMutex);
            // The table is rebuilt only when the bytes differ from those it was made from. Refused
            // data leaves an empty but non-null table, so the same bytes are not converted again
            // at the next render.
            if (!mTable || mTableData != data.toByteArray()) {
                mTableData = data.toByteArray();
                const auto image = KVLUTLoader1DLUT::imageForOneChannel10BitFloatLUTData(mTableData);
                mTable = std::make_shared<const std::vector<float>>(image ? kvTableFromImage(*image) : std::vector<float>());
            }
            // The shared pointer is copied under the lock: a later change of data replaces mTable
            // but leaves this table alive for the kernels that captured it.
            table = mTable;
        }
        // Four floats make one entry, and interpolation needs at least two entries.
        const int entries = int(table->size() / 4);
        if (entries < 2) {
            kvLog(QStringLiteral("ERROR: Korvane 1D LUT src == nil || table == nil"));
            return nullptr;
        }
        if (int(inputValue(QStringLiteral("inputMode")).toDouble()) == 1)
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([table, entries](float* rgba, int count) {
                const float* t = table->data();
                for (int i = 0; i < count; ++i) {
                    float* q = rgba + 4 * i;
                    const float y = float(kpLuma709(q[0], q[1], q[2]));
                    // One factor for the three channels keeps their ratios: with y = 0.5 and a
                    // curve value of 0.25 there, scale is 0.5 and each channel is halved. Zero or
                    // negative luma gives black instead of a division by zero. Reading channel 0
                    // is enough, as the loader writes the same value to red, green and blue.
                    const float scale = y > 0.0f ? kvSampleTable(t, entries, 0, y) / y : 0.0f;
                    for (int k = 0; k < 3; ++k)
                        q[k] *= scale;
                }
            }));
        return kvApplyTablePerChannel(input, table);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        const auto result = outputImageFor1DLUTLinearization(input);
        return result ? result->imageByCroppingToRect(input->extent()) : nullptr;
    }

private:
    mutable std::mutex mMutex;
    mutable QByteArray mTableData;
    mutable std::shared_ptr<const std::vector<float>> mTable;
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(k1DLUTName, [] { return std::make_shared<Korvane1DLUT>(); },
                             {QStringLiteral("CICategoryColorAdjustment")});
    KVLUTLoader1DLUT::registerClassOperations(registry);
}
