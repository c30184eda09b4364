#pragma once

#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"

#include <QtGlobal>

class KXVideoVersion;

// KXVideoVersion(KRPlayableExtensions): the two type codes of a version's playable and the
// playable itself.
namespace KXVideoVersionPlayableExtensions {

// The header type of the clip's metadata record; 0 without a clip or a record.
qint64 headerType(const KXVideoVersion& version);
// 0 (frame files) for the header types 0, 1, 2, 3 and 7, 1 (a movie file) for 4, 5, 6 and 8. Any
// other type (a new camera-import plug-in's) is logged and takes the kind of the version's
// resources: 0 for an image sequence, 1 otherwise.
qint64 playingCateogory(const KXVideoVersion& version);
KXVideoVersionFlattenedPlayableRef flattenedPlayable(const KXVideoVersionRef& version);

} // namespace KXVideoVersionPlayableExtensions
