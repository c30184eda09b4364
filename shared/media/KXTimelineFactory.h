#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"
#include "shared/media/KXThumbnailDefaults.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class KRExportSettings;
class KRImportSettings;
class KRTimeline;

// The frame argument that asks for the thumbnail position.
inline constexpr std::uint32_t KXTimelineFactoryNoFrame = 2147483647u;

// Turns library video versions into rendering timelines, one item per version in list order,
// for playback (output mode 0), rendering (1), preview images (2) and stills (3). Each item has
// the version's flattened playable, the import settings its input device gives for the mode
// and export settings of the output frame. Stateless; callable from any thread whose context
// holds the versions (locked by the caller).
namespace KXTimelineFactory {

// Registers {KXDefaultsThumbnailFrameIndex: 0.5} once; every operation below calls it first.
void initialize();

// The frame thumbnails take: (frame count − 1) × the user position (NaN and values outside
// 0 … 1 clamped), truncated; 0 for a clip without frames or without a clip.
std::uint32_t thumbnailFrameIndexOfVersion(const KXVideoVersion& version);

// Every item gets its own copy of the export settings with its own clip's anamorphic stretch
// and flip; with fitNoBars the output size is fitted once to the first clip's aspect (one movie
// has one frame size), and every copy keeps it. The settings passed end with the first item's
// values. Play mode 1 when they limit to the in and out points, else 0.
std::shared_ptr<KRTimeline> renderTimelineWithVersions(const QList<KXVideoVersionRef>& versions,
                                                       const std::shared_ptr<KRExportSettings>& exportSettings,
                                                       const std::shared_ptr<KRImportSettings>& importSettings);
std::shared_ptr<KRTimeline> playbackTimelineWithVersions(const QList<KXVideoVersionRef>& versions);
// Thumbnailables are video versions (their poster files) and grades (their thumbnail files, the
// grade's version or else its clip's original version); anything else is logged and skipped.
// The frame KXTimelineFactoryNoFrame takes a version's thumbnail position or a grade's stored
// frame. The selection of the timeline is empty.
std::shared_ptr<KRTimeline> previewImageTimelineWithThumbnailables(const QList<KPObjectRef>& thumbnailables,
                                                                   std::uint32_t frameIndex = KXTimelineFactoryNoFrame);
// TIFF stills of video versions (only) into the folder, named "<clip>-<frame>.tiff", made unique
// among the folder's TIFF files; a folder that cannot be listed counts as empty.
std::shared_ptr<KRTimeline> stillImageTimelineWithThumbnailables(const QList<KPObjectRef>& thumbnailables,
                                                                 std::uint32_t frameIndex, const QString& outputFolder);

} // namespace KXTimelineFactory
