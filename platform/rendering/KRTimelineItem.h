#pragma once

#include "platform/core/KPObject.h"

#include <QSizeF>
#include <cstdint>
#include <memory>

class KRPlayable;
class KRImportSettings;
class KRExportSettings;

// One piece of media on a timeline: the playable to decode and the settings to decode and
// output it with, each held as passed (the same objects, shared with whoever passed them).
class KRTimelineItem : public KPObject
{
    KP_OBJECT(KRTimelineItem)
public:
    KRTimelineItem() = default;
    explicit KRTimelineItem(std::shared_ptr<KRPlayable> playable);
    static std::shared_ptr<KRTimelineItem> initWithPlayable(std::shared_ptr<KRPlayable> playable);

    std::shared_ptr<KRPlayable> playable() const;
    void setPlayable(std::shared_ptr<KRPlayable> playable);
    std::shared_ptr<KRImportSettings> importSettings() const;
    void setImportSettings(std::shared_ptr<KRImportSettings> settings);
    std::shared_ptr<KRExportSettings> exportSettings() const;
    void setExportSettings(std::shared_ptr<KRExportSettings> settings);

    // The stored picture size: the raw size when the raw width is set and not 0, else the
    // picture size.
    static QSizeF pixelSizeOfPlayable(const KRPlayable& playable);
    // The playable's frames (its frame count, else the length of its frame range; 0 without).
    static std::uint32_t frameCountOfPlayable(const KRPlayable& playable);

    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<KRPlayable> mPlayable;
    std::shared_ptr<KRImportSettings> mImportSettings;
    std::shared_ptr<KRExportSettings> mExportSettings;
};
using KRTimelineItemRef = std::shared_ptr<KRTimelineItem>;
