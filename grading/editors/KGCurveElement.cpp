/*
 * Does the geometry of a tone curve built from cubic segments joined end to end. Segments are made
 * from points in the unit square, updateControlPoints derives their handles, flattenedCurve turns
 * them into a polyline, and lutDataOfLength samples that into 16-bit values. hitTest and dragPoint
 * translate view locations into the same unit square and share one numbering of the points.
 * dragPoint sets end points alone, so the handles have to be derived again before the curve is
 * flattened.
 */
#include "grading/editors/KGCurveElement.h"

#include <algorithm>
#include <cmath>

// Keeps a length positive so that a handle cannot shrink to nothing. A NaN also becomes 0.001,
// since its comparison is false.
double minZero(double x)
{
    return x >= 0.001 ? x : 0.001;
}

// The same limit measured from a given floor: with floor 0.5, an x of 0.5 becomes 0.501.
double minVal(double x, double floor)
{
    return x >= floor + 0.001 ? x : floor + 0.001;
}

namespace KGCurveMath {

namespace {

double chordLength(const KGCurveElement& element)
{
    const QPointF d = element.endPoint() - element.startPoint();
    return std::hypot(d.x(), d.y());
}

// A chord is never shorter than its width, so the width decides: a segment 0.25 wide gets handles
// of 0.1. Two handles of 0.4 cover 0.8 of the width and therefore do not pass each other.
double handleLength(const KGCurveElement& element)
{
    return 0.4 * std::min(chordLength(element), std::fabs(element.endPoint().x() - element.startPoint().x()));
}

bool isFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

QPointF scaled(const QPointF& point, const QSizeF& size)
{
    return QPointF(point.x() * size.width(), point.y() * size.height());
}

// The handles' largest squared distance from the chord, against the tolerance squared.
bool isFlat(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double tolerance)
{
    const QPointF chord = p3 - p0;
    const double length2 = chord.x() * chord.x() + chord.y() * chord.y();
    auto distance2 = [&](const QPointF& c) {
        const QPointF v = c - p0;
        // With both ends on the same spot there is no line to measure from, so the distance to
        // that point is used and the division by zero avoided.
        if (length2 <= 0)
            return v.x() * v.x() + v.y() * v.y();
        // The cross product is distance times chord length, so its square over length2 is the
        // squared distance, without a square root.
        const double cross = v.x() * chord.y() - v.y() * chord.x();
        return cross * cross / length2;
    };
    return std::max(distance2(c1), distance2(c2)) <= tolerance * tolerance;
}

// Appends the end of each flat piece and never the start, so the caller must have put p0 in the
// list. The left half goes first to keep the points in order along the curve.
void subdivide(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double tolerance, int depth,
               std::vector<QPointF>& out)
{
    // The depth limit ends the recursion even for a curve that does not become flat enough.
    if (depth >= 24 || isFlat(p0, c1, c2, p3, tolerance)) {
        out.push_back(p3);
        return;
    }
    // Repeated halving of the control polygon splits the cubic exactly: mid lies on the curve and
    // belongs to both halves, whose handles are the points found on the way.
    const QPointF a = (p0 + c1) * 0.5, b = (c1 + c2) * 0.5, c = (c2 + p3) * 0.5;
    const QPointF ab = (a + b) * 0.5, bc = (b + c) * 0.5;
    const QPointF mid = (ab + bc) * 0.5;
    subdivide(p0, a, ab, mid, tolerance, depth + 1, out);
    subdivide(mid, bc, c, p3, tolerance, depth + 1, out);
}

} // namespace

// A count of 4 gives segments from 0 to 0.25 and on up to 1. The last end is count / count,
// exactly 1, and a count of 0 or less gives none.
KGCurveElements diagonalElements(int count)
{
    KGCurveElements elements;
    for (int k = 0; k < count; ++k) {
        const double a = float(k) / float(count), b = float(k + 1) / float(count);
        elements.emplace_back(QPointF(a, a), QPointF(b, b));
    }
    return elements;
}

KGCurveElements elementsThroughPoints(const std::vector<QPointF>& points)
{
    KGCurveElements elements;
    // Adding 1 on the left avoids subtracting from an unsigned size of 0. Three points make two
    // segments; one point makes none.
    for (size_t k = 0; k + 1 < points.size(); ++k)
        elements.emplace_back(points[k], points[k + 1]);
    return elements;
}

// Goes over the joints from left to right and gives the two handles at each one a common slope, so
// that the curve passes without a corner. The outermost handles sit on their own points. Each step
// sets the end handle of its segment and the start handle of the next, so a segment's start handle
// is known by the time it is reached; changing the direction would break this.
void updateControlPoints(KGCurveElements& elements)
{
    const size_t n = elements.size();
    if (n == 0)
        return;
    // The curve is taken to rise from its first point to its last, and these heights bound the
    // joint handles.
    const double yMin = elements.front().startPoint().y();
    const double yMax = elements.back().endPoint().y();
    for (size_t i = 0; i < n; ++i) {
        KGCurveElement& cur = elements[i];
        if (i == 0) {
            cur.setStartControlPoint(cur.startPoint());
            const QPointF s = cur.startPoint(), e = cur.endPoint();
            // This slope lasts just when there is a single segment; otherwise the joint's slope
            // replaces it at the end of the step.
            cur.setSlope(float((s.y() - e.y()) / (s.x() - e.x())));
        }
        if (i == n - 1) {
            cur.setEndControlPoint(cur.endPoint());
            break;
        }
        KGCurveElement& next = elements[i + 1];
        const QPointF joint = cur.endPoint();
        // The slope at a joint is that of the line between its two neighbours. For (0, 0), (0.25,
        // 0.5) and (1, 1) it is 1, with handle widths 0.1 and 0.3, which puts the handles at
        // (0.15, 0.4) and (0.55, 0.8).
        double m = (cur.startPoint().y() - next.endPoint().y()) / (cur.startPoint().x() - next.endPoint().x());
        const double dl = handleLength(cur);
        const double dr = handleLength(next);
        double yl = std::max(yMin, joint.y() - dl * m);
        // A handle stopped at the bottom lies on a flatter line, so the slope is taken again for
        // the right handle to follow. For (0, 0), (0.5, 0.1) and (1, 1) it falls from 1 to 0.1 /
        // 0.2 = 0.5.
        if (yl == yMin)
            m = (joint.y() - yMin) / dl;
        cur.setEndControlPoint(QPointF(joint.x() - dl, yl));
        const double yr = std::min(yMax, joint.y() + dr * m);
        // At the top the right handle sets the slope, so the left one, already placed, has to be
        // placed again.
        if (yr == yMax) {
            m = (yMax - joint.y()) / dr;
            yl = std::max(yMin, joint.y() - dl * m);
            cur.setEndControlPoint(QPointF(joint.x() - dl, yl));
        }
        next.setStartControlPoint(QPointF(joint.x() + dr, yr));
        // A start handle above the end handle could make the segment dip, so both are moved to one
        // height between its ends.
        if (cur.startControlPoint().y() > cur.endControlPoint().y()) {
            const double mid = (cur.startControlPoint().y() + cur.endControlPoint().y()) * 0.5;
            // The common height is the middle of the two handles, raised a little. With handles at
            // 0.6 and 0.4 and ends at 0.2 and 0.8 it is 0.5 + 0.1 × 0.1 × 1 = 0.51.
            double yc = mid + 0.1 * (mid - cur.endControlPoint().y()) * (cur.endPoint().y() + cur.startPoint().y());
            const double eps = std::max(0.01, 0.01 * (dl + dr));
            // The margin keeps the height off both ends. If the segment is too low for both
            // limits, the second one wins.
            if (yc < cur.startPoint().y() + eps)
                yc = cur.startPoint().y() + eps;
            if (yc > cur.endPoint().y() - eps)
                yc = cur.endPoint().y() - eps;
            // The slope at the left joint was stored by the step before, another reason for going
            // from left to right.
            const double s = i > 0 ? double(elements[i - 1].slope()) : m;
            // Height divided by slope gives the horizontal distance, so each moved handle stays on
            // the tangent at its own end.
            cur.setStartControlPoint(QPointF(cur.startPoint().x() + minZero(yc - cur.startPoint().y()) / s, yc));
            cur.setEndControlPoint(QPointF(cur.endPoint().x() - minZero(cur.endPoint().y() - yc) / m, yc));
        }
        cur.setSlope(float(m));
    }
    // Points with equal x or a zero slope lead to divisions by zero above. A handle that is not
    // finite falls back to its end point, so no such value gets into the flattened curve.
    for (KGCurveElement& element : elements) {
        if (!isFinite(element.startControlPoint()))
            element.setStartControlPoint(element.startPoint());
        if (!isFinite(element.endControlPoint()))
            element.setEndControlPoint(element.endPoint());
    }
}

void flattenCubic(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double tolerance,
                  std::vector<QPointF>& out)
{
    // The lower limit keeps a zero or negative tolerance from splitting the curve to full depth
    // for nothing.
    subdivide(p0, c1, c2, p3, std::max(tolerance, 1e-9), 0, out);
}

// Flattening happens at the size of the bounds, so the tolerance is in view units; the points are
// scaled back to the unit square afterwards.
std::vector<QPointF> flattenedCurve(const KGCurveElements& elements, const QSizeF& bounds, double tolerance)
{
    std::vector<QPointF> points;
    if (elements.empty() || bounds.width() <= 0 || bounds.height() <= 0)
        return points;
    points.push_back(scaled(elements.front().startPoint(), bounds));
    // The start is a reference into the vector that is growing. This works because subdivide last
    // reads it before the first push_back, which may move the storage.
    for (const KGCurveElement& element : elements)
        flattenCubic(points.back(), scaled(element.startControlPoint(), bounds), scaled(element.endControlPoint(), bounds),
                     scaled(element.endPoint(), bounds), tolerance, points);
    for (QPointF& point : points)
        point = QPointF(point.x() / bounds.width(), point.y() / bounds.height());
    return points;
}

// Needs points ordered by x, since j moves forward just once while t grows from 0 to 1. Positions
// before the first point or after the last take that point's height, and with no points the table
// is the identity.
QByteArray lutDataOfLength(const std::vector<QPointF>& points, qint64 length)
{
    if (length < 2)
        return {};
    QByteArray data(qsizetype(length) * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<quint16*>(data.data());
    const size_t count = points.size();
    size_t j = 0;
    for (qint64 i = 0; i < length; ++i) {
        const double t = double(i) / double(length - 1);
        // Using >= moves past several points at the same x, so the last of them counts.
        while (j < count && t >= points[j].x())
            ++j;
        double value;
        if (count == 0)
            value = t;
        else if (j == count)
            value = points.back().y();
        else if (j == 0)
            value = points.front().y();
        else {
            // Linear between the two surrounding points: with (0, 0) and (1, 1) and a length of 3,
            // the middle sample is 0.5 × 4095 = 2047.5, rounded to 2048.
            const QPointF& a = points[j - 1];
            const QPointF& b = points[j];
            const double width = b.x() - a.x();
            const double f = width > 0 ? (t - a.x()) / width : 1.0;
            value = (1 - f) * a.y() + f * b.y();
        }
        // Heights above 1 are kept beyond 4095 and stop at what 16 bits can hold.
        samples[i] = quint16(std::clamp(std::lround(value * 4095.0), 0L, 65535L));
    }
    return data;
}

// Writes the start of each segment and then the last end, so two segments give six numbers. Shared
// joints appear once and handles are not written.
QVariantList editElements(const KGCurveElements& elements)
{
    QVariantList list;
    for (const KGCurveElement& element : elements)
        list << float(element.startPoint().x()) << float(element.startPoint().y());
    if (!elements.empty())
        list << float(elements.back().endPoint().x()) << float(elements.back().endPoint().y());
    return list;
}

KGCurveElements elementsFromEditElements(const QVariantList& list)
{
    // Six numbers are three points and give two segments. A list with fewer than two points gives
    // none, and an odd last number is ignored.
    const qsizetype n = list.size() >= 2 ? (list.size() - 2) / 2 : 0;
    KGCurveElements elements;
    for (qsizetype k = 0; k < n; ++k)
        elements.emplace_back(QPointF(list[2 * k].toDouble(), list[2 * k + 1].toDouble()),
                              QPointF(list[2 * k + 2].toDouble(), list[2 * k + 3].toDouble()));
    return elements;
}

// Answers -1 for the first point, k for the joint after segment k and n - 1 for the last point,
// the same numbers dragPoint takes. The two outer points answer just when boundary edits are
// allowed.
std::optional<int> hitTest(const KGCurveElements& elements, const QPointF& location, const QSizeF& bounds,
                           bool allowBoundaryEdit)
{
    const double w = bounds.width() - 2 * kInset, h = bounds.height() - 2 * kInset;
    if (elements.empty() || w <= 0 || h <= 0)
        return std::nullopt;
    const double x = (location.x() - kInset) / w, y = (location.y() - kInset) / h;
    const double r = kHitSize / w;
    auto hits = [&](const QPointF& point) { return std::fabs(x - point.x()) < r && std::fabs(y - point.y()) < r; };
    const int n = int(elements.size());
    if (allowBoundaryEdit && hits(elements.front().startPoint()))
        return -1;
    // When joints are close enough to overlap, the leftmost one is taken.
    for (int k = 0; k + 1 < n; ++k)
        if (hits(elements[size_t(k)].endPoint()))
            return k;
    if (allowBoundaryEdit && hits(elements.back().endPoint()))
        return n - 1;
    return std::nullopt;
}

void dragPoint(KGCurveElements& elements, int index, const QPointF& location, const QSizeF& bounds)
{
    const double w = bounds.width() - 2 * kInset, h = bounds.height() - 2 * kInset;
    const int n = int(elements.size());
    if (n == 0 || w <= 0 || h <= 0 || index < -1 || index >= n)
        return;
    double x = std::clamp((location.x() - kInset) / w, 0.0, 1.0);
    double y = std::clamp((location.y() - kInset) / h, 0.0, 1.0);
    // The first point slides along x = 0 and has to stay below the first joint, so that the curve
    // keeps rising; the last point mirrors this at x = 1.
    if (index == -1) {
        const double limit = elements.front().endPoint().y() - kInnerMargin;
        if (y > limit)
            y = limit;
        elements.front().setStartPoint(QPointF(0, y));
        return;
    }
    if (index == n - 1) {
        const double limit = elements.back().startPoint().y() + kInnerMargin;
        if (y < limit)
            y = limit;
        elements.back().setEndPoint(QPointF(1, y));
        return;
    }
    KGCurveElement& left = elements[size_t(index)];
    KGCurveElement& right = elements[size_t(index) + 1];
    // The margin is chosen by neighbour: next to an outer point of the curve the boundary margin
    // applies, between joints the inner one.
    const double leftMargin = index == 0 ? kBoundaryMargin : kInnerMargin;
    const double rightMargin = index == n - 2 ? kBoundaryMargin : kInnerMargin;
    if (x < left.startPoint().x() + leftMargin)
        x = left.startPoint().x() + leftMargin;
    if (x > right.endPoint().x() - rightMargin)
        x = right.endPoint().x() - rightMargin;
    // The height is limited like x, which keeps the points rising. Between neighbours closer than
    // the two margins together, the upper limit wins because it comes last.
    if (y < left.startPoint().y() + leftMargin)
        y = left.startPoint().y() + leftMargin;
    if (y > right.endPoint().y() - rightMargin)
        y = right.endPoint().y() - rightMargin;
    // The joint is stored in both segments and must be the same in both, or the curve would have a
    // gap.
    left.setEndPoint(QPointF(x, y));
    right.setStartPoint(QPointF(x, y));
}

std::vector<int> displaySampleIndexes(qsizetype count, int points, bool capToCount)
{
    std::vector<int> indexes;
    const qsizetype n = capToCount ? std::min<qsizetype>(points, count) : points;
    if (count < 1 || n < 2)
        return indexes;
    // For 1024 samples and 80 points the step is 12.8, so the indexes begin 0, 13, 26. Without the
    // cap a short table repeats indexes, and the limit of count - 1 keeps them inside it.
    const float factor = float(count) / float(n);
    for (qsizetype i = 0; i + 1 < n; ++i)
        indexes.push_back(int(std::min<qsizetype>(std::lround(double(i) * double(factor)), count - 1)));
    // The last sample is added by itself, as the steps stop short of it: index 78 gives 998, not
    // 1023.
    indexes.push_back(int(count - 1));
    return indexes;
}

} // namespace KGCurveMath
