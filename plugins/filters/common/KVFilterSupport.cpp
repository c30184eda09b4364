/*
 * Bridges the loosely typed values that filter inputs arrive in and the concrete images, float
 * tables and colours the filters compute with, and builds the dictionaries that describe those
 * inputs. kvImageFromValue decides what counts as an image and kvIsMissingImage defers to it, so
 * the two agree. kvTableFromImage renders a LUT image to the row-ordered floats that kvSampleTable
 * reads. Conversions report failure through a null, empty or false result and log nothing.
 */
#include "plugins/filters/common/KVFilterSupport.h"

#include "platform/core/KPColor.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPValue.h"
#include "platform/image/KPBitmapImageRep.h"
#include "platform/image/KPImageContext.h"
#include "platform/image/KPImageTypes.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

void kvLog(const QString& message)
{
    kpLog(message);
}

QVariantMap kvNumberAttributes(double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                               const QVariant& defaultValue, const QVariant& identity, const QString& type)
{
    return {{kKPFilterAttributeMin, minimum},
            {kKPFilterAttributeMax, maximum},
            {kKPFilterAttributeSliderMin, sliderMinimum},
            {kKPFilterAttributeSliderMax, sliderMaximum},
            {kKPFilterAttributeDefault, defaultValue},
            {kKPFilterAttributeIdentity, identity},
            {kKPFilterAttributeType, type}};
}

QVariantMap kvImageAttributes()
{
    return {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}};
}

QString kvUnitResourcesFolder(const void* address)
{
    // dladdr finds the loaded object that contains the address, so a unit passes an address of its
    // own to locate itself; an unknown address gives a null string.
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QStringLiteral("/Resources");
}

std::shared_ptr<KPImage> kvImageFromValue(const QVariant& value)
{
    if (auto image = kpObjectFromValue<KPImage>(value))
        return image;
    if (auto bitmap = kpObjectFromValue<KPBitmapImageRep>(value))
        return bitmap->image();
    return nullptr;
}

std::shared_ptr<KPImage> kvEmptyImage()
{
    // Built once, on first use, and shared by later callers.
    static const std::shared_ptr<KPImage> empty = KPImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(KPRect{});
    return empty;
}

bool kvIsEmptyImage(const KPImage* image)
{
    return image && image->extent().isEmpty();
}

bool kvIsMissingImage(const QVariant& value)
{
    return kpIsNullOrMissing(value) || !kvImageFromValue(value);
}

std::vector<float> kvTableFromImage(const KPImage& image)
{
    const KPRect extent = image.extent();
    // Infinite extents must be refused before the casts to int. The cap is 4194304 pixels, so 2048
    // × 2048 still passes and takes 64 MiB of floats.
    if (extent.isEmpty() || extent.isInfinite() || extent.width * extent.height > 1 << 22)
        return {};
    const int width = int(extent.width), height = int(extent.height);
    std::vector<float> table(std::size_t(width) * std::size_t(height) * 4);
    KPImageContext context(1);
    if (!context.render(image, extent, table.data(), qsizetype(width) * 16, KPPixelFormat::RGBAf))
        return {};
    return table;
}

bool kvColorFromValue(const QVariant& value, float* rgb)
{
    if (value.metaType() == QMetaType::fromType<KPColor>()) {
        const KPColor color = value.value<KPColor>();
        rgb[0] = color.red, rgb[1] = color.green, rgb[2] = color.blue;
        return true;
    }
    if (value.metaType() == QMetaType::fromType<KPVector>()) {
        const KPVector vector = value.value<KPVector>();
        // A vector of two components also writes rgb but returns false, so the result decides
        // whether rgb may be used.
        rgb[0] = float(vector.x()), rgb[1] = float(vector.y()), rgb[2] = float(vector.z());
        return vector.count >= 3;
    }
    const QVariantList list = value.toList();
    if (list.size() >= 3) {
        for (int k = 0; k < 3; ++k)
            rgb[k] = list.at(k).toFloat();
        return true;
    }
    return false;
}
