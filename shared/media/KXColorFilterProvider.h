#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"
#include "platform/rendering/KRFilterProviding.h"
#include "shared/media/KXColorFilterProviding.h"

class KDManagedObjectContext;

// The user default that leaves the grades out of the colour parameters (false unless set).
inline const QString KXDontApplyLookToClipsKey = QStringLiteral("xandorackDontApplyLookToClips");
// The background context of the version lookups.
inline const QString KXColorFilterParametersContextName = QStringLiteral("colorFilterParameters");

// The class of the role "com.korvane.filterProvider.color": per video version the camera's
// colour filter (from its input device) and the version's grade parameters with the device's
// values over them. The item operations look the version up in one background context of the
// shared model manager ("colorFilterParameters", registered on first use and kept) and do all
// their library reading inside its lock, so only filters and dictionaries leave it.
class KXColorFilterProvider : public KPObject, public KRFilterProviding, public KXColorFilterProviding
{
    KP_OBJECT(KXColorFilterProvider)
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override;
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override;

    // The caller holds the version's context. The output mode is not used.
    std::shared_ptr<KPFilter> filterForVideoVersion(const KXVideoVersionRef& version, int outputMode) override;
    // The grade proxy's parameters (its render parameters for output mode 1) unless
    // "xandorackDontApplyLookToClips" is set, then the device's over them. The caller holds the
    // version's context.
    QVariantMap filterParametersForVideoVersion(const KXVideoVersionRef& version, int outputMode) override;
    // The version the item's flattened playable was made from, in the lookup context; null for
    // another playable or a version that is gone. The caller holds lookupContext()'s lock.
    KXVideoVersionRef videoVersionForTimelineItem(const KRTimelineItem& item) const;

    // The lookup context, registered with the shared model manager on the first call; null
    // without a model manager (or off the main thread before the manager exists).
    static std::shared_ptr<KDManagedObjectContext> lookupContext();
};
