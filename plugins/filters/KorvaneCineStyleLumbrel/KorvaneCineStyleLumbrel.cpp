// CineStyle footage to video through the S-curve of the unit, per channel.

#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/KorvaneCineStyleLumbrel/KVLUTLoaderLumbrel.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <mutex>

namespace {

const QString kCineStyleName = QStringLiteral("KorvaneCineStyleLumbrel");

// The curve's table, made once per process from the unit's curve image.
std::shared_ptr<const std::vector<float>> cineStyleTable()
{
    // This lock is held while the loader takes its own. The loader never calls back into this
    // function, and that order must stay so to rule out a deadlock.
    static std::mutex mutex;
    static std::shared_ptr<const std::vector<float>> table;
    std::lock_guard lock(mutex);
    if (!table) {
        const auto image = KVLUTLoaderLumbrel::lut1DImageForCineStyleLumbrel();
        // Without an image the table stays null, so a later call tries the load again instead of
        // keeping the failure.
        if (image)
            table = std::make_shared<const std::vector<float>>(kvTableFromImage(*image));
    }
    return table;
}

class KorvaneCineStyleLumbrel final : public KPFilter
{
public:
    KorvaneCineStyleLumbrel() : KPFilter(kCineStyleName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        setDefaults();
    }

    std::shared_ptr<KPImage> outputImageFor1DLUTLinearization(const std::shared_ptr<KPImage>& input) const
    {
        const auto table = cineStyleTable();
        // Eight floats are two RGBA entries, the fewest that can describe a curve.
        if (!table || table->size() < 8) {
            kvLog(QStringLiteral("ERROR: AlexaLog2Lin src == nil || table == nil"));
            return nullptr;
        }
        return kvApplyTablePerChannel(input, table);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        // A missing table gives no output at all, not the unconverted picture. Otherwise the crop
        // holds the result to the input's bounds.
        const auto result = outputImageFor1DLUTLinearization(input);
        return result ? result->imageByCroppingToRect(input->extent()) : nullptr;
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kCineStyleName, [] { return std::make_shared<KorvaneCineStyleLumbrel>(); },
                             {QStringLiteral("CICategoryColorAdjustment"), QStringLiteral("CICategoryVideo")});
    // The loader's operations are registered along with the filter, so they become available by
    // name through the same registry.
    KVLUTLoaderLumbrel::registerClassOperations(registry);
}
