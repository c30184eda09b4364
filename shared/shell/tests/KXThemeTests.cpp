/*
 * Checks the theme's colours against precomputed values and then the code that paints or hands out
 * those colours: the gradient behind selected table rows and the backgrounds of two timeline
 * views. Colours are looked up by key through the colorizer, which the tests use both as the
 * subject and as the source of expected values. The secondary selection colour is overridden
 * during static initialization, because some of the expected values derive from it and would
 * otherwise follow the platform's palette. The drawer is tested on a real table whose selection is
 * painted into an image.
 */
#include "platform/ui/KPSystemColors.h"
#include "shared/shell/KXGradientSelectionDrawer.h"
#include "shared/shell/KXUserInterfaceConfiguratorShared.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The application's secondary selection colour, installed before anything asks the colorizer.
const bool kxThemeTestOverrideInstalled = [] {
    // Runs while the namespace's variables are initialized, before a test body starts. The fixed
    // grey makes the secondary pair predictable: 0.8431 - 0.35 = 0.4931 for the start and 0.8431 -
    // 0.53 = 0.3131 for the end, as in the table below.
    KPSystemColors::setOverride(KPSystemColors::Name::SecondarySelectedControl,
                                [] { return QColor::fromRgbF(0.8431f, 0.8431f, 0.8431f); });
    return true;
}();

struct ExpectedColor
{
    const char* key;
    // Components from 0 to 1, as QColor::fromRgbF takes them.
    double red, green, blue, alpha;
};

// Computed from the theme's formulas with Python's colorsys (HSV to RGB), the secondary selection
// colour being grey 0.8431.
const ExpectedColor kxExpectedTheme[] = {
    {"statistics.label.textField.text", 0.66667, 0.66667, 0.66667, 1.00000},
    {"statistics.heading.textField.text", 0.66667, 0.66667, 0.66667, 1.00000},
    {"statistics.value.textField.text", 1.00000, 1.00000, 1.00000, 1.00000},
    {"statistics.value.textField.background", 0.15000, 0.15000, 0.15000, 1.00000},
    {"darkInformation.title", 0.25000, 0.25000, 0.25000, 1.00000},
    {"darkInformation.label.text", 0.00000, 0.00000, 0.00000, 1.00000},
    {"darkInformation.label.placeholder", 0.20000, 0.20000, 0.20000, 1.00000},
    {"hud.light.value.text", 1.00000, 1.00000, 1.00000, 1.00000},
    {"hud.light.label.text", 0.66667, 0.66667, 0.66667, 1.00000},
    {"failed.bar", 0.40000, 0.00000, 0.00000, 1.00000},
    {"successful.bar", 0.08000, 0.40000, 0.00000, 1.00000},
    {"running.bar", 0.00000, 0.16000, 0.40000, 1.00000},
    {"scheduled.bar", 0.00000, 0.40000, 0.40000, 1.00000},
    {"job.status.background.failed", 1.00000, 0.25490, 0.00000, 1.00000},
    {"job.status.background.running", 0.70000, 0.82000, 1.00000, 1.00000},
    {"job.status.background.succeeded", 0.68400, 0.90000, 0.63000, 1.00000},
    {"information.label", 0.80000, 0.80000, 0.80000, 1.00000},
    {"summary.start", 0.17333, 0.16293, 0.14733, 1.00000},
    {"summary.middle", 0.24333, 0.22873, 0.20683, 1.00000},
    {"summary.end", 0.17333, 0.16293, 0.14733, 1.00000},
    {"summary.shadow.top", 0.00000, 0.00000, 0.00000, 1.00000},
    {"summary.shadow.bottom", 1.00000, 1.00000, 1.00000, 1.00000},
    {"toolbar.start", 0.38000, 0.38000, 0.38000, 1.00000},
    {"toolbar.end", 0.56000, 0.56000, 0.56000, 1.00000},
    {"toolbar.top", 0.77000, 0.77000, 0.77000, 1.00000},
    {"toolbar.bottom", 0.17000, 0.17000, 0.17000, 1.00000},
    {"toolbar.ridge", 0.42000, 0.42000, 0.42000, 1.00000},
    {"tabBar.start", 0.38000, 0.38000, 0.38000, 1.00000},
    {"tabBar.end", 0.24000, 0.24000, 0.24000, 1.00000},
    {"tabBar.top", 0.38000, 0.38000, 0.38000, 1.00000},
    {"tabBar.bottom", 0.11000, 0.11000, 0.11000, 1.00000},
    {"modalTabBar.start", 0.25333, 0.25333, 0.25333, 1.00000},
    {"modalTabBar.end", 0.11333, 0.11333, 0.11333, 1.00000},
    {"modalTabBar.top", 0.25333, 0.25333, 0.25333, 1.00000},
    {"modalTabBar.bottom", 0.00000, 0.00000, 0.00000, 1.00000},
    {"library.background", 0.26333, 0.26333, 0.26333, 1.00000},
    {"center.content.background", 0.18333, 0.18333, 0.18333, 1.00000},
    {"info.content.background.bright", 0.26333, 0.26333, 0.26333, 1.00000},
    {"info.content.background.dark", 0.24333, 0.24333, 0.24333, 1.00000},
    {"modalSheet.background", 0.21333, 0.21333, 0.21333, 0.96000},
    {"divider", 0.13333, 0.13333, 0.13333, 1.00000},
    {"center.top.shadow", 0.30000, 0.30000, 0.30000, 0.70000},
    {"pathControl.text", 0.90000, 0.90000, 0.90000, 1.00000},
    {"table.selection.primary.start", 0.20800, 0.43414, 0.80000, 1.00000},
    {"table.selection.primary.end", 0.13000, 0.27134, 0.50000, 1.00000},
    {"table.selection.secondary.start", 0.49310, 0.49310, 0.49310, 1.00000},
    {"table.selection.secondary.end", 0.31310, 0.31310, 0.31310, 1.00000},
};

