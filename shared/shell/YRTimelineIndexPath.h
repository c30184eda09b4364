#pragma once

#include "extensions/foundation/KUIndexPathExtensions.h"

class KPLayer;

// A timeline index path: exactly two indexes, the clip's then the frame's within that clip.
// Reading the clip or frame of a path of any other length raises an internal-inconsistency
// KPException (a programming error).
namespace YRTimelineIndexPath {
using KUIndexPath = KUIndexPathExtensions::KUIndexPath;

KUIndexPath indexPathForFrame(quint64 frame, quint64 clip);
quint64 clip(const KUIndexPath& path);
quint64 frame(const KUIndexPath& path);
} // namespace YRTimelineIndexPath

// Hands a contents scale down a layer tree, depth first in sublayer order.
void yrSetContentScaleOnSubLayersTo(KPLayer& layer, double scale);
// The same with the layer's own current scale.
void yrSetContentScaleOnSubLayers(KPLayer& layer);
