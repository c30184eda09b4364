/*
 * Ties a playable to its import and export settings, and derives a picture size and a frame count
 * from a playable's optional fields. The accessors store and hand back shared pointers, with no
 * lock and no announcement. The static helpers need no item; KRTimeline lays out its frames with
 * frameCountOfPlayable.
 */
#include "platform/rendering/KRTimelineItem.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlayable.h"

#include <algorithm>

KP_REGISTER_CLASS(KRTimelineItem, KPObject);

KRTimelineItem::KRTimelineItem(std::shared_ptr<KRPlayable> playable) : mPlayable(std::move(playable)) {}

std::shared_ptr<KRTimelineItem> KRTimelineItem::initWithPlayable(std::shared_ptr<KRPlayable> playable)
{
    return std::make_shared<KRTimelineItem>(std::move(playable));
}

std::shared_ptr<KRPlayable> KRTimelineItem::playable() const
{
    return mPlayable;
}
void KRTimelineItem::setPlayable(std::shared_ptr<KRPlayable> playable)
{
    // A timeline holding this item isn't told: its next query uses the new frame count, but its
    // stored playhead stays until the next move.
    mPlayable = std::move(playable);
}
std::shared_ptr<KRImportSettings> KRTimelineItem::importSettings() const
{
    return mImportSettings;
}
void KRTimelineItem::setImportSettings(std::shared_ptr<KRImportSettings> settings)
{
    mImportSettings = std::move(settings);
}
std::shared_ptr<KRExportSettings> KRTimelineItem::exportSettings() const
{
    return mExportSettings;
}
void KRTimelineItem::setExportSettings(std::shared_ptr<KRExportSettings> settings)
{
    mExportSettings = std::move(settings);
}

QSizeF KRTimelineItem::pixelSizeOfPlayable(const KRPlayable& playable)
{
    // The raw width alone decides, so a raw width without a raw height gives height 0, not the
    // picture height.
    if (playable.rawPixelWidth.value_or(0) != 0)
        return QSizeF(double(*playable.rawPixelWidth), double(playable.rawPixelHeight.value_or(0)));
    return QSizeF(double(playable.pixelWidth.value_or(0)), double(playable.pixelHeight.value_or(0)));
}

std::uint32_t KRTimelineItem::frameCountOfPlayable(const KRPlayable& playable)
{
    qint64 count = playable.frameCount.value_or(-1);
    // A count of 0 is kept; only a missing or negative one falls back to the range, whose ends
    // both count: 10 to 19 gives 10.
    if (count < 0)
        count = playable.endFrameInclusive >= playable.startFrame ? playable.endFrameInclusive - playable.startFrame + 1 : 0;
    return std::uint32_t(std::clamp<qint64>(count, 0, qint64(2147483647) - 1));
}

QVariant KRTimelineItem::valueForKey(const QString& key) const
{
    if (key == QLatin1String("importSettings"))
        return QVariant::fromValue(KPObjectRef(mImportSettings));
    if (key == QLatin1String("exportSettings"))
        return QVariant::fromValue(KPObjectRef(mExportSettings));
    return KPObject::valueForKey(key);
}