// A key without a colour gives an invalid QColor here instead of a failure, so a test comparing
// two looked-up colours should also know that one of them is valid.
QColor themeColor(const QString& key)
{
    return KIColorizer::colorForIdentifier(key).value<QColor>();
}

// The default tolerance is one step of an 8-bit channel, enough for rounding. Alpha counts too, so
// transparent black and opaque black differ.
bool near(const QColor& actual, const QColor& expected, double tolerance = 1.0 / 255)
{
    // QColor can hold its value in other models such as HSV; converting both sides first makes the
    // channels comparable.
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    return std::abs(a.redF() - e.redF()) <= tolerance && std::abs(a.greenF() - e.greenF()) <= tolerance &&
           std::abs(a.blueF() - e.blueF()) <= tolerance && std::abs(a.alphaF() - e.alphaF()) <= tolerance;
}

TEST(KXXandorackColorProvider, EveryKeyHasTheValueOfItsFormula)
{
    ASSERT_TRUE(kxThemeTestOverrideInstalled);
    const QVariantMap map = KXXandorackColorProvider().colorIdentifierMap();
    // The table above has 47 single colours. A key added to the theme changes this count, which is
    // a reminder to extend the table as well.
    EXPECT_EQ(map.size(), 48);
    EXPECT_TRUE(KXXandorackColorProvider().numberIdentifierMap().isEmpty());
    for (const ExpectedColor& expected : kxExpectedTheme) {
        const QString key = QString::fromLatin1(expected.key);
        ASSERT_TRUE(map.contains(key)) << expected.key;
        const QColor want =
            QColor::fromRgbF(float(expected.red), float(expected.green), float(expected.blue), float(expected.alpha));
        EXPECT_TRUE(near(themeColor(key), want))
            << expected.key << " is " << themeColor(key).name(QColor::HexArgb).toStdString() << ", want "
            << want.name(QColor::HexArgb).toStdString();
    }
    // This identifier yields a list of three colours rather than one, so it cannot stand in the
    // table and is compared stop by stop: clear, dark grey, clear.
    const QVariantList stops =
        KIColorizer::colorsForIdentifier(QStringLiteral("modalTabBar.selectedItemGradientColors")).toList();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_TRUE(near(stops[0].value<QColor>(), QColor::fromRgbF(0, 0, 0, 0)));
    EXPECT_TRUE(near(stops[1].value<QColor>(), QColor::fromRgbF(0.1f, 0.1f, 0.1f)));
    EXPECT_TRUE(near(stops[2].value<QColor>(), QColor::fromRgbF(0, 0, 0, 0)));
}

