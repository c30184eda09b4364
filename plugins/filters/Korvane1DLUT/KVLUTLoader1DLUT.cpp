/*
 * Turns 1024 raw floats into a 32 × 32 RGBA16 image whose pixel i, row by row, holds entry i of
 * the curve, and offers that conversion to the registry as a named class operation.
 */
#include "plugins/filters/Korvane1DLUT/KVLUTLoader1DLUT.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::shared_ptr<KPImage> KVLUTLoader1DLUT::imageForOneChannel10BitFloatLUTData(const QByteArray& data)
{
    if (data.size() != 1024 * qsizetype(sizeof(float))) {
        kvLog(kpFormat(QStringLiteral("ERROR: [lutData length] (%ld) != 1024*sizeof(float)"), long(data.size())));
        return nullptr;
    }
    QByteArray pixels(1024 * 8, Qt::Uninitialized);
    auto* out = reinterpret_cast<quint16*>(pixels.data());
    for (int i = 0; i < 1024; ++i) {
        float v;
        std::memcpy(&v, data.constData() + 4 * i, sizeof v);
        // NaN becomes 0 first, since std::clamp would let it through and its conversion to quint16
        // is undefined.
        const double clamped = std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 1.0);
        // The product is truncated, not rounded: 0.5 gives 32767.5 and is stored as 32767.
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = quint16(clamped * 65535.0);
        out[4 * i + 3] = 65535;
    }
    // 32 pixels of 8 bytes make the 256-byte row.
    auto image = KPImage::imageWithBitmap(pixels, 32, 32, 256, KPPixelFormat::RGBA16);
    if (!image)
        kvLog(QStringLiteral("ERROR: couldn't create theLutImage"));
    return image;
}

void KVLUTLoader1DLUT::registerClassOperations(KPFilterRegistry* registry)
{
    registry->registerClassOperation(
        QStringLiteral("KVLUTLoader1DLUT"), QStringLiteral("imageForOneChannel10BitFloatLUTData:"),
        [](const QVariantList& arguments) {
            // A missing argument becomes an empty array, which the length check refuses.
            const auto image = imageForOneChannel10BitFloatLUTData(arguments.value(0).toByteArray());
            return image ? kpObjectValue(image) : QVariant();
        });
}
