// The curve editor's maths: handles, flattening, sampling (against de Casteljau's construction
// evaluated by a separate script), hit testing and the drag's margins.

#include "grading/editors/KGCurveElement.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace KGCurveMath;

// With the inset of 10 on each side, one view point is 1/400 of the curve's range across but 1/300
// up, so the same distance in points differs in curve units by direction.
const QSizeF kBounds(420, 320); // an editing area of 400 × 300 points

// A curve point's place in the view (y up).
QPointF viewPoint(const QPointF& point)
{
    // Curve (0.25, 0.25) lands at (10 + 0.25 × 400, 10 + 0.25 × 300) = (110, 85).
    return QPointF(kInset + point.x() * (kBounds.width() - 2 * kInset), kInset + point.y() * (kBounds.height() - 2 * kInset));
}

KGCurveElements smoothCurve(const QVariantList& points)
{
    // The list holds x and y in turn for the points alone, so the handles have to be computed
    // before the curve is flattened or compared.
    KGCurveElements elements = elementsFromEditElements(points);
    updateControlPoints(elements);
    return elements;
}

std::vector<int> samplesOf(const QByteArray& data)
{
    // Each sample is two bytes in the machine's own byte order, hence the element count of half
    // the byte size.
    const auto* values = reinterpret_cast<const quint16*>(data.constData());
    return std::vector<int>(values, values + data.size() / 2);
}

} // namespace

TEST(KGCurveMath, TheInitialDiagonalSavesAndSamplesAsItself)
{
    // Three segments have four points, at 0, 1/3, 2/3 and 1, which gives the eight numbers
    // expected below.
    KGCurveElements elements = diagonalElements(3);
    updateControlPoints(elements);
    const QVariantList saved = editElements(elements);
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    const QVariantList expected{0.0f, 0.0f, third, third, twoThirds, twoThirds, 1.0f, 1.0f};
    ASSERT_EQ(saved.size(), expected.size());
    for (int i = 0; i < saved.size(); ++i) {
        // The stored type is checked on its own, since toFloat() would also convert a double or an
        // integer without complaint.
        EXPECT_EQ(saved[i].typeId(), QMetaType::Float) << i;
        EXPECT_EQ(saved[i].toFloat(), expected[i].toFloat()) << i;
    }
    // The saved list carries no handles, so the curve read back needs its own update before its
    // control points can match the original's.
    KGCurveElements back = elementsFromEditElements(saved);
    updateControlPoints(back);
    ASSERT_EQ(back.size(), elements.size());
    for (size_t k = 0; k < back.size(); ++k) {
        EXPECT_NEAR(back[k].endPoint().x(), elements[k].endPoint().x(), 1e-7);
        EXPECT_NEAR(back[k].endControlPoint().y(), elements[k].endControlPoint().y(), 1e-7);
    }

    // On a scale of 0 to 4095 with 4096 samples, the identity's sample i is i itself; one step is
    // allowed for rounding.
    const std::vector<int> samples = samplesOf(lutDataOfLength(flattenedCurve(elements, kBounds), 4096));
    ASSERT_EQ(samples.size(), 4096u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 4095);
    for (int i = 0; i < 4096; ++i)
        ASSERT_LE(std::abs(samples[size_t(i)] - i), 1) << i;
}

TEST(KGCurveMath, SavedListsOfOddOrTooFewNumbersAndShortLUTs)
{
    EXPECT_TRUE(elementsFromEditElements({}).empty());
    EXPECT_TRUE(elementsFromEditElements({0.0f, 0.0f, 1.0f}).empty());
    // Seven numbers make three whole pairs; the lone 0.3 at the end is dropped, leaving three
    // points and therefore two segments.
    const KGCurveElements odd = elementsFromEditElements({0.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0f, 0.3f});
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[1].endPoint(), QPointF(1, 1));
    EXPECT_TRUE(lutDataOfLength({}, 1).isEmpty());
    // An empty curve samples as the identity; before the first point its y holds.
    EXPECT_EQ(samplesOf(lutDataOfLength({}, 3)), (std::vector<int>{0, 2048, 4095}));
    // The samples sit at x = 0, 0.5 and 1. The first two are at or before the first point and take
    // its y: 0.25 × 4095 = 1023.75, rounded to 1024.
    EXPECT_EQ(samplesOf(lutDataOfLength({QPointF(0.5, 0.25), QPointF(1, 1)}, 3)), (std::vector<int>{1024, 1024, 4095}));
    // A step of no width takes the later point's value.
    EXPECT_EQ(samplesOf(lutDataOfLength({QPointF(0, 0), QPointF(0.5, 0), QPointF(0.5, 1), QPointF(1, 1)}, 3)),
              (std::vector<int>{0, 4095, 4095}));
}

