#include "platform/core/KPException.h"
#include "platform/ui/KPLayer.h"
#include "shared/shell/YRTimelineGeometry.h"
#include "shared/shell/YRTimelineIndexPath.h"

#include <gtest/gtest.h>
#include <cmath>

namespace G = YRTimelineGeometry;

namespace {
void expectRect(const QRectF& actual, const QRectF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}
} // namespace

TEST(YRTimelineIndexPath, ClipAndFrameOfTwoIndexesOnly)
{
    const auto path = YRTimelineIndexPath::indexPathForFrame(7, 2);
    EXPECT_EQ(YRTimelineIndexPath::clip(path), 2u);
    EXPECT_EQ(YRTimelineIndexPath::frame(path), 7u);
    const QString message = QStringLiteral("Invalid index path for use with YRTimelineView. Index paths passed to a "
                                           "timeline view must contain exactly two indices specifying the clip and frame.");
    for (const YRTimelineIndexPath::KUIndexPath& wrong : {YRTimelineIndexPath::KUIndexPath{1}, {1, 2, 3}}) {
        for (auto read : {&YRTimelineIndexPath::clip, &YRTimelineIndexPath::frame}) {
            try {
                read(wrong);
                ADD_FAILURE() << "no exception for a path of " << wrong.size();
            } catch (const KPException& e) {
                EXPECT_EQ(e.name(), KPInternalInconsistencyException);
                EXPECT_EQ(e.reason(), message);
            }
        }
    }
}

TEST(YRTimelineIndexPath, ContentScaleReachesTheWholeTree)
{
    auto root = KPLayer::layer();
    auto a = KPLayer::layer();
    auto b = KPLayer::layer();
    auto c = KPLayer::layer();
    root->addSublayer(a);
    root->addSublayer(b);
    b->addSublayer(c);
    yrSetContentScaleOnSubLayersTo(*root, 2.0);
    for (const auto& layer : {root, a, b, c})
        EXPECT_EQ(layer->contentsScale(), 2.0);
    c->setContentsScale(1.0);
    b->setContentsScale(3.0);
    yrSetContentScaleOnSubLayers(*b);
    EXPECT_EQ(c->contentsScale(), 3.0);
    EXPECT_EQ(root->contentsScale(), 2.0);
}

