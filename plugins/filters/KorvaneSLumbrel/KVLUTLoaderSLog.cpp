/*
 * Gives the S-Log curve loader its names and resource location, and turns raw float table data
 * into an image. One shared loader serves the default curve and the general operations, while
 * imageFor1DLutFromData works without it. Registration puts both sets of operations under a single
 * class name.
 */
#include "plugins/filters/KorvaneSLumbrel/KVLUTLoaderSLog.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"

KVToneMapLUTLoader& KVLUTLoaderSLog::shared()
{
    // Built on the first call and shared from then on; C++ makes this initialisation happen once
    // even with several threads.
    static KVToneMapLUTLoader loader({QStringLiteral("SLog v1.0 Default 1D LUT"), QStringLiteral("slog-1d.lut"),
                                      QStringLiteral("SLogToneMapping"), QStringLiteral("default")},
                                     reinterpret_cast<const void*>(&KVLUTLoaderSLog::shared));
    return loader;
}

std::shared_ptr<KPImage> KVLUTLoaderSLog::imageFor1DLutFromData(const QByteArray& data)
{
    // Each entry is four 4-byte floats, 16 bytes, so a row of 32 entries takes the 512 bytes given
    // below.
    if (data.size() != 1024 * 16)
        return nullptr;
    return KPImage::imageWithBitmap(data, 32, 32, 512, KPPixelFormat::RGBAf);
}

void KVLUTLoaderSLog::registerClassOperations(KPFilterRegistry* registry)
{
    const QString name = QStringLiteral("KVLUTLoaderSLog");
    shared().registerClassOperations(registry, name);
    registry->registerClassOperation(name, QStringLiteral("lut1DImageForSLog"), [](const QVariantList&) {
        const auto image = lut1DImageForSLog();
        return image ? kpObjectValue(image) : QVariant();
    });
    registry->registerClassOperation(name, QStringLiteral("imageFor1DLutFromData:"), [](const QVariantList& arguments) {
        // A missing argument becomes an empty byte array, fails the length check and ends as an
        // invalid QVariant.
        const auto image = imageFor1DLutFromData(arguments.value(0).toByteArray());
        return image ? kpObjectValue(image) : QVariant();
    });
}