TEST(KGCurveMath, HandlesStayInsideTheRangeAndRising)
{
    // Steep ends push the handles against the curve's range; every flattened point rises.
    const KGCurveElements elements = smoothCurve({0.0f, 0.0f, 0.05f, 0.6f, 0.3f, 0.62f, 0.9f, 0.97f, 1.0f, 1.0f});
    for (const KGCurveElement& e : elements) {
        EXPECT_GE(e.startControlPoint().y(), 0.0);
        EXPECT_LE(e.endControlPoint().y(), 1.0);
        EXPECT_TRUE(std::isfinite(e.slope()));
    }
    const std::vector<QPointF> points = flattenedCurve(elements, kBounds);
    // Going backwards in x would give the curve two heights at one x, and a lookup table can hold
    // only one. The 1e-9 leaves room for rounding.
    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_GE(points[i].x(), points[i - 1].x() - 1e-9) << i;
    EXPECT_EQ(points.front(), QPointF(0, 0));
    EXPECT_EQ(points.back(), QPointF(1, 1));
}

TEST(KGCurveMath, FlatteningStaysWithinItsToleranceOfTheCubic)
{
    // The control points lie far above and below the end points, so the curve bends both ways and
    // a single chord cannot pass for it.
    const QPointF p0(0, 0), c1(10, 200), c2(290, -100), p3(300, 100);
    for (double tolerance : {0.001, 0.1, 2.0}) {
        // The list is seeded with the start point, and the call extends it up to p3; the distance
        // check needs both ends to form its segments.
        std::vector<QPointF> points{p0};
        flattenCubic(p0, c1, c2, p3, tolerance, points);
        EXPECT_EQ(points.back(), p3);
        // The curve at 2000 parameters lies within the tolerance of the polyline.
        double worst = 0;
        for (int s = 0; s <= 2000; ++s) {
            const double u = s / 2000.0, v = 1 - u;
            // The cubic in Bernstein form. At u = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, which
            // gives the point (150, 50).
            const QPointF b = v * v * v * p0 + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * p3;
            double nearest = 1e9;
            for (size_t i = 1; i < points.size(); ++i) {
                const QPointF a = points[i - 1], d = points[i] - a;
                const double len2 = d.x() * d.x() + d.y() * d.y();
                // The foot of the perpendicular from b, clamped to the segment so that the
                // distance is not taken to the endless line beyond it. A segment of no length uses
                // its start and avoids dividing by zero.
                const double f = len2 > 0 ? std::clamp(QPointF::dotProduct(b - a, d) / len2, 0.0, 1.0) : 0.0;
                const QPointF q = a + f * d;
                nearest = std::min(nearest, std::hypot(b.x() - q.x(), b.y() - q.y()));
            }
            worst = std::max(worst, nearest);
        }
        EXPECT_LE(worst, tolerance) << tolerance;
        // Closeness alone would also pass a flattener that always splits very finely, so the
        // coarse tolerance has to show that it saves points.
        if (tolerance == 2.0) {
            EXPECT_LT(points.size(), 40u);
        }
    }
}

TEST(KGCurveMath, SamplesEqualDeCasteljauEvaluatedByAnotherProgram)
{
    const KGCurveElements elements = smoothCurve({0.0f, 0.05f, 0.2f, 0.45f, 0.6f, 0.7f, 1.0f, 0.95f});
    ASSERT_EQ(elements.size(), 3u);
    // The script's input is the sample count on the first line, then one line per segment with x
    // and y of its start, both handles and its end. Seventeen significant digits carry a double
    // over without loss.
    QString lines = QStringLiteral("4096\n");
    for (const KGCurveElement& e : elements) {
        QStringList numbers;
        for (const QPointF& p : {e.startPoint(), e.startControlPoint(), e.endControlPoint(), e.endPoint()})
            numbers << QString::number(p.x(), 'g', 17) << QString::number(p.y(), 'g', 17);
        lines += numbers.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KORVANE_TEST_SOURCE_DIR "/editors/tests/decasteljau_oracle.py")});
    ASSERT_TRUE(python.waitForStarted()) << "python3 is needed";
    python.write(lines.toUtf8());
    // Closing the channel signals the end of the input; a script that reads to the end would
    // otherwise wait until the timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Trimming removes the final newline, which would otherwise add an empty entry to the 4096
    // lines.
    const QList<QByteArray> oracle = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(oracle.size(), 4096);

    const std::vector<int> samples = samplesOf(lutDataOfLength(flattenedCurve(elements, kBounds), 4096));
    ASSERT_EQ(samples.size(), 4096u);
    int worst = 0;
    for (int i = 0; i < 4096; ++i)
        worst = std::max(worst, std::abs(samples[size_t(i)] - oracle[i].toInt()));
    EXPECT_LE(worst, 1);
}

