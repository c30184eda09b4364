/*
 * Builds the chain of image filters for a timeline item and, separately, the parameter values that
 * drive it. Both paths visit the same providers through kxForEachProvider and then add the final
 * flip and crop steps under the same conditions, so the names exported by the chain meet the keys
 * in the parameter map. Output mode, flip mode and import settings are read from the item on each
 * call, and nothing is kept between calls.
 */
#include "shared/media/KXFilterFactory.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimelineItem.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/values/KUExtensionRegistry.h"

KP_REGISTER_SINGLETON_CLASS(KXFilterFactory, KPObject, KXFilterFactory::sharedFactory);

namespace {

const QString kKXRenderFlipTransform = QStringLiteral("renderFlipTransform");
const QString kKXInputCropSizeRectangle = QStringLiteral("inputCropSizeRectangle");
const QString kKXFlipTransform = QStringLiteral("flipTransform");
const QString kKXInputTransform = QStringLiteral("inputTransform");
const QString kKXInputRectangle = QStringLiteral("inputRectangle");

// Missing export settings count as mode 0, which is playback. Mode 0 runs the colour and display
// providers and then the crop; mode 2, the preview image, runs the render flip and the crop; other
// modes run the colour provider, the render flip and the crop.
qint64 kxOutputMode(const KRTimelineItem& item)
{
    const auto settings = item.exportSettings();
    return settings ? settings->outputMode() : 0;
}

qint64 kxFlipMode(const KRTimelineItem& item)
{
    const auto settings = item.exportSettings();
    return settings ? settings->flipMode() : 0;
}

// The colour provider takes part unless the item is a preview image or bypasses filtering.
bool kxUsesColorProvider(const KRTimelineItem& item)
{
    const auto import = item.importSettings();
    return kxOutputMode(item) != 2 && !(import && import->bypassFiltering());
}

// A fresh provider of the role, or null when none is declared or it provides no filters.
std::shared_ptr<KRFilterProviding> kxProviderForRole(const QString& role)
{
    return std::dynamic_pointer_cast<KRFilterProviding>(KUExtensionRegistry::sharedInstanceForRole(role));
}

// The single place that decides which providers take part and in what order: colour first, display
// settings after it. The filter and parameter paths must both use it, or parameters would be
// produced for filters that are not in the chain. The provider is only held during the visit, so
// the callback must not keep the reference.
template <typename Visit> void kxForEachProvider(const KRTimelineItem& item, Visit visit)
{
    if (kxUsesColorProvider(item))
        if (const auto provider = kxProviderForRole(KXColorFilterProviderRole))
            visit(*provider);
    if (kxOutputMode(item) == 0)
        if (const auto provider = kxProviderForRole(KXDisplaySettingsFilterProviderRole))
            visit(*provider);
}

// The decoded size: the playable's stored size through the import settings.
QSizeF kxDecodedSize(const KRTimelineItem& item)
{
    // Without a playable the import settings are still asked, with a default-constructed size.
    const auto playable = item.playable();
    QSizeF size = playable ? KRTimelineItem::pixelSizeOfPlayable(*playable) : QSizeF();
    if (const auto import = item.importSettings())
        size = import->decodedSizeOfOriginalSize(size);
    return size;
}

} // namespace

std::shared_ptr<KXFilterFactory> KXFilterFactory::sharedFactory()
{
    // A heap shared pointer that is never freed; the static's initialisation is thread-safe.
    static const auto* shared = new std::shared_ptr<KXFilterFactory>(std::make_shared<KXFilterFactory>());
    return *shared;
}

QList<std::shared_ptr<KPFilter>> KXFilterFactory::imageFilterChainForTimelineItem(const KRTimelineItem& item) const
{
    QList<std::shared_ptr<KPFilter>> filters;
    kxForEachProvider(item, [&](KRFilterProviding& provider) {
        // A provider without a filter for this item is skipped, so the list holds no null entries
        // and its first and last elements can be used directly.
        if (auto filter = provider.filterForTimelineItem(item))
            filters.append(std::move(filter));
    });
    return filters;
}

QVariantMap KXFilterFactory::imageFilterParametersForTimelineItem(const KRTimelineItem& item) const
{
    QVariantMap parameters;
    // Inserting a map replaces values already present, so where two providers share a key, the
    // display-settings provider's value wins over the colour provider's.
    kxForEachProvider(
        item, [&](KRFilterProviding& provider) { parameters.insert(provider.filterParametersForTimelineItem(item)); });
    return parameters;
}