// The two HUD keys are prefixes: with ".text" appended they name a colour, and alone they must
// name none.
TEST(KXXandorackColorProvider, HudPrefixesAndSharedBackground)
{
    EXPECT_EQ(themeColor(KXColorKeyLightHUDValue + QStringLiteral(".text")), QColor::fromRgbF(1, 1, 1));
    EXPECT_TRUE(near(themeColor(KXColorKeyLightHUDLabel + QStringLiteral(".text")), KPSystemColors::lightGrayColor()));
    EXPECT_FALSE(KIColorizer::colorForIdentifier(KXColorKeyLightHUDValue).isValid());
    EXPECT_FALSE(KIColorizer::colorForIdentifier(KXColorKeyLightHUDLabel).isValid());
    EXPECT_EQ(themeColor(KXColorKeyInfoBackgroundBright), themeColor(KXColorKeyContentGeneralBackground));
}

// A table of ten rows 20 high, shown in its own window.
struct SelectionTable
{
    SelectionTable()
    {
        model.setRowCount(10);
        model.setColumnCount(2);
        table.setModel(&model);
        // With both headers hidden the viewport starts at the first row, so row r covers y from 20
        // * r to 20 * r + 19. The samples in the tests rely on this.
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.verticalHeader()->setDefaultSectionSize(20);
        table.verticalHeader()->setMinimumSectionSize(1);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        // Lets separate groups of rows be selected at once, which the runs need.
        table.setSelectionMode(QAbstractItemView::MultiSelection);
        table.resize(200, 240);
        other.setParent(&window);
        table.setParent(&window);
        window.resize(200, 300);
        // Shown last, because children given to a window that is already visible would stay hidden
        // until shown themselves.
        window.show();
    }
    // Adds to the selection without clearing it. The index in column 0 is enough, since the Rows
    // flag extends it over the whole row.
    void select(std::initializer_list<int> rows)
    {
        for (const int row : rows)
            table.selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The selection painted on a clear image of the viewport's size; answers the runs visited.
    int paint(QImage& image)
    {
        image = QImage(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        return KXGradientSelectionDrawer::drawGradientSelectionInTableView(painter, &table, image.rect());
    }
    // Must stay ahead of the table and the other widget. Members are destroyed in reverse, so both
    // children leave the window before it goes; declared after them, the window would delete them
    // as its children although they are members.
    QWidget window;
    QStandardItemModel model;
    QTableView table;
    // Has no content of its own; it is there to take the focus away from the table.
    QWidget other;
};

TEST(KXGradientSelectionDrawer, OneBlockPerRunOfSelectedRows)
{
    SelectionTable fixture;
    QImage image;
    // Without a selection no run is visited and the image stays clear.
    EXPECT_EQ(fixture.paint(image), 0);
    EXPECT_EQ(image.pixelColor(10, 30).alpha(), 0);

    fixture.select({1, 2, 3, 7});
    const QList<QPair<int, int>> runs = KXGradientSelectionDrawer::selectedRowRuns(&fixture.table);
    // Pairs hold the first and last row, both included, so a single row appears as {7, 7}. The
    // outer parentheses keep the commas of the type and the list from splitting the macro's
    // arguments.
    EXPECT_EQ(runs, (QList<QPair<int, int>>{{1, 3}, {7, 7}}));
    EXPECT_EQ(fixture.paint(image), 2);
    // Asked of the same table that was painted, so the checks hold whichever pair its focus state
    // selects.
    const KXGradientSelectionDrawer::Gradient gradient = KXGradientSelectionDrawer::gradientForView(&fixture.table);
    // Rows 1 to 3 share one block: its start at row 1's top, its end at row 3's bottom, and the
    // rows between do not restart it.
    EXPECT_TRUE(near(image.pixelColor(10, 20), gradient.start, 4.0 / 255));
    // The block of rows 1 to 3 covers y = 20 to 79. The wider tolerance is there because a pixel's
    // centre lies half a line inside the block: on a single row of 20 the primary blue drops by
    // 0.3 * 255 = 76.5, nearly 4 steps per line if the fall is even.
    EXPECT_TRUE(near(image.pixelColor(10, 79), gradient.end, 4.0 / 255));
    // At y = 40 row 2 begins, a third of the way through the block; a gradient drawn for single
    // rows would show its start colour again here.
    EXPECT_FALSE(near(image.pixelColor(10, 40), gradient.start, 4.0 / 255));
    // Rows 0 and 4 border the block and are not selected, so nothing may spill over into them.
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 90).alpha(), 0);
    // Row 7 alone: a block of its own that starts again.
    EXPECT_TRUE(near(image.pixelColor(10, 140), gradient.start, 4.0 / 255));
    EXPECT_TRUE(near(image.pixelColor(10, 159), gradient.end, 4.0 / 255));
}