TEST(YRTimelineGeometry, ClipBarIndicatorsMarkersRegionsAndCuePoints)
{
    const double h = 24;
    // 10 frames in 100 points: frame-wide indicator, nine markers.
    expectRect(G::indicatorRect(3, 10, 100, h), QRectF(30, 0, 10, h), "frame 3 of 10");
    const QList<double> markers = G::frameMarkerXs(10, 100);
    ASSERT_EQ(markers.size(), 9);
    EXPECT_DOUBLE_EQ(markers.first(), 10.5);
    EXPECT_DOUBLE_EQ(markers.last(), 90.5);
    // 1000 frames in 200 points: 4-point indicators centred on the frame's edge, kept inside.
    EXPECT_TRUE(G::frameMarkerXs(1000, 200).isEmpty());
    expectRect(G::indicatorRect(500, 1000, 200, h), QRectF(98, 0, 4, h), "frame 500");
    expectRect(G::indicatorRect(0, 1000, 200, h), QRectF(0, 0, 4, h), "frame 0");
    expectRect(G::indicatorRect(999, 1000, 200, h), QRectF(196, 0, 4, h), "frame 999");

    struct CueCase
    {
        qint32 frames;
        double width; // frame widths 20, 5 and 2 at frame 3
        double left;
        double markerWidth;
    };
    for (const CueCase& c : {CueCase{10, 200, 60 + 2, 16}, CueCase{10, 50, 15 - 2, 9}, CueCase{10, 20, 6 - 4.5, 9}}) {
        const G::CuePointShape shape = G::cuePointShape(3, 0, c.frames, c.width, h);
        const QRectF box = shape.marker.boundingRect();
        EXPECT_NEAR(box.left(), c.left, 1e-4) << c.width;
        EXPECT_NEAR(box.width(), c.markerWidth, 1e-4) << c.width;
        EXPECT_NEAR(box.height(), 0.6 * h, 1e-4) << c.width;
        EXPECT_FALSE(shape.durationBar);
    }
    const G::CuePointShape lasting = G::cuePointShape(3, 3, 10, 200, h);
    ASSERT_TRUE(lasting.durationBar);
    expectRect(*lasting.durationBar, QRectF(62 + 16, 0, 60, 0.2 * h), "duration bar");

    // Regions: none for the whole clip or while a point is unset.
    const G::InOutRegions whole = G::inOutRegions(0, 9, 10, 100, h);
    EXPECT_FALSE(whole.in || whole.out);
    for (const auto& [in, out] : {std::pair{-1, 5}, std::pair{2, -1}}) {
        const G::InOutRegions unset = G::inOutRegions(in, out, 10, 100, h);
        EXPECT_FALSE(unset.in || unset.out);
    }
    const G::InOutRegions inside = G::inOutRegions(2, 6, 10, 100, h);
    ASSERT_TRUE(inside.in && inside.out);
    expectRect(*inside.in, QRectF(0, 0, 21, h), "in region");
    expectRect(*inside.out, QRectF(70, 0, 30, h), "out region");

    // Colours: inside the in-out range, outside it, with the out point unset.
    EXPECT_EQ(G::playheadColor(2, 6, 4), QColor::fromRgbF(1.0f, 0.502f, 0.0f, 0.8f));
    EXPECT_EQ(G::playheadColor(2, 6, 7), QColor::fromRgbF(0.9f, 0.6f, 0.35f, 0.6f));
    for (qint32 frame : {0, 4, 9})
        EXPECT_EQ(G::playheadColor(0, -1, frame), QColor::fromRgbF(0.9f, 0.6f, 0.35f, 0.6f));
    EXPECT_EQ(G::seekerColor(true), QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.6f));
    EXPECT_EQ(G::seekerColor(false), QColor::fromRgbF(0.4f, 0.6f, 0.8f, 0.8f));

    // The label keeps inside the bar at either end and is centred between.
    const QSizeF label(60, 24);
    EXPECT_DOUBLE_EQ(G::seekerLabelRect(0, 10, 200, 30, label).x(), 0.0);
    EXPECT_DOUBLE_EQ(G::seekerLabelRect(9, 10, 200, 30, label).x(), 200.0 - 68.0);
    const QRectF middle = G::seekerLabelRect(5, 10, 200, 30, label);
    EXPECT_DOUBLE_EQ(middle.center().x(), 110.0);
    EXPECT_DOUBLE_EQ(middle.y(), (30.0 - 20.0) / 2.0);
}

TEST(YRTimelineGeometry, BarLayout)
{
    // Shares of 100 and 300 frames in 410 points.
    QList<QRectF> bars = G::barLayout({100, 300}, {-1, -1}, 410, 30);
    ASSERT_EQ(bars.size(), 2);
    expectRect(bars[0], QRectF(5, 1, 99.5, 24), "first bar");
    expectRect(bars[1], QRectF(106.5, 1, 298.5, 24), "second bar");
    // A 100-point label widens the first bar to 130; the room comes back in proportion.
    bars = G::barLayout({100, 300}, {100, -1}, 410, 30);
    EXPECT_NEAR(bars[0].width(), 116.72, 0.01);
    EXPECT_NEAR(bars[1].width(), 268.0, 0.01);
    EXPECT_NEAR(bars[1].right(), 391.72, 0.01);
    // Every bar widened: no one gives room back, the widths stay finite.
    bars = G::barLayout({100, 300}, {200, 300}, 410, 30);
    EXPECT_DOUBLE_EQ(bars[0].width(), 230);
    EXPECT_DOUBLE_EQ(bars[1].width(), 330);
    // Every clip of 0 frames: equal shares, not 0 / 0.
    bars = G::barLayout({0, 0, 0}, {-1, -1, -1}, 410, 30);
    for (const QRectF& bar : bars)
        EXPECT_NEAR(bar.width(), (410 - 10 - 4) / 3.0, 1e-3);
    // One empty clip among others is simply 0 wide.
    bars = G::barLayout({0, 100}, {-1, -1}, 410, 30);
    EXPECT_EQ(bars[0].width(), 0);
    EXPECT_NEAR(bars[1].width(), 398, 1e-3);
}

