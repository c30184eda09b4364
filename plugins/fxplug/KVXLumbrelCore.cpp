/*
 * Runs a frame through one named filter at its default settings. The base constructor loads the
 * filter once, and the two variants supply only its name and an error line. Each renderFrame call
 * then reuses that one filter object and replaces its input, so calls on one core must not
 * overlap.
 */
#include "plugins/fxplug/KVXLumbrelCore.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "plugins/fxplug/KVXEffectSupport.h"

KVXLumbrelCore::KVXLumbrelCore(const QString& filterName, const QString& missingFilterMessage)
    : mFilterName(filterName), mMissingFilterMessage(missingFilterMessage), mFilter(kvxLoadFilter(filterName, true))
{
}

KVXLumbrelCore::~KVXLumbrelCore() = default;

std::shared_ptr<KPImage> KVXLumbrelCore::renderFrame(const std::shared_ptr<KPImage>& input) const
{
    if (!input)
        return nullptr;
    if (!mFilter) {
        kpLog(mMissingFilterMessage);
        return nullptr;
    }
    // Defaults go in before the image, so the reset cannot touch the input just set.
    mFilter->setDefaults();
    mFilter->setValueForKey(kpObjectValue(input), kKPFilterInputImageKey);
    return mFilter->outputImage();
}

KVXDSLRLumbrelCore::KVXDSLRLumbrelCore()
    : KVXLumbrelCore(QStringLiteral("KorvaneCineStyleLumbrel"),
                     QStringLiteral("ERROR: Unable to create korvaneCineStyle2Lin!\n"))
{
}

KVXSLumbrelCore::KVXSLumbrelCore()
    : KVXLumbrelCore(QStringLiteral("KorvaneSLumbrel"), QStringLiteral("ERROR: Unable to create korvaneSLog2Lin!\n"))
{
}