// The primary pair needs both the keyboard focus and an active window. The three states are a
// sibling holding the focus, the table holding it, and the table's window losing activation to
// another.
TEST(KXGradientSelectionDrawer, FocusChoosesThePrimaryPair)
{
    SelectionTable fixture;
    fixture.window.activateWindow();
    // Activation depends on the window system and arrives later, so the test waits for it; focus
    // in a window that is not active would give the secondary pair.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window));
    const QColor primary = themeColor(KXColorKeyTableSelectionPrimaryStart);
    const QColor secondary = themeColor(KXColorKeyTableSelectionSecondaryStart);
    fixture.other.setFocusPolicy(Qt::StrongFocus);
    fixture.other.setFocus();
    EXPECT_EQ(KXGradientSelectionDrawer::gradientForView(&fixture.table).start, secondary);
    fixture.table.setFocus();
    EXPECT_EQ(KXGradientSelectionDrawer::gradientForView(&fixture.table).start, primary);
    EXPECT_EQ(KXGradientSelectionDrawer::gradientForView(&fixture.table).end, themeColor(KXColorKeyTableSelectionPrimaryEnd));
    // Focused but in a window that is not active.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    // The focus was not moved within the first window; only its activation changed, and that alone
    // switches the pair.
    EXPECT_EQ(KXGradientSelectionDrawer::gradientForView(&fixture.table).start, secondary);
    EXPECT_EQ(KXGradientSelectionDrawer::gradientForView(&fixture.table).end,
              themeColor(KXColorKeyTableSelectionSecondaryEnd));
}

// The configurator is given its views first and applies the colours in awakeFromNib(), so the
// setters have to come before that call.
TEST(KXUserInterfaceConfiguratorShared, GivesBothTimelineViewsTheLibraryBackground)
{
    QWidget layout;
    auto* box = new QVBoxLayout(&layout);
    auto* timeline = new YRTimelineView;
    auto* navigator = new YRTimelineNavigatorView;
    box->addWidget(timeline);
    box->addWidget(navigator);
    KXUserInterfaceConfiguratorShared configurator(&layout);
    configurator.setTimelineView(timeline);
    configurator.setTimelineNavigatorView(navigator);
    configurator.awakeFromNib();
    const QColor library = themeColor(KXColorKeyContentGeneralBackground);
    // Without this check two invalid colours would compare equal and the test would pass with no
    // background set.
    ASSERT_TRUE(library.isValid());
    EXPECT_EQ(timeline->backgroundColor(), library);
    EXPECT_EQ(navigator->backgroundColor(), library);
}

} // namespace
