/*
 * Exercises a strip of segments: layout, reload, hit testing, hover and selection. A fixture joins
 * a data source, a delegate and the view, then loads and lays out once, so tests start from known
 * frames, by default at a width of 410. Tests change the source's lengths or the delegate's flags,
 * send clicks or calls to the view, and read both its state and what the delegate recorded. They
 * call reloadData after changing the source and layoutIfNeeded before reading new frames.
 */
#include "shared/shell/YRTimelineNavigatorLayer.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineSegmentLayer.h"
#include "shared/shell/YRTimelineSegmentTextLayer.h"
#include "model/tests/KXModelTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Serves the view from a plain list. One counter takes the queries of all three kinds, so a test
// can prove that a resize asked nothing. Changing the prefix shows whether a reload fetched the
// titles anew.
struct SegmentSource : YRTimelineNavigatorViewDataSource
{
    qint64 numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView&) override
    {
        ++calls;
        return lengths.size();
    }
    float timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        ++calls;
        return lengths.at(qsizetype(index));
    }
    QString timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        ++calls;
        return QStringLiteral("%1 %2").arg(prefix).arg(index);
    }
    QList<float> lengths;
    QString prefix = QStringLiteral("Clip");
    int calls = 0;
};

// Records proposals and notifications; answers with the proposal, or with a fixed answer.
struct SelectionDelegate : YRTimelineNavigatorViewDelegate
{
    std::optional<KPIndexSet> timelineNavigatorSelectionForProposedSelection(YRTimelineNavigatorView&,
                                                                             const KPIndexSet& proposed) override
    {
        // Recorded before the flags are read, so a proposal that gets no answer still shows up
        // here.
        proposals.append(proposed);
        if (!answers)
            return std::nullopt;
        return keepSelection ? std::optional<KPIndexSet>(kept) : proposed;
    }
    void timelineNavigatorSelectionDidChange(YRTimelineNavigatorView&) override { ++changes; }
    void timelineNavigatorMouseMoved(YRTimelineNavigatorView&, const QPointF&) override { ++moves; }
    void timelineNavigatorMouseExited(YRTimelineNavigatorView&) override { ++exits; }
    bool answers = true;
    bool keepSelection = false;
    KPIndexSet kept;
    QList<KPIndexSet> proposals;
    int changes = 0;
    int moves = 0;
    int exits = 0;
};

struct NavigatorFixture
{
    explicit NavigatorFixture(const QList<float>& lengths, int width = 410)
    {
        source.lengths = lengths;
        view.resize(width, 30);
        view.setDataSource(&source);
        view.setDelegate(&delegate);
        view.reloadData();
        view.layoutIfNeeded();
    }
    QRectF span(int i) const { return view.segments().at(i)->frame(); }
    void click(int x, Qt::KeyboardModifiers modifiers = {}, int y = 15)
    {
        QTest::mouseClick(&view, Qt::LeftButton, modifiers, QPoint(x, y));
    }
    // The x inside segment i of six equal segments in 410 points.
    static int xOfSegment(int i) { return 5 + 20 + i * 67; }
    // The view is given plain pointers to the two members before it. Declared last, it is
    // destroyed first, while both still exist.
    SegmentSource source;
    SelectionDelegate delegate;
    YRTimelineNavigatorView view;
};

} // namespace

