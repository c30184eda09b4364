/*
 * Checks the marble look given to tables, outlines and scroll views. Most tests fix a system
 * version, marbelize a view and then read the replaced header, corner or scroll bars back through
 * dynamic casts. Header cells work out their layout from a frame and the header, whose sort state
 * comes from the array controller behind the model. Scroller parts are compared with sizes
 * measured from the artwork. The version override is shared by the whole process, so it has to be
 * set before the code that depends on it runs.
 */
#include "ui/kit/KIMarbleTableSkin.h"

#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// The system version for one test, put back when it ends.
class SystemVersion
{
public:
    // The destructor clears the override instead of restoring an earlier value, so these objects
    // must not be nested: the inner one would end the outer one's version too.
    explicit SystemVersion(qint32 version) { KIMarbelizer::setSystemVersionForTesting(version); }
    ~SystemVersion() { KIMarbelizer::setSystemVersionForTesting(std::nullopt); }
};

// Members are destroyed in reverse order: the table goes before the model it shows, and the model
// before the controller it was built on. Keep the declaration order.
struct ArrayTable
{
    ArrayTable()
    {
        controller.setContent({QVariantMap{{"name", "A001"}, {"reel", "R1"}, {"size", 3}},
                               QVariantMap{{"name", "A002"}, {"reel", "R2"}, {"size", 1}}});
        // Each column pairs a header title with a content key. Sort descriptors name the key, so
        // "reel" finds the column titled "Reel".
        model =
            std::make_unique<KPArrayModel>(controller, KPModelColumns{{"Name", "name"}, {"Reel", "reel"}, {"Size", "size"}});
        table.setModel(model.get());
        table.resize(400, 200);
        for (int column = 0; column < 3; ++column)
            table.horizontalHeader()->resizeSection(column, 100);
    }
    KPArrayController controller;
    std::unique_ptr<KPArrayModel> model;
    QTableView table;
};

} // namespace

