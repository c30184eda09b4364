/*
 * Keeps one tone-map loader for the whole unit and registers its operations under the class name,
 * together with one that returns the loader's fixed image.
 */
#include "plugins/filters/KorvaneAlexaFennick/KVLUTLoaderFennick.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"

KVToneMapLUTLoader& KVLUTLoaderFennick::shared()
{
    // Built at the first call and shared from then on; C++ runs this initialisation once even when
    // several threads arrive together.
    static KVToneMapLUTLoader loader({QStringLiteral("Alexa v4.0 Default ToneMap LUT"),
                                      QStringLiteral("AlexaV3_K1S1_LogC2Video_EE_lustre1d.lut"),
                                      QStringLiteral("AlexaToneMapping"), QStringLiteral("photometric")},
                                     reinterpret_cast<const void*>(&KVLUTLoaderFennick::shared));
    return loader;
}

void KVLUTLoaderFennick::registerClassOperations(KPFilterRegistry* registry)
{
    shared().registerClassOperations(registry, QStringLiteral("KVLUTLoaderFennick"));
    registry->registerClassOperation(QStringLiteral("KVLUTLoaderFennick"), QStringLiteral("lut1DImageForFennickPhotometric"),
                                     [](const QVariantList&) {
                                         // A null image reaches the caller as an invalid QVariant.
                                         const auto image = lut1DImageForFennickPhotometric();
                                         return image ? kpObjectValue(image) : QVariant();
                                     });
}
