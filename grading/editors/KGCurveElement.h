#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <optional>
#include <vector>

// One cubic segment of an editable tone curve, in curve space (x and y from 0 to 1, y up). The
// end point of a segment is the start point of the next, so n segments carry n + 1 points.
class KGCurveElement
{
public:
    KGCurveElement() = default;
    KGCurveElement(const QPointF& start, const QPointF& end) : mStartPoint(start), mEndPoint(end) {}

    QPointF startPoint() const { return mStartPoint; }
    void setStartPoint(const QPointF& point) { mStartPoint = point; }
    QPointF endPoint() const { return mEndPoint; }
    void setEndPoint(const QPointF& point) { mEndPoint = point; }
    // The tangent slope chosen at the end joint, the incoming slope of the next segment.
    float slope() const { return mSlope; }
    void setSlope(float slope) { mSlope = slope; }
    QPointF startControlPoint() const { return mStartControlPoint; }
    void setStartControlPoint(const QPointF& point) { mStartControlPoint = point; }
    QPointF endControlPoint() const { return mEndControlPoint; }
    void setEndControlPoint(const QPointF& point) { mEndControlPoint = point; }

private:
    QPointF mStartPoint;
    QPointF mEndPoint;
    QPointF mStartControlPoint;
    QPointF mEndControlPoint;
    float mSlope = 0.0f;
};

using KGCurveElements = std::vector<KGCurveElement>;

// x, at least 0.001.
double minZero(double x);
// x, at least floor + 0.001.
double minVal(double x, double floor);

// The pure maths of the curve editor; the view only maps, draws and routes events.
namespace KGCurveMath {

// The flatness of the flattened curve, in view points.
inline constexpr double kFlatness = 0.001;
// The editing area's inset from the view's bounds, in points.
inline constexpr double kInset = 10.0;
// The hit half-size in points, and the margins a dragged point keeps from its neighbours.
inline constexpr double kHitSize = 6.0;
inline constexpr double kInnerMargin = 0.02;
inline constexpr double kBoundaryMargin = 0.001;

// n segments on the diagonal: segment k from (k / n, k / n) to ((k + 1) / n, (k + 1) / n),
// quotients in single precision.
KGCurveElements diagonalElements(int count);
// Segments from each default point to the next; none for fewer than two points.
KGCurveElements elementsThroughPoints(const std::vector<QPointF>& points);

// Smooth, rising handles at every joint (the slope of the neighbours' chord, shortened where
// the handle would leave the curve's range, both handles levelled where they would fall).
// Handles that would not be finite (a segment of no width) sit on their points.
void updateControlPoints(KGCurveElements& elements);

// Every point of the flattened curve after the first: the cubic subdivided at its middle until
// both handles lie within the tolerance of the chord (de Casteljau's construction).
void flattenCubic(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double tolerance,
                  std::vector<QPointF>& out);
// The curve drawn over bounds of the given size (inset 0), flattened to kFlatness points, and
// each point divided by the size again: the curve data in curve space.
std::vector<QPointF> flattenedCurve(const KGCurveElements& elements, const QSizeF& bounds, double tolerance = kFlatness);

// L unsigned 16-bit samples (4095 full scale) of a polyline in curve space, by one forward scan:
// linear between the points around each t = i / (L − 1), the last point's y past it, the first
// point's y before it, the later point's y at a step of no width, and the diagonal for an empty
// curve. Empty for L < 2.
QByteArray lutDataOfLength(const std::vector<QPointF>& points, qint64 length);

// The saved point list: x and y of every curve point as 32-bit floats, first to last.
QVariantList editElements(const KGCurveElements& elements);
// The segments of a saved list of c numbers: (c − 2) / 2 of them; none for fewer than four.
KGCurveElements elementsFromEditElements(const QVariantList& list);

// The point picked by a click in view coordinates (y up, bounds of the given size): -1 the
// start point and k the end point of segment k; the outer points only with boundary editing.
std::optional<int> hitTest(const KGCurveElements& elements, const QPointF& location, const QSizeF& bounds,
                           bool allowBoundaryEdit);
// Moves the point of the index to the location (view coordinates, y up), clamped to the unit
// square and kept off its neighbours by the margins.
void dragPoint(KGCurveElements& elements, int index, const QPointF& location, const QSizeF& bounds);

// The numbers of the samples drawn of a curve of count samples: at most points of them (count
// of them when fewer and capToCount), the last one the last sample.
std::vector<int> displaySampleIndexes(qsizetype count, int points = 80, bool capToCount = true);

} // namespace KGCurveMath
