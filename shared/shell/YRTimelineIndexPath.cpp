/*
 * Packs a clip and a frame into a two-index path and reads them back, checking the length on each
 * read, and pushes one contents scale through a layer tree by recursion.
 */
#include "shared/shell/YRTimelineIndexPath.h"

#include "platform/core/KPException.h"
#include "platform/ui/KPLayer.h"

namespace YRTimelineIndexPath {

namespace {
void checkPath(const KUIndexPath& path)
{
    if (path.size() != 2)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("Invalid index path for use with YRTimelineView. Index paths passed to a "
                                          "timeline view must contain exactly two indices specifying the clip and frame."));
}
} // namespace

KUIndexPath indexPathForFrame(quint64 frame, quint64 clip)
{
    // The arguments come frame first but the path stores the clip first: frame 7 of clip 2 becomes
    // {2, 7}.
    return KUIndexPath{clip, frame};
}

quint64 clip(const KUIndexPath& path)
{
    checkPath(path);
    return path.at(0);
}

quint64 frame(const KUIndexPath& path)
{
    checkPath(path);
    return path.at(1);
}

} // namespace YRTimelineIndexPath

void yrSetContentScaleOnSubLayersTo(KPLayer& layer, double scale)
{
    // The given layer takes the scale too, not just its sublayers.
    layer.setContentsScale(scale);
    for (const KPLayer::Ref& sublayer : layer.sublayers())
        yrSetContentScaleOnSubLayersTo(*sublayer, scale);
}

void yrSetContentScaleOnSubLayers(KPLayer& layer)
{
    yrSetContentScaleOnSubLayersTo(layer, layer.contentsScale());
}
