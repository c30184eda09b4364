#pragma once

#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRIndexObjectMap.h"

class KRRenderJobBundle;

// The filters and parameters of a render job bundle by timeline item: the item's index in the
// bundle's timeline names the bundle's filter and parameters, each read once and kept. An item
// of another timeline has none.
class KVRFilterProvider : public KRFilterProviding
{
public:
    explicit KVRFilterProvider(std::shared_ptr<KRRenderJobBundle> renderJob = nullptr);

    std::shared_ptr<KRRenderJobBundle> renderJob() const { return mRenderJob; }
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override;
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override;

private:
    qint64 indexOfItem(const KRTimelineItem& item) const;

    std::shared_ptr<KRRenderJobBundle> mRenderJob;
    KRIndexObjectMap mFilterCache;
    KRIndexObjectMap mParametersCache;
};