void KXFilterFactory::appendFinalTransformationsForTimelineItem(const KRTimelineItem& item,
                                                                QList<std::shared_ptr<KPFilter>>& filters,
                                                                KUFilterChainWrapper& chain) const
{
    // Links a new filter behind the current last one and exposes one of its inputs under a
    // chain-wide name. A filter that cannot be made is left out; since the link always starts from
    // the last filter actually added, the chain stays connected.
    const auto add = [&](const QString& name, const QString& key, const QString& exported) {
        std::shared_ptr<KPFilter> filter = KUFilterFactory::filterWithName(name);
        if (!filter)
            return;
        if (!filters.isEmpty())
            chain.connectObject(filters.last(), kKUFilterOutputKey_outputImage, filter, kKUFilterInputKey_inputImage);
        // The two affine steps both call their input "inputTransform". Exporting them as
        // "renderFlipTransform" and "flipTransform" is what lets the parameter map set them apart.
        chain.exportKey(key, filter, exported);
        filters.append(filter);
    };
    if (kxOutputMode(item) != 0)
        add(QStringLiteral("CIAffineTransform"), kKXInputTransform, kKXRenderFlipTransform);
    // The crop sits between the two flips. This order and the two conditions must stay in step
    // with finalTransformationFilterParametersForTimelineItem, which supplies the values.
    add(QStringLiteral("CICrop"), kKXInputRectangle, kKXInputCropSizeRectangle);
    if (kxFlipMode(item) != 0)
        add(QStringLiteral("CIAffineTransform"), kKXInputTransform, kKXFlipTransform);
}

std::shared_ptr<KPFilter> KXFilterFactory::filterForTimelineItem(const KRTimelineItem& item)
{
    QList<std::shared_ptr<KPFilter>> filters = imageFilterChainForTimelineItem(item);
    auto chain = std::make_shared<KUFilterChainWrapper>();
    // The providers' filters are joined before the final steps, because the next call only links
    // its own filters to the end of the list.
    if (!filters.isEmpty())
        chain->concatenateFiltersFromArray(filters);
    appendFinalTransformationsForTimelineItem(item, filters, *chain);
    // Reached with an empty list only when no provider gave a filter and none of the final steps
    // could be made; first() and last() below need at least one element.
    if (filters.isEmpty())
        return nullptr;
    // Exported last, when both ends are known. With no provider filters, the chain's input is that
    // of the first final step.
    chain->exportKey(kKUFilterInputKey_inputImage, filters.first(), kKRFilterInputKey_inputImage);
    chain->exportKey(kKUFilterOutputKey_outputImage, filters.last(), kKRFilterOutputKey_outputImage);
    return chain;
}

QVariantMap KXFilterFactory::finalTransformationFilterParametersForTimelineItem(const KRTimelineItem& item) const
{
    const QSizeF decoded = kxDecodedSize(item);
    const double wd = decoded.width(), hd = decoded.height();
    QVariantMap parameters;
    // Flips mirror the decoded frame in place: (x, y) → (x, Hd − y), (Wd − x, y) or both.
    if (kxOutputMode(item) != 0)
        parameters.insert(kKXRenderFlipTransform, QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, hd}));
    const auto playable = item.playable();
    // A non-zero raw width means the picture is a part of a larger raw frame, so the crop is the
    // raw origin with the picture's pixel size: origin (32, 18) and 2880 × 1620 give (32, 18,
    // 2880, 1620). Otherwise the crop is the whole decoded frame. Absent values count as 0.
    if (playable && playable->rawPixelWidth.value_or(0) != 0)
        parameters.insert(kKXInputCropSizeRectangle,
                          QVariant::fromValue(KPVector(
                              float(playable->rawCropOriginX.value_or(0)), float(playable->rawCropOriginY.value_or(0)),
                              float(playable->pixelWidth.value_or(0)), float(playable->pixelHeight.value_or(0)))));
    else
        parameters.insert(kKXInputCropSizeRectangle, QVariant::fromValue(KPVector(0, 0, wd, hd)));
    const qint64 flip = kxFlipMode(item);
    // Mode 2 mirrors vertically, mode 1 horizontally, and any other non-zero mode both ways. At a
    // decoded width of 1920, mode 1 moves x = 100 to 1820.
    if (flip == 2)
        parameters.insert(kKXFlipTransform, QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, hd}));
    else if (flip == 1)
        parameters.insert(kKXFlipTransform, QVariant::fromValue(KPAffineTransform{-1, 0, 0, 1, wd, 0}));
    else if (flip != 0)
        parameters.insert(kKXFlipTransform, QVariant::fromValue(KPAffineTransform{-1, 0, 0, -1, wd, hd}));
    return parameters;
}

QVariantMap KXFilterFactory::filterParametersForTimelineItem(const KRTimelineItem& item)
{
    QVariantMap parameters = imageFilterParametersForTimelineItem(item);
    // Inserted second, so that the final steps' values replace a provider's value of the same
    // name.
    parameters.insert(finalTransformationFilterParametersForTimelineItem(item));
    return parameters;
}

KPAffineTransform KXFilterFactory::lastResizeTransformForInputSize(const QSizeF& inputSize, const QSizeF& outputSize)
{
    // The input width is the divisor and must not be zero. From 4096 × 2160 to 1920 × 1080 the
    // factor is 0.46875, which makes the height 1012.5 and not 1080: the aspect ratio is kept.
    const double factor = outputSize.width() / inputSize.width();
    return KPAffineTransform::scale(factor, factor);
}