TEST(KIMarbelizer, ColumnsKeepTitlesAndAlignmentsAndMarbelizingAgainReplacesTheCells)
{
    SystemVersion version(3000);
    QStandardItemModel model(2, 3);
    // The middle label is left empty on purpose: its cell has to come out titled "Title".
    model.setHorizontalHeaderLabels({QStringLiteral("Clip"), QString(), QStringLiteral("Duration")});
    model.setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    QTableView table;
    table.setModel(&model);
    KIMarbelizer::marbelizeTableView(&table);

    auto* header = dynamic_cast<KIMarbleHeaderView*>(table.horizontalHeader());
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->cellCount(), 3);
    EXPECT_EQ(header->cell(0)->title(), QStringLiteral("Clip"));
    EXPECT_EQ(header->cell(1)->title(), QStringLiteral("Title"));
    EXPECT_EQ(header->cell(2)->title(), QStringLiteral("Duration"));
    EXPECT_EQ(header->cell(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(header->cell(2)->textColor(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.9f));

    // Kept for comparing addresses only. The next call replaces the cells, so this pointer must
    // not be read through afterwards.
    const KIMarbleTableHeaderCell* first = header->cell(0);
    KIMarbelizer::marbelizeTableView(&table);
    auto* again = dynamic_cast<KIMarbleHeaderView*>(table.horizontalHeader());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->cell(0), first);
    // The second pass must carry over what the first one set up, including the substitute title
    // and the right alignment.
    EXPECT_EQ(again->cell(1)->title(), QStringLiteral("Title"));
    EXPECT_EQ(again->cell(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // An outline gets the same cells.
    QTreeView outline;
    outline.setModel(&model);
    KIMarbelizer::marbelizeTableView(&outline);
    auto* outlineHeader = dynamic_cast<KIMarbleHeaderView*>(outline.header());
    ASSERT_NE(outlineHeader, nullptr);
    EXPECT_EQ(outlineHeader->cell(0)->title(), QStringLiteral("Clip"));
}

TEST(KIMarbleTableHeaderCell, TheFirstSortDescriptorsColumnDrawsSortedWithItsDirection)
{
    SystemVersion version(3000);
    ArrayTable fixture;
    KIMarbelizer::marbelizeTableView(&fixture.table);
    auto* header = dynamic_cast<KIMarbleHeaderView*>(fixture.table.horizontalHeader());
    ASSERT_NE(header, nullptr);
    // These match the 100-point sections set up by the fixture, so column 1 covers x from 100 to
    // 200.
    const QRectF frames[] = {QRectF(0, 0, 100, 22), QRectF(100, 0, 100, 22), QRectF(200, 0, 100, 22)};

    // No sort descriptors: every column unsorted.
    for (int column = 0; column < 3; ++column) {
        const KIMarbleHeaderLayout layout = header->cell(column)->layout(frames[column], header);
        EXPECT_FALSE(layout.sorted);
        EXPECT_EQ(layout.backgroundName, QStringLiteral("headerCellBackground"));
    }

    // The cells are not rebuilt after this. Their next layout has to pick up the new sort order by
    // itself.
    fixture.controller.setSortDescriptors(
        {KPSortDescriptor(QStringLiteral("reel"), false), KPSortDescriptor(QStringLiteral("name"), true)});
    for (int column = 0; column < 3; ++column) {
        const KIMarbleHeaderLayout layout = header->cell(column)->layout(frames[column], header);
        const bool sorted = column == 1; // only the first descriptor counts
        EXPECT_EQ(layout.sorted, sorted) << column;
        EXPECT_EQ(layout.backgroundName,
                  sorted ? QStringLiteral("headerCellBackground_sorted") : QStringLiteral("headerCellBackground"));
        // The larger padding narrows a sorted title: in column 1 it starts at 104 and is 80 wide,
        // where an unsorted one gets 92.
        EXPECT_EQ(layout.padding, sorted ? 20 : 8);
        EXPECT_EQ(layout.indicatorPriority, sorted ? 0 : 1);
        EXPECT_EQ(layout.titleRect.x(), frames[column].x() + 4);
        EXPECT_EQ(layout.titleRect.width(), 100 - layout.padding);
        EXPECT_DOUBLE_EQ(layout.titleRect.y(), (22 - layout.titleRect.height()) / 2);
        if (sorted)
            EXPECT_FALSE(layout.ascending);
    }
    // The same column with the direction reversed, to show that the flag follows the descriptor
    // and is not fixed for sorted columns.
    fixture.controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("reel"), true)});
    EXPECT_TRUE(header->cell(1)->layout(frames[1], header).ascending);

    // Painted by the header: the sorted column's background is the bluish one.
    header->resize(400, 22);
    QImage painted(400, 22, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    header->render(&painted);
    // The sections end at x = 300 in a header 400 wide, so 50 falls in the first column, 150 in
    // the sorted one and 350 in the empty rest.
    const QColor unsorted = QColor::fromRgb(painted.pixel(50, 3));
    const QColor sorted = QColor::fromRgb(painted.pixel(150, 3));
    EXPECT_GT(sorted.blue() - sorted.red(), 20);
    EXPECT_LT(std::abs(unsorted.blue() - unsorted.red()), 4);
    EXPECT_EQ(QColor::fromRgb(painted.pixel(350, 3)), unsorted); // right of the last column

    // The pressed cell draws the select background, sorted or not.
    header->cell(1)->setPressed(true);
    // Column 1 is still the sorted one here, so this shows that the pressed state wins over the
    // sorted background.
    EXPECT_EQ(header->cell(1)->layout(frames[1], header).backgroundName, QStringLiteral("headerCellBackground_select"));
}