TEST(KGCurveMath, ClicksPickWithinSixPointsAndOuterPointsOnlyWithBoundaryEditing)
{
    // Four segments: the inner points at 0.25, 0.5 and 0.75 fall on whole view points.
    const KGCurveElements elements = diagonalElements(4);
    // This is view point (110, 85).
    const QPointF inner = viewPoint(QPointF(0.25, 0.25));
    struct Case
    {
        const char* what;
        QPointF location;
        bool boundary;
        // The index of the segment that ends in the picked point: 0 to 2 for the inner points and
        // 3 for the end, while -1 is the start. No value means a miss.
        std::optional<int> picked;
    };
    // Six points across are 6 / 400 = 0.015 in curve units, and 0.015 of the height is 4.5 points.
    // So 4 up still hits and 5 up misses, and exactly 6 across is already outside.
    const Case cases[] = {
        {"on the first inner point", inner, false, 0},
        {"5 points to the right", inner + QPointF(5, 0), false, 0},
        {"6 points to the right", inner + QPointF(6, 0), false, std::nullopt},
        {"4 points up and 5 to the left", inner + QPointF(-5, 4), false, 0},
        // The half-size is in curve units of the width: 5 of 300 points up is outside it.
        {"5 points up", inner + QPointF(0, 5), false, std::nullopt},
        {"6 points down", inner - QPointF(0, 6), false, std::nullopt},
        {"on the last inner point", viewPoint(QPointF(0.75, 0.75)), false, 2},
        {"the start without boundary editing", viewPoint(QPointF(0, 0)), false, std::nullopt},
        {"the start with boundary editing", viewPoint(QPointF(0, 0)), true, -1},
        {"the end without boundary editing", viewPoint(QPointF(1, 1)), false, std::nullopt},
        {"the end with boundary editing", viewPoint(QPointF(1, 1)) + QPointF(-3, 3), true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTest(elements, c.location, kBounds, c.boundary), c.picked) << c.what;
}

TEST(KGCurveMath, DraggedPointsKeepTheirMarginsFromTheNeighbours)
{
    struct Case
    {
        const char* what;
        int index;
        QPointF target; // curve space
        QPointF expected;
    };
    // Segments from 0 to 0.25, 0.5, 0.75 and 1 on the diagonal.
    const Case cases[] = {
        {"inner joint 1 onto its left neighbour", 1, QPointF(0.2, 0.1), QPointF(0.27, 0.27)},
        {"inner joint 1 onto its right neighbour", 1, QPointF(0.9, 0.95), QPointF(0.73, 0.73)},
        {"joint 0 next to the start", 0, QPointF(-0.5, -0.5), QPointF(0.001, 0.001)},
        {"joint 2 next to the end", 2, QPointF(1.5, 1.5), QPointF(0.999, 0.999)},
        {"a free move", 1, QPointF(0.4, 0.6), QPointF(0.4, 0.6)},
        {"the start moves only up and down", -1, QPointF(0.3, 0.5), QPointF(0, 0.23)},
        {"the start low", -1, QPointF(0.3, 0.1), QPointF(0, 0.1)},
        {"the end keeps x = 1", 3, QPointF(0.2, 0.5), QPointF(1, 0.77)},
    };
    for (const Case& c : cases) {
        // Dragging changes the elements in place, so each case begins with a fresh diagonal.
        KGCurveElements elements = diagonalElements(4);
        dragPoint(elements, c.index, viewPoint(c.target), kBounds);
        const QPointF moved = c.index == -1 ? elements.front().startPoint() : elements[size_t(c.index)].endPoint();
        EXPECT_NEAR(moved.x(), c.expected.x(), 1e-9) << c.what;
        EXPECT_NEAR(moved.y(), c.expected.y(), 1e-9) << c.what;
        // An inner joint is stored twice, as the end of one segment and the start of the next.
        // Both copies must move together or the curve tears open; the outer points have no second
        // copy.
        if (c.index >= 0 && c.index < 3) {
            EXPECT_EQ(elements[size_t(c.index) + 1].startPoint(), moved) << c.what;
        }
    }
}

TEST(KGCurveMath, DisplaySamplesAtMostEightyWithTheLastSampleLast)
{
    // The step is 4096 / 80 = 51.2, and each multiple is rounded: 51.2, 102.4 and 153.6 become 51,
    // 102 and 154.
    const std::vector<int> long4096 = displaySampleIndexes(4096);
    ASSERT_EQ(long4096.size(), 80u);
    EXPECT_EQ(std::vector<int>(long4096.begin(), long4096.begin() + 4), (std::vector<int>{0, 51, 102, 154}));
    EXPECT_EQ(long4096[78], 3994); // 78 × 51.2 = 3993.6
    // The plain multiple would be 79 × 51.2 = 4044.8; the last index is set to the final sample
    // instead, so the drawn curve reaches its end.
    EXPECT_EQ(long4096[79], 4095);
    // With fewer samples than 80, each one is shown once and none is repeated.
    const std::vector<int> short40 = displaySampleIndexes(40);
    ASSERT_EQ(short40.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(short40[size_t(i)], i);
    EXPECT_TRUE(displaySampleIndexes(1).empty());
    EXPECT_TRUE(displaySampleIndexes(0).empty());
    // The reference curve always takes 80, even of a shorter curve.
    EXPECT_EQ(displaySampleIndexes(40, 80, false).size(), 80u);
}