TEST(YRTimelineNavigatorView, SegmentsShareTheWidthAndKeepProportionsOnResize)
{
    // The strip is 410 less 5 at either side, 400; one gap of 1 leaves 399 to share. 100 of 400
    // gives 399 * 0.25 = 99.75, so the second segment starts at 5 + 99.75 + 1 = 105.75 and ends at
    // 405.
    NavigatorFixture navigator({100, 300});
    ASSERT_EQ(navigator.view.segments().size(), 2);
    // y down: 1 point below the top to 3 points above the bottom.
    EXPECT_EQ(navigator.span(0), QRectF(5, 1, 99.75, 26));
    EXPECT_EQ(navigator.span(1), QRectF(105.75, 1, 299.25, 26));
    // Running shares of the total, 100/400 and 400/400: each is a segment's right end as a
    // fraction, with no gaps or margins in it.
    EXPECT_EQ(navigator.view.xCoordinatesForSegments(), (QList<float>{0.25f, 1.0f}));
    EXPECT_EQ(navigator.view.countOfSegments(), 2);
    EXPECT_EQ(navigator.view.segments().at(1)->name(), QStringLiteral("segment_1"));
    const auto title = navigator.view.segments().at(0)->titleLayer();
    EXPECT_EQ(title->title(), QStringLiteral("Clip 0"));
    // In the segment's own coordinates: 4 from its left edge and 2 short of its right, 99.75 - 6 =
    // 93.75.
    EXPECT_EQ(title->frame(), QRectF(4, 3, 93.75, 26));
    EXPECT_EQ(title->font().family(), QStringLiteral("DejaVu Sans"));

    const int calls = navigator.source.calls;
    navigator.view.resize(810, 30);
    navigator.view.layoutIfNeeded();
    EXPECT_NEAR(navigator.span(0).width(), 799 * 0.25, 1e-3);
    EXPECT_NEAR(navigator.span(1).left(), 5 + 799 * 0.25 + 1, 1e-3);
    EXPECT_NEAR(navigator.span(1).right(), 805, 1e-3);
    EXPECT_EQ(navigator.source.calls, calls);

    NavigatorFixture empty({0, 0, 0});
    EXPECT_DOUBLE_EQ(empty.span(0).width(), empty.span(2).width());
    // A zero length still gets some width: 399 / 99, about 4.03, one part in 99 rather than one in
    // 100.
    NavigatorFixture one({0, 99});
    EXPECT_NEAR(one.span(0).width(), 399.0 / 99.0, 1e-3);
}

TEST(YRTimelineNavigatorView, AReloadKeepsTheLayersOfItsPlacesAndTakesTheNewValues)
{
    NavigatorFixture navigator({100, 300, 100});
    // Holds the old layers, to compare identity after the reload and to look at the one that was
    // dropped.
    const auto before = navigator.view.segments();
    navigator.source.lengths = {300, 100};
    navigator.source.prefix = QStringLiteral("Take");
    navigator.view.reloadData();
    navigator.view.layoutIfNeeded();
    ASSERT_EQ(navigator.view.segments().size(), 2);
    EXPECT_EQ(navigator.view.segments().at(0), before.at(0));
    EXPECT_EQ(navigator.view.segments().at(1)->titleLayer()->title(), QStringLiteral("Take 1"));
    EXPECT_EQ(navigator.span(0), QRectF(5, 1, 299.25, 26));
    EXPECT_EQ(navigator.span(1), QRectF(305.25, 1, 99.75, 26));
    EXPECT_EQ(before.at(2)->superlayer(), nullptr);

    // Longer again: the kept places and new segments after them, laid out as a fresh load.
    navigator.source.lengths = {100, 100, 100, 100};
    navigator.view.reloadData();
    navigator.view.layoutIfNeeded();
    ASSERT_EQ(navigator.view.segments().size(), 4);
    EXPECT_EQ(navigator.view.segments().at(1), before.at(1));
    EXPECT_EQ(navigator.view.segments().at(3)->name(), QStringLiteral("segment_3"));
    EXPECT_EQ(navigator.view.segments().at(3)->titleLayer()->title(), QStringLiteral("Take 3"));
    NavigatorFixture fresh({100, 100, 100, 100});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(navigator.span(i), fresh.span(i));
        EXPECT_EQ(navigator.view.segments().at(i)->superlayer(), navigator.view.rootLayer().get());
    }
}

