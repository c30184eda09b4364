#pragma once

// What the filter units share: attribute dictionaries, "ERROR: " lines, the unit's resource
// folder, images given as inputs and the float tables made from LUT images.

#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// Writes a line to the platform's log (the units do not link the shared logger).
void kvLog(const QString& message);

// An attribute dictionary in the platform's order: minimum, maximum, slider minimum, slider
// maximum, default, identity, type.
QVariantMap kvNumberAttributes(double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                               const QVariant& defaultValue, const QVariant& identity,
                               const QString& type = kKPFilterAttributeTypeScalar);
QVariantMap kvImageAttributes();
// A data input: its type only (archives keep its bytes).
inline QVariantMap kvDataAttributes()
{
    return {{kKPFilterAttributeType, kKPFilterAttributeTypeData}};
}
// An input without attributes (no default applies).
inline QVariantMap kvPlainInput()
{
    return {};
}

// The "Resources" folder of the unit that holds address ("<Name>.plugin/Resources").
QString kvUnitResourcesFolder(const void* address);

// The image of an input value: an image or a bitmap; null for anything else.
std::shared_ptr<KPImage> kvImageFromValue(const QVariant& value);
// The platform's empty image (an empty extent).
std::shared_ptr<KPImage> kvEmptyImage();
bool kvIsEmptyImage(const KPImage* image);
// Missing, the null object, or not an image.
bool kvIsMissingImage(const QVariant& value);

// A LUT image as a table: its pixels as float RGBA in row order from the top row (entry i of a
// w × h image is pixel (i mod w, i / w)). Empty when the image cannot be rendered.
std::vector<float> kvTableFromImage(const KPImage& image);

// Entry channel of a table of count RGBA entries at v (v × (count - 1), clamped, interpolated
// linearly between entries).
inline float kvSampleTable(const float* table, int count, int channel, float v)
{
    if (count < 2)
        return count == 1 ? table[channel] : 0.0f;
    float position = v * float(count - 1);
    if (!(position > 0.0f))
        return table[channel];
    if (position >= float(count - 1))
        return table[4 * (count - 1) + channel];
    const int index = int(position);
    const float fraction = position - float(index);
    const float low = table[4 * index + channel];
    return low + (table[4 * (index + 1) + channel] - low) * fraction;
}

// A colour input (a colour, a vector or a list of numbers) as red, green, blue.
bool kvColorFromValue(const QVariant& value, float* rgb);

// The registration function every unit exports.
#define KV_IMAGE_UNIT_EXPORT extern "C" __attribute__((visibility("default")))

// A pointwise kernel from a function over runs of RGBA pixels.
template <typename Function> class KVPointwiseKernel final : public KPPointwiseKernel
{
public:
    explicit KVPointwiseKernel(Function function) : mFunction(std::move(function)) {}
    void apply(float* rgba, int count) const override { mFunction(rgba, count); }

private:
    Function mFunction;
};

template <typename Function> std::shared_ptr<const KPPointwiseKernel> kvPointwiseKernel(Function function)
{
    return std::make_shared<KVPointwiseKernel<Function>>(std::move(function));
}

// The input with each colour channel looked up in its own column of the table (RGBA entries,
// sampled as kvSampleTable does); alpha is kept.
inline std::shared_ptr<KPImage> kvApplyTablePerChannel(const std::shared_ptr<KPImage>& input,
                                                       std::shared_ptr<const std::vector<float>> table)
{
    const int entries = int(table->size() / 4);
    return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([table, entries](float* rgba, int count) {
        const float* t = table->data();
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                rgba[4 * i + k] = kvSampleTable(t, entries, k, rgba[4 * i + k]);
    }));
}
