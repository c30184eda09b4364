/*
 * Finds a timeline item's position in the bundle's timeline and uses it as the key for the
 * bundle's filter and parameters, kept in two separate caches.
 */
#include "tools/render/KVRFilterProvider.h"

#include "platform/image/KPFilter.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"

KVRFilterProvider::KVRFilterProvider(std::shared_ptr<KRRenderJobBundle> renderJob) : mRenderJob(std::move(renderJob)) {}

qint64 KVRFilterProvider::indexOfItem(const KRTimelineItem& item) const
{
    const std::shared_ptr<KRTimeline> timeline = mRenderJob ? mRenderJob->timeline() : nullptr;
    const QList<KRTimelineItemRef> items = timeline ? timeline->items() : QList<KRTimelineItemRef>();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Compares addresses, so an equal copy of an item is not found and gives -1.
        if (items[i].get() == &item)
            return i;
    }
    return -1;
}

std::shared_ptr<KPFilter> KVRFilterProvider::filterForTimelineItem(const KRTimelineItem& item)
{
    const qint64 index = indexOfItem(item);
    if (index < 0)
        return nullptr;
    const QVariant cached = mFilterCache.objectWithIndex(index);
    if (cached.isValid())
        return std::dynamic_pointer_cast<KPFilter>(cached.value<KPObjectRef>());
    // An index of 0 or more implies that mRenderJob is set, as indexOfItem gives -1 without one.
    std::shared_ptr<KPFilter> filter = mRenderJob->filterWithIndex(index);
    // A null filter still makes a valid QVariant, so a missing one can be remembered too.
    mFilterCache.addObject(QVariant::fromValue(KPObjectRef(filter)), index);
    return filter;
}

QVariantMap KVRFilterProvider::filterParametersForTimelineItem(const KRTimelineItem& item)
{
    const qint64 index = indexOfItem(item);
    if (index < 0)
        return QVariantMap();
    // An empty map is valid as well, so isValid tells cached from unread.
    const QVariant cached = mParametersCache.objectWithIndex(index);
    if (cached.isValid())
        return cached.toMap();
    const QVariantMap parameters = mRenderJob->filterParametersWithIndex(index);
    mParametersCache.addObject(parameters, index);
    return parameters;
}