TEST(YRTimelineNavigatorView, ClicksFindSegmentsByTheirSpans)
{
    // The spans are 5 to 104.75 and 105.75 to 405, from y 1 to 27. So y 29 is below both, x 105
    // falls in the gap and goes to the segment on its left, and x 407 goes to the last one.
    NavigatorFixture navigator({100, 300});
    struct Case
    {
        int x, y;
        qsizetype selected;
    };
    // Inside, in the margin below, in the gap, on a title and in the right margin.
    for (const Case& c :
         {Case{103, 15, 0}, Case{103, 29, 0}, Case{105, 15, 0}, Case{10, 10, 0}, Case{200, 15, 1}, Case{407, 15, 1}}) {
        navigator.click(c.x, {}, c.y);
        EXPECT_EQ(navigator.view.selectedSegments(), KPIndexSet(c.selected)) << c.x << "," << c.y;
    }
    EXPECT_EQ(navigator.view.indexOfHoveredLayer(), 1u); // the last pointer position seen
    navigator.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator.view));
    QTest::mouseMove(&navigator.view, QPoint(50, 15));
    EXPECT_EQ(navigator.view.currentHoveredIndex(), 0u);
    QList<quint64> hovered;
    navigator.view.setHoveredIndexObserver([&hovered](quint64 index) { hovered.append(index); });
    QTest::mouseMove(&navigator.view, QPoint(60, 15)); // the same segment: no change
    QTest::mouseMove(&navigator.view, QPoint(300, 15));
    EXPECT_EQ(hovered, QList<quint64>{1});
    const int moves = navigator.delegate.moves;
    EXPECT_GE(moves, 3);
    // The side margins of 4 points lie outside the tracking area: an exit, no move.
    QTest::mouseMove(&navigator.view, QPoint(408, 15));
    EXPECT_EQ(navigator.delegate.moves, moves);
    EXPECT_EQ(navigator.delegate.exits, 1);
    // The exit keeps the last hovered index, so this value alone does not tell that the pointer is
    // inside.
    EXPECT_EQ(navigator.view.currentHoveredIndex(), 1u);
}

TEST(YRTimelineNavigatorView, ModifierClicksProposeRangesAndToggles)
{
    // Five gaps leave 395 points, about 65.83 for each segment, so segments repeat every 66.83
    // points. The step of 67 in xOfSegment drifts by less than 1 point over the row: segment 5
    // spans about 339.2 to 405 and is clicked at 360.
    NavigatorFixture navigator({1, 1, 1, 1, 1, 1});
    // A Shift-click before any click ranges from 0.
    navigator.click(NavigatorFixture::xOfSegment(2), Qt::ShiftModifier);
    EXPECT_EQ(navigator.delegate.proposals.last(), (KPIndexSet{0, 1, 2}));

    // A plain click makes 2 the anchor. Both Shift-clicks range from it, to 5 and then back to 0,
    // and the second range replaces the first instead of joining it. The hit index stays at 2
    // throughout.
    navigator.click(NavigatorFixture::xOfSegment(2));
    QTest::keyPress(&navigator.view, Qt::Key_Shift);
    navigator.click(NavigatorFixture::xOfSegment(5), Qt::ShiftModifier);
    EXPECT_EQ(navigator.delegate.proposals.last(), (KPIndexSet{2, 3, 4, 5}));
    navigator.click(NavigatorFixture::xOfSegment(0), Qt::ShiftModifier);
    EXPECT_EQ(navigator.delegate.proposals.last(), (KPIndexSet{0, 1, 2}));
    EXPECT_EQ(navigator.view.currentHitIndex(), 2u);

    // Control toggles one index against the present selection: 1 is in {0, 1, 2} and leaves, 4 is
    // not in {0, 2} and joins. Unlike a Shift-click, this moves the hit index.
    navigator.click(NavigatorFixture::xOfSegment(1), Qt::ControlModifier);
    EXPECT_EQ(navigator.delegate.proposals.last(), (KPIndexSet{0, 2}));
    navigator.click(NavigatorFixture::xOfSegment(4), Qt::ControlModifier);
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{0, 2, 4}));
    EXPECT_EQ(navigator.view.currentHitIndex(), 4u);
    for (const auto& segment : navigator.view.segments())
        EXPECT_EQ(segment->isSelected(), navigator.view.selectedSegments().containsIndex(segment->index()));

    // Without the proposal answer a click selects nothing.
    navigator.delegate.answers = false;
    const int changes = navigator.delegate.changes;
    navigator.click(NavigatorFixture::xOfSegment(5));
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{0, 2, 4}));
    EXPECT_EQ(navigator.view.currentHitIndex(), 5u);
    EXPECT_EQ(navigator.delegate.changes, changes);
}

