#pragma once

#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageTypes.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QVariantMap>

// The final steps every output but playback passes, as the filter factory chains them: the render
// flip and the crop to the decoded picture, after the given filters (connected in order), with
// their parameters at the picture's size.
inline std::shared_ptr<KPFilter> krBenchFinalSteps(const QList<std::shared_ptr<KPFilter>>& before = {})
{
    auto& registry = KPFilterRegistry::shared();
    auto flip = registry.filterWithName(QStringLiteral("CIAffineTransform"));
    auto crop = registry.filterWithName(QStringLiteral("CICrop"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    if (!before.isEmpty()) {
        chain->concatenateFiltersFromArray(before);
        chain->connectObject(before.last(), kKUFilterOutputKey_outputImage, flip, kKUFilterInputKey_inputImage);
    }
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("renderFlipTransform"));
    chain->connectObject(flip, kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    chain->exportInputImageKeyForFilter(before.isEmpty() ? flip : before.first());
    chain->exportOutputImageKeyForFilter(crop);
    return chain;
}

inline QVariantMap krBenchFinalStepParameters(double width, double height)
{
    return {{QStringLiteral("renderFlipTransform"), QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, height})},
            {QStringLiteral("inputCropSizeRectangle"), QVariant::fromValue(KPVector(0, 0, width, height))}};
}