TEST(KIMarbleTableHeaderCell, SeparatorBackgroundAndShortenedTitle)
{
    KIMarbleTableHeaderCell cell(QStringLiteral("Camera reel name"));
    struct Case
    {
        QRectF frame;
        double separatorX;
    };
    // The separator is the frame's last whole point, rounded down: 37.5 + 100 - 1 = 136.5 gives
    // 136, and 10.25 + 100.5 - 1 = 109.75 gives 109.
    for (const Case& c :
         {Case{QRectF(0, 0, 100, 22), 99}, Case{QRectF(37.5, 0, 100, 22), 136}, Case{QRectF(10.25, 3, 100.5, 19), 109}}) {
        // A cell can be laid out without a header.
        const KIMarbleHeaderLayout layout = cell.layout(c.frame, nullptr);
        EXPECT_EQ(layout.separator, QRectF(c.separatorX, c.frame.y(), 1, c.frame.height()));
        // The background starts at y = 0 even when the frame starts at 3, unlike the separator,
        // which keeps the frame's y.
        EXPECT_EQ(layout.background, QRectF(c.frame.x(), 0, c.frame.width(), c.frame.height()));
    }
    // Shortened two characters at a time; never below one character.
    const QString shortened = cell.shortenedTitle(30);
    EXPECT_LT(shortened.size(), cell.title().size());
    EXPECT_EQ((cell.title().size() - shortened.size()) % 2, 0);
    EXPECT_TRUE(cell.title().startsWith(shortened));
    // Two characters at a time while more than one is left: an odd length keeps one.
    EXPECT_TRUE(cell.shortenedTitle(-5).isEmpty());
    // No text fits a negative width, so the shortening runs to its end: "Clips" goes from 5 to 3
    // to 1 and stops, while the 16-character title goes from 2 to 0.
    EXPECT_EQ(KIMarbleTableHeaderCell(QStringLiteral("Clips")).shortenedTitle(-5), QStringLiteral("C"));
    EXPECT_EQ(cell.shortenedTitle(1000), cell.title());

    // The artwork is the kit's: all four header images are found.
    QImage image(100, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(&painter, QRectF(0, 0, 100, 22), nullptr);
    painter.end();
    // The image started out transparent, so full opacity here proves that the background artwork
    // was painted.
    EXPECT_EQ(qAlpha(image.pixel(50, 2)), 255);
    EXPECT_NE(image.pixel(99, 11), image.pixel(60, 11)); // the separator column
}

TEST(KIMarbelizer, CornerViewAndMarbleScrollersOnlyBelowVersion107)
{
    {
        // Each version has its own block, so this override is cleared before the next one is set.
        SystemVersion version(107);
        ArrayTable fixture;
        // Remembered beforehand: an unchanged pointer is the proof that nothing was replaced at
        // version 107. The scroll bar below is checked the same way.
        QWidget* corner = fixture.table.cornerWidget();
        KIMarbelizer::marbelizeTableView(&fixture.table);
        EXPECT_EQ(fixture.table.cornerWidget(), corner);
        KIMarbleScrollView scrollView;
        QScrollBar* vertical = scrollView.verticalScrollBar();
        scrollView.awakeFromNib();
        EXPECT_EQ(scrollView.verticalScrollBar(), vertical);
        EXPECT_EQ(dynamic_cast<KIMarbleScroller*>(scrollView.horizontalScrollBar()), nullptr);
    }
    {
        SystemVersion version(106);
        ArrayTable fixture;
        KIMarbelizer::marbelizeTableView(&fixture.table);
        auto* corner = dynamic_cast<KICornerView*>(fixture.table.cornerWidget());
        ASSERT_NE(corner, nullptr);
        EXPECT_TRUE(corner->isHidden());
        EXPECT_EQ(corner->geometry(), QRect(-50, -50, 100, 100));
        EXPECT_FALSE(corner->backgroundImage().isNull());

        KIMarbleScrollView scrollView;
        auto* content = new QWidget;
        // Content of 800 in a view of 200 gives the bar a range, so that 30 is a real position for
        // the replacement to lose.
        content->resize(800, 800);
        scrollView.setWidget(content);
        scrollView.resize(200, 200);
        scrollView.verticalScrollBar()->setValue(30);
        scrollView.awakeFromNib();
        EXPECT_NE(dynamic_cast<KIMarbleScroller*>(scrollView.verticalScrollBar()), nullptr);
        EXPECT_NE(dynamic_cast<KIMarbleScroller*>(scrollView.horizontalScrollBar()), nullptr);
        // The new scroller starts at the top; the old position is not carried over.
        EXPECT_EQ(scrollView.verticalScrollBar()->value(), 0);
    }
}

TEST(KIMarbleScroller, OrientationFollowsTheFrameAndThePartsFollowTheArtwork)
{
    KIMarbleScroller scroller;
    // The longer side decides the orientation: 200 high against 15 wide is vertical.
    scroller.setFrame(QRect(0, 0, 15, 200));
    EXPECT_EQ(scroller.orientationCode(), 1);
    EXPECT_EQ(scroller.orientation(), Qt::Vertical);
    // The content counts as range plus page, 100 + 100, so a page of 100 fills half of the slot.
    scroller.setRange(0, 100);
    scroller.setPageStep(100);
    const KIMarbleScroller::Parts vertical = scroller.parts();
    // Measured from the images, so the expectations below still hold if the artwork changes size.
    const QSizeF down = KIMarbleScroller::image(QStringLiteral("blkScrollerBackVBDown")).deviceIndependentSize();
    const QSizeF up = KIMarbleScroller::image(QStringLiteral("blkScrollerBackVBUp")).deviceIndependentSize();
    ASSERT_FALSE(down.isEmpty());
    // The parts stack from the bottom: down button, a line one point high, then the up button with
    // one more point of its own. The slot gets what is left above.
    EXPECT_EQ(vertical.incrementButton.y(), 200 - down.height());
    EXPECT_EQ(vertical.separatorLine, QRectF(0, 200 - down.height() - 1, 15, 1));
    EXPECT_EQ(vertical.decrementButton.y(), 200 - down.height() - (up.height() + 1));
    EXPECT_EQ(vertical.slot.bottom(), vertical.decrementButton.y());
    EXPECT_EQ(vertical.knob.height(), vertical.slot.height() / 2); // a page of half the content
    scroller.setValue(100);
    EXPECT_DOUBLE_EQ(scroller.parts().knob.bottom(), vertical.slot.bottom());

    scroller.setFrame(QRect(0, 0, 200, 15));
    EXPECT_EQ(scroller.orientationCode(), 0);
    EXPECT_TRUE(scroller.isHorizontal());
    scroller.resize(15, 300);
    // Qt holds back the resize event of a hidden widget until it is shown, so the plain resize
    // above takes effect here. setFrame worked while still hidden.
    scroller.show();
    EXPECT_FALSE(scroller.isHorizontal());
    scroller.resize(300, 15);
    EXPECT_TRUE(scroller.isHorizontal());
    EXPECT_EQ(scroller.orientation(), Qt::Horizontal);

    for (const char* name : {"blkScrollerBackHL", "blkScrollerBackHM", "blkScrollerBackHRLeft",
                             "blkScrollerBackHRLeftSelected", "blkScrollerBackHRRight", "blkScrollerBackHRRightSelected",
                             "blkScrollerBackVT", "blkScrollerBackVM", "blkScrollerBackVBUp", "blkScrollerBackVBUpSelected",
                             "blkScrollerBackVBDown", "blkScrollerBackVBDownSelected", "blkScrollerKnobHL", "blkScrollerKnobHM",
                             "blkScrollerKnobHR", "blkScrollerKnobVT", "blkScrollerKnobVM", "blkScrollerKnobVB"})
        EXPECT_FALSE(KIMarbleScroller::image(QString::fromLatin1(name)).isNull()) << name;
}
