#pragma once

#include "platform/core/KPObject.h"
#include "platform/rendering/KRFilterProviding.h"
#include "shared/media/KXColorFilterProviding.h"

#include <QList>
#include <QSizeF>
#include <memory>

class KUFilterChainWrapper;
struct KPAffineTransform;

// The role of the display aids' provider (the colour provider's, KXColorFilterProviderRole, is
// declared with the interface it answers).
inline const QString KXDisplaySettingsFilterProviderRole = QStringLiteral("com.korvane.filterProvider.displaySettings");

// The filter provider of every timeline: per item, the colour provider's filter (not for
// preview images, not when the import settings bypass filtering), the display-settings
// provider's (playback only), then the final steps: the render flip (every output but playback:
// (x, y) → (x, Hd − y) at the decoded size), the crop to the picture area and the clip's flip.
// Providers are asked for a fresh instance per request. The shared factory holds no state, so
// it serves every thread.
class KXFilterFactory : public KPObject, public KRFilterProviding
{
    KP_OBJECT(KXFilterFactory)
public:
    // Made on first use (from any thread) and never destroyed.
    static std::shared_ptr<KXFilterFactory> sharedFactory();

    // The chain (a KUFilterChainWrapper): providers' filters concatenated, then the final steps,
    // its input the first filter's image and its output the last's.
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override;
    // The providers' parameters, the final steps' over them.
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override;

    QList<std::shared_ptr<KPFilter>> imageFilterChainForTimelineItem(const KRTimelineItem& item) const;
    QVariantMap imageFilterParametersForTimelineItem(const KRTimelineItem& item) const;
    void appendFinalTransformationsForTimelineItem(const KRTimelineItem& item, QList<std::shared_ptr<KPFilter>>& filters,
                                                   KUFilterChainWrapper& chain) const;
    // "renderFlipTransform" (not for playback), "inputCropSizeRectangle" (always), "flipTransform"
    // (flip mode not 0).
    QVariantMap finalTransformationFilterParametersForTimelineItem(const KRTimelineItem& item) const;
    // Both axes scaled by output width / input width (the heights are not used).
    static KPAffineTransform lastResizeTransformForInputSize(const QSizeF& inputSize, const QSizeF& outputSize);
};
