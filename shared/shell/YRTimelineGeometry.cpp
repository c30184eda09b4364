/*
 * Turns frame counts, positions and view sizes into the rectangles, outlines and colours of the
 * timeline, and turns positions back into clips, frames and segments. The functions keep no state
 * and can be called in any order. Shapes inside a clip bar are computed with y pointing up, and
 * flipped converts them for painting. Much of a bar's look turns on the points per frame: below 4,
 * a frame is too narrow to show as a cell of its own, so indicators get a minimum width and
 * markers between frames are dropped.
 */
#include "shared/shell/YRTimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace YRTimelineGeometry {

QRectF flipped(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

QPolygonF flipped(const QPolygonF& outline, double height)
{
    QPolygonF result;
    result.reserve(outline.size());
    for (const QPointF& point : outline)
        result.append(QPointF(point.x(), height - point.y()));
    return result;
}

// Needs frames above zero. With 120 frames in 360 points a frame is 3 wide, so frame 50 gets a
// 4-point indicator centred on 150, from 148 to 152. Frame 0 would start at -2 and is moved to 0;
// the right edge is kept in the same way.
QRectF indicatorRect(qint32 frameIdx, qint32 frames, double width, double height)
{
    const float wb = float(width);
    const float fw = wb / float(frames);
    const float m = std::max(fw, 4.0f);
    float x = float(quint32(frameIdx)) * fw;
    if (fw < 4.0f)
        x -= m / 2.0f;
    if (x < 0.0f)
        x = 0.0f;
    if (x + m > wb)
        x = wb - m;
    return QRectF(x, 0, m, height);
}

// Lines stand between frames, so there is one fewer than frames: ten frames in 200 points give
// 20.5, 40.5 and so on to 180.5. The half point puts a one-point line on a pixel's centre.
QList<double> frameMarkerXs(qint32 frames, double width)
{
    QList<double> xs;
    const float fw = float(width) / float(frames);
    if (frames <= 0 || !(fw >= 4.0f))
        return xs;
    xs.reserve(frames - 1);
    for (qint32 i = 1; i < frames; ++i)
        xs.append(float(i) * fw + 0.5f);
    return xs;
}

InOutRegions inOutRegions(qint64 inPoint, qint64 outPoint, qint32 frames, double width, double height)
{
    InOutRegions regions;
    if (inPoint < 0 || outPoint < 0 || frames <= 0)
        return regions;
    const float w = float(width);
    const float fw = w / float(frames);
    const float inX = fw * float(quint64(inPoint));
    const float outX = fw >= 4.0f ? fw * float(quint64(outPoint) + 1) : fw * float(quint64(outPoint));
    // The regions stop where the indicators of the in and out frames end. At 3 points a frame, in
    // 10 and out 100 give edges 28 and 302, the outer sides of indicators 28 to 32 and 298 to 302.
    // At 20 points, in 1 and out 8 give 21 and 180.
    const float inEdge = fw < 4.0f ? inX - 2.0f : inX + 1.0f;
    const float outEdge = fw < 4.0f ? outX + 2.0f : outX;
    if (inPoint != 0)
        regions.in = QRectF(0, 0, inEdge, height);
    if (quint64(outPoint) < quint64(quint32(frames) - 1))
        regions.out = QRectF(outEdge, 0, w - outEdge, height);
    return regions;
}

// The marker is a box with a pointed top, at least 9 points wide. At 20 points a frame it is 16
// wide and starts 2 into the frame; between 4 and 9 it overhangs both sides equally. The duration
// bar starts at the marker's right edge.
CuePointShape cuePointShape(qint64 frame, qint64 duration, qint32 frames, double width, double height)
{
    const float fw = float(width) / float(frames);
    float x = fw * float(frame);
    const float w = fw < 9.0f ? 9.0f : 0.8f * fw;
    const float h = 0.4f * float(height);
    if (fw < 4.0f)
        x -= w / 2.0f;
    else
        x += (fw - w) / 2.0f;
    CuePointShape shape;
    shape.marker << QPointF(x, 0) << QPointF(x, h) << QPointF(x + w / 2.0f, 1.5f * h) << QPointF(x + w, h)
                 << QPointF(x + w, 0);
    if (duration > 0)
        shape.durationBar = QRectF(x + w, 0, float(duration) * fw, 0.5f * h);
    return shape;
}

// Both ends count as inside. An unset out point of -1 puts every valid frame outside, so the paler
// colour is used.
QColor playheadColor(qint64 inPoint, qint64 outPoint, qint32 playheadFrameIdx)
{
    if (inPoint <= playheadFrameIdx && playheadFrameIdx <= outPoint)
        return QColor::fromRgbF(1.0f, 0.502f, 0.0f, 0.8f);
    return QColor::fromRgbF(0.9f, 0.6f, 0.35f, 0.6f);
}

QColor seekerColor(bool onCuePoint)
{
    return onCuePoint ? cuePointColor() : QColor::fromRgbF(0.4f, 0.6f, 0.8f, 0.8f);
}

QColor cuePointColor()
{
    return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.6f);
}

// The label is centred on the indicator and pushed back inside the bar. In 200 points a 40-point
// text makes a 48-point label: centred on 10 it moves to 0, centred on 190 it moves to 152.
QRectF seekerLabelRect(qint32 seekerFrameIdx, qint32 frames, double width, double height, const QSizeF& labelSize)
{
    const float wb = float(width);
    const float w = float(labelSize.width()) + 8.0f;
    const float h = float(labelSize.height()) - 4.0f;
    const float c = float(indicatorRect(seekerFrameIdx, frames, width, height).center().x());
    float x = c - w / 2.0f;
    if (c - w / 2.0f < 0.0f)
        x = 0.0f;
    else if (c + w / 2.0f > wb)
        x = wb - w;
    return QRectF(x, (float(height) - h) / 2.0f, w, h);
}