TEST(YRTimelineGeometry, PositionLookups)
{
    using Found = std::optional<std::pair<quint64, quint64>>;
    const QList<qint32> frames{100, 300};
    EXPECT_EQ(G::clipFrameForAbsolutePosition(frames, 0), Found({0, 0}));
    EXPECT_EQ(G::clipFrameForAbsolutePosition(frames, 100), Found({1, 0}));
    EXPECT_EQ(G::clipFrameForAbsolutePosition(frames, 399), Found({1, 299}));
    EXPECT_EQ(G::clipFrameForAbsolutePosition(frames, 400), std::nullopt);
    EXPECT_EQ(G::clipFrameForAbsolutePosition({0, 0}, 0), std::nullopt);
    EXPECT_EQ(G::absolutePositionForRelativePosition(0, 400), 0u);
    EXPECT_EQ(G::absolutePositionForRelativePosition(1, 400), 399u);
    EXPECT_EQ(G::absolutePositionForRelativePosition(0.5, 400), 200u); // 199.5 rounds away from 0
    for (double outside : {std::nan(""), -0.1, 1.1})
        EXPECT_EQ(G::absolutePositionForRelativePosition(outside, 400), std::nullopt);
    // With no frames every position lies beyond the total.
    EXPECT_GE(*G::absolutePositionForRelativePosition(0.5, 0), 1u);
}

TEST(YRTimelineGeometry, NavigatorSegmentsAndLookup)
{
    const G::SegmentLayout layout = G::segmentLayout({100, 300}, 410, 30);
    EXPECT_DOUBLE_EQ(layout.available, 399);
    ASSERT_EQ(layout.spans.size(), 2);
    expectRect(layout.spans[0], QRectF(5, 3, 99.75, 26), "segment 0");
    expectRect(layout.spans[1], QRectF(105.75, 3, 299.25, 26), "segment 1");
    EXPECT_FLOAT_EQ(layout.rightEdges[0], 0.25f);
    EXPECT_FLOAT_EQ(layout.rightEdges[1], 1.0f);

    struct Hit
    {
        double x;
        qsizetype segment;
    };
    // Margins and gaps belong to the segment before them; x = 103 lies in segment 0 at any y.
    for (const Hit& hit : {Hit{0, 0}, Hit{103, 0}, Hit{105.5, 0}, Hit{106, 1}, Hit{404, 1}, Hit{407, 1}})
        EXPECT_EQ(G::segmentAtX(layout.rightEdges, 410, hit.x), hit.segment) << hit.x;
    EXPECT_EQ(G::segmentAtX({}, 410, 100), std::nullopt);

    // All lengths 0 share equally; one 0 among others counts as 1, in the sum too, so the spans end at the view's
    // right margin (410 - 5) whatever the lengths.
    const G::SegmentLayout empty = G::segmentLayout({0, 0}, 410, 30);
    EXPECT_DOUBLE_EQ(empty.spans[0].width(), empty.spans[1].width());
    const G::SegmentLayout one = G::segmentLayout({0, 99}, 410, 30);
    EXPECT_NEAR(one.spans[0].width(), 399.0 / 100.0, 1e-3);
    for (const QList<float>& lengths : {QList<float>{0, 1}, QList<float>{0, 99}, QList<float>{1, 0, 0, 3}}) {
        const G::SegmentLayout l = G::segmentLayout(lengths, 410, 30);
        EXPECT_NEAR(l.spans.last().right(), 405.0, 1e-3) << lengths.size();
        EXPECT_FLOAT_EQ(l.rightEdges.last(), 1.0f);
    }
    const G::SegmentLayout zeroOne = G::segmentLayout({0, 1}, 410, 30);
    expectRect(zeroOne.spans[0], QRectF(5, 3, 199.5, 26), "zero segment");
    expectRect(zeroOne.spans[1], QRectF(205.5, 3, 199.5, 26), "one segment");
}
