#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <optional>

// The timeline's and navigator's geometry in points with the origin at the bottom left and y
// growing upwards, as pure functions; the layers flip the results once when they paint
// (flipped()).
namespace YRTimelineGeometry {

// A rectangle or outline of a y-up area of that height in y-down coordinates.
QRectF flipped(const QRectF& rect, double height);
QPolygonF flipped(const QPolygonF& outline, double height);

// Clip bars.
// The frame indicator (playhead, seeker) of a frame in a bar: one frame wide but at least 4
// points, centred on the frame's left edge when frames are narrower than that, kept inside the
// bar; the bar's full height.
QRectF indicatorRect(qint32 frameIdx, qint32 frames, double width, double height);
// The x of each 1-point frame marker line (none when a frame is narrower than 4 points).
QList<double> frameMarkerXs(qint32 frames, double width);
// The grey regions before the in point and after the out point; none while either is unset.
struct InOutRegions
{
    std::optional<QRectF> in;
    std::optional<QRectF> out;
};
InOutRegions inOutRegions(qint64 inPoint, qint64 outPoint, qint32 frames, double width, double height);
// One cue point: the pointed marker and, with a duration, the bar running right from it.
struct CuePointShape
{
    QPolygonF marker;
    std::optional<QRectF> durationBar;
};
CuePointShape cuePointShape(qint64 frame, qint64 duration, qint32 frames, double width, double height);
// The playhead's colour: orange inside the in-out range, pale outside it (also while the out
// point is unset).
QColor playheadColor(qint64 inPoint, qint64 outPoint, qint32 playheadFrameIdx);
QColor seekerColor(bool onCuePoint);
QColor cuePointColor();
// The seeker label's rectangle for a measured text size, centred over the seeker and kept
// inside the bar.
QRectF seekerLabelRect(qint32 seekerFrameIdx, qint32 frames, double width, double height, const QSizeF& labelSize);

// The timeline's bars in a strip: frame counts and, per bar, the width of its seeker label (a
// negative width for a bar that shows no seeker). Bars share the width by frames; a bar too
// narrow for its label is widened and the others give the room back in proportion. When every
// clip has 0 frames the bars share the width equally.
QList<QRectF> barLayout(const QList<qint32>& frames, const QList<double>& labelWidths, double width, double height);
// The (clip, frame) of a frame counted over all clips; none beyond the last.
std::optional<std::pair<quint64, quint64>> clipFrameForAbsolutePosition(const QList<qint32>& frames, quint64 position);
// The absolute frame of a relative position (0 to 1) over a total; none outside 0 to 1.
std::optional<quint64> absolutePositionForRelativePosition(double position, quint32 totalFrames);

// The navigator's segments: lengths (a length of 0 counts as 1, all lengths 0 share equally)
// give spans and, per segment, its right edge as a fraction of the available width.
struct SegmentLayout
{
    QList<QRectF> spans;
    QList<float> rightEdges;
    double available = 0;
};
SegmentLayout segmentLayout(const QList<float>& lengths, double width, double height);
// The segment that holds x: the one whose span, with the gap after it, holds it; the left
// margin gives the first, the right margin the last; none without segments.
std::optional<qsizetype> segmentAtX(const QList<float>& rightEdges, double width, double x);

} // namespace YRTimelineGeometry