// Widths follow the frame counts after 5 points at each side and 2 between bars are taken off.
// Counts of 48, 120 and 24 in 600 points share 586 as 146.5, 366.25 and 73.25, with left edges at
// 5, 153.5 and 521.75.
QList<QRectF> barLayout(const QList<qint32>& frames, const QList<double>& labelWidths, double width, double height)
{
    const qsizetype n = frames.size();
    QList<QRectF> bars;
    if (n == 0)
        return bars;
    const float available = float(width) - 10.0f - float(n - 1) * 2.0f;
    quint32 total = 0;
    for (qint32 f : frames)
        total += quint32(f);
    // All clips of unknown length: every bar counts as one frame, so they share equally.
    const bool equal = total == 0;
    const float h = float(height) - 6.0f;
    QList<float> widths(n);
    float excess = 0.0f;
    float unwidened = 0.0f;
    for (qsizetype i = 0; i < n; ++i) {
        const float w = equal ? available / float(n) : float(quint32(frames[i])) / float(total) * available;
        const double label = i < labelWidths.size() ? labelWidths[i] : -1.0;
        const float minimum = float(label) + 30.0f;
        // A labelled bar needs 30 points more than its label; a negative or absent label width
        // asks for no minimum.
        if (label >= 0.0 && minimum > w) {
            widths[i] = minimum;
            excess += minimum - w;
        } else {
            widths[i] = w;
            unwidened += w;
        }
    }
    // When every bar was widened there is no one to give the room back: the widths stay.
    if (excess > 0.0f && unwidened > 0.0f) {
        for (qsizetype i = 0; i < n; ++i) {
            const double label = i < labelWidths.size() ? std::max(0.0, labelWidths[i]) : 0.0;
            if (widths[i] > float(label))
                widths[i] -= excess * widths[i] / unwidened;
        }
    }
    float x = 5.0f;
    for (qsizetype i = 0; i < n; ++i) {
        const float left = x + 2.0f * float(i);
        x += widths[i];
        bars.append(QRectF(left, 1.0, widths[i], h));
    }
    return bars;
}

// With counts 48, 120 and 24, position 98 is frame 50 of clip 1, and 192 is already past the end.
std::optional<std::pair<quint64, quint64>> clipFrameForAbsolutePosition(const QList<qint32>& frames, quint64 position)
{
    quint64 total = 0;
    for (qint32 f : frames)
        total += quint32(f);
    if (position >= total)
        return std::nullopt;
    quint64 before = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const quint64 count = quint32(frames[i]);
        // An empty clip holds no frame; without the count test, one at the start would make the
        // subtraction wrap and match any position.
        if (count > 0 && position <= before + count - 1)
            return std::make_pair(quint64(i), position - before);
        before += count;
    }
    return std::nullopt;
}

// Position 1 maps to the last frame, not one past it. For 192 frames, 0.5 gives 95.5, which rounds
// to 96.
std::optional<quint64> absolutePositionForRelativePosition(double position, quint32 totalFrames)
{
    const float p = float(position);
    if (std::isnan(p) || p < 0.0f || p > 1.0f)
        return std::nullopt;
    // With no frames, total - 1 wraps to the largest count and the frame lies beyond the total.
    const float frame = p * float(quint32(totalFrames - 1));
    return quint64(std::llround(frame));
}

// Six lengths adding up to 1296 in 640 points share 625, so a length of 360 gets about 173.6. The
// right edges are fractions of that shared width without margins and gaps, which segmentAtX adds
// back.
SegmentLayout segmentLayout(const QList<float>& lengths, double width, double height)
{
    SegmentLayout layout;
    const qsizetype n = lengths.size();
    const float available = float(width) - 10.0f - float(n - 1);
    layout.available = available;
    // A zero length counts as one, in the sum as in its own span, so the spans fill the view exactly.
    float total = 0.0f;
    for (float length : lengths)
        total += length == 0.0f ? 1.0f : length;
    float accumulated = 0.0f;
    float left = 5.0f;
    for (qsizetype j = 0; j < n; ++j) {
        const float length = lengths[j] == 0.0f ? 1.0f : lengths[j];
        const float w = length / total * available;
        layout.spans.append(QRectF(left, 3.0, w, float(height) - 4.0f));
        left += w + 1.0f;
        accumulated += w;
        layout.rightEdges.append(accumulated / available);
    }
    return layout;
}

// With edges 0.5 and 1 in 211 points, 200 are shared, so x below 106 is segment 0. The left margin
// counts as the first segment and everything past the end as the last.
std::optional<qsizetype> segmentAtX(const QList<float>& rightEdges, double width, double x)
{
    const qsizetype n = rightEdges.size();
    if (n == 0)
        return std::nullopt;
    const float available = float(width) - 10.0f - float(n - 1);
    for (qsizetype i = 0; i < n; ++i) {
        // Segment i ends at 5 + edge × available + i (one point per gap before it); its gap
        // reaches one point further.
        if (float(x) < 5.0f + rightEdges[i] * available + float(i) + 1.0f)
            return i;
    }
    return n - 1;
}

} // namespace YRTimelineGeometry