TEST(YRTimelineNavigatorView, SelectAllDeselectAllAndSetSelection)
{
    NavigatorFixture navigator({1, 2, 3});
    navigator.view.deselectAll(); // nothing selected: nothing sent
    EXPECT_EQ(navigator.delegate.changes, 0);
    navigator.view.selectAll();
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{0, 1, 2}));
    EXPECT_EQ(navigator.delegate.changes, 1);
    navigator.view.selectAll(); // all selected: nothing sent
    EXPECT_EQ(navigator.delegate.changes, 1);

    // The delegate now holds on to the selection: it is offered the empty set and answers {0, 1,
    // 2}. The change is still sent, so the count does not prove that the selection differs.
    navigator.delegate.keepSelection = true;
    navigator.delegate.kept = navigator.view.selectedSegments();
    navigator.view.deselectAll();
    EXPECT_EQ(navigator.delegate.proposals.last(), KPIndexSet());
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{0, 1, 2}));
    EXPECT_EQ(navigator.delegate.changes, 2);

    // Neither call takes effect: the empty set is ignored, and {1, 3} is refused whole, not cut
    // down to {1}, because the last index is 2.
    navigator.view.setSelectedSegments(KPIndexSet());
    navigator.view.setSelectedSegments(KPIndexSet{1, 3});
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{0, 1, 2}));
    navigator.view.setSelectedSegments(KPIndexSet{1});
    EXPECT_EQ(navigator.view.selectedSegments(), KPIndexSet(1));
    EXPECT_TRUE(navigator.view.segments().at(1)->isSelected());
    EXPECT_FALSE(navigator.view.segments().at(0)->isSelected());
    EXPECT_EQ(navigator.delegate.changes, 2); // the delegate is not involved

    // The flag adds to the selection, so {1} and {2} give {1, 2}. The delegate's fixed answer is
    // still {0, 1, 2}; the result shows that it is not used here, though the delegate is told of
    // the change.
    navigator.view.selectSegments(KPIndexSet{2}, true);
    EXPECT_EQ(navigator.view.selectedSegments(), (KPIndexSet{1, 2}));
    EXPECT_EQ(navigator.delegate.changes, 3);

    // The selection survives a rebuild as positions.
    navigator.source.lengths = {5, 5, 5, 5};
    navigator.view.reloadData();
    EXPECT_TRUE(navigator.view.segments().at(2)->isSelected());
    EXPECT_FALSE(navigator.view.segments().at(3)->isSelected());
}

TEST(YRTimelineNavigatorView, MissingDataSourceIsLoggedAndKeepsTheSegments)
{
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    NavigatorFixture navigator({1, 2});
    const auto segments = navigator.view.segments();
    // Without a source the reload logs and changes nothing, and the old segments still answer
    // lookups: the second spans 139 to 405, so x 300 finds index 1.
    navigator.view.setDataSource(nullptr);
    navigator.view.reloadData();
    log->stop();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("TimelineNavigatorView needs a dataSource that conforms to the "
                                                 "YRTimelineNavigatorViewDataSource protocol.")),
              0);
    EXPECT_EQ(navigator.view.segments(), segments);
    EXPECT_EQ(navigator.view.lookupIndexSegmentByCoordinate(QPointF(300, 15)), 1u);
    YRTimelineNavigatorView fresh;
    EXPECT_EQ(fresh.lookupIndexSegmentByCoordinate(QPointF(10, 10)), YRTimelineNavigatorView::kNotFound);
}
