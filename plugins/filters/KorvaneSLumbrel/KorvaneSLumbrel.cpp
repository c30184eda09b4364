// S-Log2 to video: by formula (the video curve of the decoded linear light, optionally through the
// S-Gamut to Rec. 709 matrix) or through a curve given as LUT data.

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPVideoMaths.h"
#include "plugins/filters/KorvaneSLumbrel/KVLUTLoaderSLog.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <mutex>

namespace {

const QString kSLumbrelName = QStringLiteral("KorvaneSLumbrel");
const QString kSLumbrelDataKey = QStringLiteral("input1DLUTData");

// Multiplies by the matrix stored row by row. The two arrays must not overlap: out[0] is written
// before in[0] is read for the second and third rows.
void slumbrelMatrix(const double* in, double* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = kKPSGamutTo709[3 * k] * in[0] + kKPSGamutTo709[3 * k + 1] * in[1] + kKPSGamutTo709[3 * k + 2] * in[2];
}

// The mode picks one of two ways to build the kernel: formula or curve table. The curve way keeps
// its last table between calls, which is why it has mutable state and a lock.
class KorvaneSLumbrel final : public KPFilter
{
public:
    KorvaneSLumbrel() : KPFilter(kSLumbrelName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputMode"), {{kKPFilterAttributeDefault, 0},
                                                   {kKPFilterAttributeIdentity, 0},
                                                   {kKPFilterAttributeType, kKPFilterAttributeTypeInteger}});
        declareInput(QStringLiteral("inputUseMatrix"), {{kKPFilterAttributeDefault, false},
                                                        {kKPFilterAttributeIdentity, false},
                                                        {kKPFilterAttributeType, kKPFilterAttributeTypeInteger}});
        declareInput(QStringLiteral("inputSLogVersion"), kvPlainInput());
        declareInput(QStringLiteral("inputGamma"), kvPlainInput());
        declareInput(kSLumbrelDataKey, kvDataAttributes());
        setDefaults();
    }

    void setDefaults() override
    {
        // Mode and matrix repeat the defaults declared in the constructor, so a change to one
        // place needs the same change in the other.
        setValueForKey(0, QStringLiteral("inputMode"));
        setValueForKey(false, QStringLiteral("inputUseMatrix"));
        setValueForKey(2, QStringLiteral("inputSLogVersion"));
        setValueForKey(2.4f, QStringLiteral("inputGamma"));
        KPFilter::setDefaults();
    }

    std::shared_ptr<KPImage> outputImageForSLogLinearization(const std::shared_ptr<KPImage>& input) const
    {
        // A missing value converts to false, which leaves the matrix out.
        const bool matrix = inputValue(QStringLiteral("inputUseMatrix")).toBool();
        return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([matrix](float* rgba, int count) {
            for (int i = 0; i < count; ++i) {
                float* q = rgba + 4 * i;
                // The matrix applies to linear light, so decoding comes before it and the video
                // curve after it. The steps between run in double and return to float only at the
                // end.
                double linear[3] = {kpSLog2Decode(q[0]), kpSLog2Decode(q[1]), kpSLog2Decode(q[2])};
                if (matrix) {
                    // A separate array is needed because slumbrelMatrix cannot write over its own
                    // input.
                    double mixed[3];
                    slumbrelMatrix(linear, mixed);
                    for (int k = 0; k < 3; ++k)
                        linear[k] = mixed[k];
                }
                // Only three channels are written back, so alpha passes through.
                for (int k = 0; k < 3; ++k)
                    q[k] = float(kpVideoCurve(linear[k]));
            }
        }));
    }

    std::shared_ptr<KPImage> outputImageFor1DLUTLinearization(const std::shared_ptr<KPImage>& input) const
    {
        const QVariant data = inputValue(kSLumbrelDataKey);
        // The image is null both when no data is set and when its length is not that of 1024 RGBA
        // float entries. Either way the error is logged and makeOutputImage falls back to the
        // unchanged input.
        const auto tableImage = kpIsNullOrMissing(data) ? nullptr : KVLUTLoaderSLog::imageFor1DLutFromData(data.toByteArray());
        if (!tableImage) {
            kvLog(
                QStringLiteral("ERROR: outputImageFor1DLUTLinearization needs a input1DLUTImage, but is nil (slog mode 1)"));
            return nullptr;
        }
        std::shared_ptr<const std::vector<float>> table;
        {
            // This method is const, yet it updates the cache, so the check, the rebuild and the
            // copy of the pointer all happen under one lock.
            std::lock_guard lock(mMutex);
            // The bytes themselves are compared, so setting equal data again keeps the table, and
            // any changed byte rebuilds it.
            if (mTableData != data.toByteArray() || !mTable) {
                mTableData = data.toByteArray();
                mTable = std::make_shared<const std::vector<float>>(kvTableFromImage(*tableImage));
            }
            // The local pointer keeps this table alive for the kernel, even if a later call with
            // other data replaces mTable.
            table = mTable;
        }
        // Four floats make an entry, so the 4096 floats of a 32 × 32 image give 1024 entries.
        const int entries = int(table->size() / 4);
        if (entries < 2) {
            kvLog(QStringLiteral("ERROR: AlexaLog2Lin src == nil || table == nil"));
            return nullptr;
        }
        const bool matrix = inputValue(QStringLiteral("inputUseMatrix")).toBool();
        // The kernel holds the shared table and plain values but not the filter, so it can outlive
        // this object.
        return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([table, entries, matrix](float* rgba, int count) {
            const float* t = table->data();
            for (int i = 0; i < count; ++i) {
                float* q = rgba + 4 * i;
                // The curve expects S-Log2 values while the matrix needs linear light, so the
                // pixel is decoded, mixed and encoded again before the lookup. Without the matrix
                // the coded values go to the curve directly.
                if (matrix) {
                    const double linear[3] = {kpSLog2Decode(q[0]), kpSLog2Decode(q[1]), kpSLog2Decode(q[2])};
                    double mixed[3];
                    slumbrelMatrix(linear, mixed);
                    for (int k = 0; k < 3; ++k)
                        q[k] = float(kpSLog2Encode(mixed[k]));
                }
                // Each colour channel passes its own index k, so red, green and blue can follow
                // different curves in the table.
                for (int k = 0; k < 3; ++k)
                    q[k] = kvSampleTable(t, entries, k, q[k]);
            }
        }));
    }

    static QByteArray defaultToneMapLUTUnsignedShortData()
    {
        return KVLUTLoaderSLog::shared().unsignedShortDataForPathIndex(0);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        const QVariant mode = inputValue(QStringLiteral("inputMode"));
        // Only a value that truncates to 1 takes the curve. A missing mode, 0, 2 or any other
        // number uses the formula.
        const bool lutPath = !kpIsNullOrMissing(mode) && int(mode.toDouble()) == 1;
        const auto result = lutPath ? outputImageFor1DLUTLinearization(input) : outputImageForSLogLinearization(input);
        // A failed curve shows the unconverted picture instead of nothing; null is returned only
        // when there is no input.
        if (!result)
            return input;
        return result->imageByCroppingToRect(input->extent());
    }

private:
    // Guards the two members below, which belong together: mTable was built from the bytes in
    // mTableData, so they must change under the same lock.
    mutable std::mutex mMutex;
    mutable QByteArray mTableData;
    mutable std::shared_ptr<const std::vector<float>> mTable;
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kSLumbrelName, [] { return std::make_shared<KorvaneSLumbrel>(); },
                             {QStringLiteral("CICategoryColorAdjustment"), QStringLiteral("CICategoryVideo")});
    registry->registerClassOperation(kSLumbrelName, QStringLiteral("defaultToneMapLUTUnsignedShortData"),
                                     [](const QVariantList&) {
                                         const QByteArray data = KorvaneSLumbrel::defaultToneMapLUTUnsignedShortData();
                                         // A null array is reported as no value, while an empty
                                         // array that is not null still goes out as data.
                                         return data.isNull() ? QVariant() : QVariant(data);
                                     });
    KVLUTLoaderSLog::registerClassOperations(registry);
}
