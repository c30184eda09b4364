// The library window's parts that hold no process-wide state: the noise image, the title band's
// drawing, the side tab controllers on a window of their own and the theme configurator.
#include "app/browser/KXCreateNoiseImage.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/info/KXInformationTabController.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXShellImages.h"
#include "app/shell/KXSideTabController.h"
#include "app/shell/KXUserInterfaceConfigurator.h"
#include "platform/ui/KPBox.h"
#include "platform/ui/KPTabBar.h"
#include "platform/ui/KPTitleBandWindow.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedTextFields.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIHUDPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A key without a colour gives an invalid QColor and no error, so a comparison with it passes only
// where the tested colour is unset too.
QColor kxBandTheme(const char* key)
{
    return KIColorizer::colorForIdentifier(QString::fromLatin1(key)).value<QColor>();
}

// One channel of the overlay of a noise byte on a colour at the band's opacity.
double kxOverlaid(int destination, int noise)
{
    // Works in fractions from 0 to 1. A destination below one half is multiplied, a lighter one is
    // screened, and the opacity then mixes the result with the plain colour. Example: colour 51
    // and noise 51 are both 0.2, the overlay is 2 * 0.2 * 0.2 = 0.08, and the channel becomes 51 -
    // 30.6 * a. White stays white whatever the noise.
    const double d = destination / 255.0, s = noise / 255.0, a = KXLibraryWindowController::kNoiseOpacity;
    const double overlay = 2 * d < 1 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    // Left unrounded, so the caller has to allow for the rounding in the painted pixel.
    return 255.0 * (d * (1 - a) + overlay * a);
}

// Averages a whole row, because single pixels scatter with the noise. The image must have a width
// above zero, as the sum is divided by it.
double kxRowMean(const QImage& image, int row)
{
    double sum = 0;
    for (int x = 0; x < image.width(); ++x)
        sum += qGray(image.pixel(x, row));
    return sum / image.width();
}

} // namespace

TEST(KXCreateNoiseImage, SizesFactorsAndRepeatability)
{
    const QImage noise = KXCreateNoiseImage(10, 3, 0.2);
    ASSERT_EQ(noise.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(noise.size(), QSize(10, 3));
    // QImage normally pads rows to a multiple of four bytes, which would make 12 of these 10. Rows
    // without padding let the bytes be read as one run, 30 in all.
    EXPECT_EQ(noise.bytesPerLine(), 10) << "rows of exactly the width";
    EXPECT_EQ(noise.sizeInBytes(), 30);
    int highest = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            highest = std::max(highest, int(noise.constScanLine(y)[x]));
    // The factor scales the full byte range: 0.2 * 255 = 51 is the brightest value allowed.
    EXPECT_LE(highest, 51);
    EXPECT_GT(highest, 0);
    // The band test below depends on this: it makes its own noise and expects the very bytes that
    // were painted.
    EXPECT_EQ(KXCreateNoiseImage(10, 3, 0.2), noise) << "seeded anew on every call";

    const QImage black = KXCreateNoiseImage(10, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(black.constScanLine(y)[x], 0);

    // The width is cut to a whole number and its sign dropped: 10.9 gives 10, -10 gives 10 and 0.5
    // gives none.
    const struct
    {
        double width;
        int columns;
    } widths[] = {{10.9, 10}, {-10, 10}, {0.5, 0}};
    for (const auto& [width, columns] : widths)
        EXPECT_EQ(KXCreateNoiseImage(width, 3, 0.2).width(), columns) << width;
    // Converting NaN to an integer is undefined in C++, so this width needs an answer of its own,
    // a null image.
    EXPECT_TRUE(KXCreateNoiseImage(std::nan(""), 3, 0.2).isNull());
}

TEST(KXTitleBand, LinesGradientAndNoiseAsNumbers)
{
    const QSize size(1200, 100);
    const QImage band = KXLibraryWindowController::paintedTitleBand(size, true);
    // Same size and factor as the painted band. Since the noise repeats, this gives the byte that
    // lies over each pixel, and every expected colour can be worked out.
    const QImage noise = KXCreateNoiseImage(size.width(), size.height(), KXLibraryWindowController::kNoiseFactor);
    // At a height of 100 these rows hold lines of one plain colour, so the colour under the noise
    // is known exactly. The rows between them belong to the gradient.
    const struct
    {
        int row;
        const char* key;
    } lines[] = {{0, "toolbar.top"}, {97, "toolbar.ridge"}, {99, "toolbar.bottom"}};
    for (const auto& [row, key] : lines) {
        const QColor line = kxBandTheme(key);
        // The largest deviation over the row and its three channels. Each is rounded up before it
        // is compared, so 0.4 counts as 1 and passes while 1.2 counts as 2 and fails.
        int worst = 0;
        for (int x = 0; x < size.width(); ++x) {
            const int byte = noise.constScanLine(row)[x];
            const QRgb pixel = band.pixel(x, row);
            for (const auto& [painted, plain] : {std::pair{qRed(pixel), line.red()}, std::pair{qGreen(pixel), line.green()},
                                                 std::pair{qBlue(pixel), line.blue()}})
                worst = std::max(worst, int(std::ceil(std::fabs(painted - kxOverlaid(plain, byte)))));
        }
        EXPECT_LE(worst, 1) << key;
        // Under an overlay a noise byte below 128 pulls a colour down, so the row's mean must lie
        // more than two grey levels under the plain line.
        EXPECT_LT(kxRowMean(band, row), qGray(line.rgb()) - 2.0) << key << ": the noise darkens the line";
    }
    const double start = qGray(kxBandTheme("toolbar.start").rgb()), end = qGray(kxBandTheme("toolbar.end").rgb());
    // Halfway down, the gradient must lie strictly between its two end colours, which a flat fill
    // would not.
    const double middle = kxRowMean(band, 50);
    EXPECT_GT(middle, std::min(start, end));
    EXPECT_LT(middle, std::max(start, end));
    // Rows 2 and 95 are near the ends of the gradient but clear of the lines at 0, 97 and 99.
    EXPECT_GT(kxRowMean(band, 2), kxRowMean(band, 95)) << "the end colour at the top";

    EXPECT_EQ(KXLibraryWindowController::paintedTitleBand(size, true), band) << "two paints of one size";
    EXPECT_EQ(KXLibraryWindowController::paintedTitleBand(size, false), band) << "main and not main alike";
    // The window's kept noise may stand in for a new one only because both hold the same bytes.
    EXPECT_EQ(KXLibraryWindowController::titleBandNoise(QSizeF(size)), noise) << "the kept noise is a fresh one";
}

TEST(KPTitleBandWindow, TheBandSitsBelowTheMenuBarAndTheLayoutBelowIt)
{
    KPTitleBandWindow window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the body's position shows only the space the band takes.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    layout->addWidget(body);
    window.resize(800, 600);
    // The band and its content view do not exist until a height is set, so callers must expect
    // null before that.
    EXPECT_EQ(window.titleBandView(), nullptr);
    EXPECT_EQ(window.titleBandContentView(), nullptr);
    window.setTitleBandHeight(100);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(window.titleBandContentView(), nullptr);
    EXPECT_EQ(window.titleBandView()->geometry(), QRect(0, 0, 800, 100));
    EXPECT_EQ(window.titleBandContentView()->geometry(), QRect(0, 0, 800, 100));
    // The layout gives way to the band: the body starts at 100 and keeps 600 - 100 = 500 of the
    // height.
    EXPECT_EQ(body->geometry(), QRect(0, 100, 800, 500));
    window.resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(window.titleBandView()->width(), 900) << "the band follows the width";
}

namespace {

// Two side areas on a window of their own, with the application's three panes.
struct KXSideTabs
{
    // Each side gets its segments and its pages before any pane is added. The plain pointers need
    // no delete, because the layouts make these widgets children of the window.
    KXSideTabs()
    {
        auto* layout = new QHBoxLayout(&window);
        for (KXSideTabController* side : {&left, &right}) {
            auto* area = new QWidget;
            auto* column = new QVBoxLayout(area);
            auto* segments = new QWidget;
            auto* pages = new QStackedWidget;
            column->addWidget(segments);
            column->addWidget(pages);
            layout->addWidget(area);
            side->setTabSegmentedControl(segments);
            side->setTabView(pages);
        }
        // The order matters: the information pane comes first on the right, so it takes segment 0
        // and is the one selected at the start. The bin pane follows as segment 1.
        right.addTabController(&information);
        left.addTabController(&library);
        right.addTabController(&bin);
        window.resize(800, 400);
        window.show();
        QApplication::processEvents();
    }
    static QStringList labels(const KXSideTabController& side)
    {
        QStringList list;
        for (QAbstractButton* segment : side.segments())
            list.append(segment->text());
        return list;
    }
    // Whether the segment shows the named image.
    static bool shows(const KXSideTabController& side, int index, const QString& image)
    {
        const QImage wanted = kxShellImageNamed(image).toImage();
        // A missing image counts as not shown, so it cannot match an empty icon. value() gives
        // null for an index out of range, which keeps the lookup on the next line from being
        // reached. The icon is converted to the wanted format, since images of different formats
        // do not compare equal.
        return !wanted.isNull() && side.segments().value(index) &&
               side.segments()[index]->icon().pixmap(wanted.size()).toImage().convertToFormat(wanted.format()) == wanted;
    }

    QWidget window;
    KXSideTabController left, right;
    KXLibraryTabController library;
    KXInformationTabController information;
    KXGradeTabController bin;
};

} // namespace

TEST(KXSideTabController, TheApplicationsPanesAsRegistered)
{
    KXSideTabs tabs;
    EXPECT_EQ(KXSideTabs::labels(tabs.left), QStringList{QStringLiteral("Library")});
    // The selected segment carries the image ending in _w, the others the plain one. A change of
    // selection therefore has to swap both images, as checked further down.
    EXPECT_TRUE(KXSideTabs::shows(tabs.left, 0, QStringLiteral("left_segm_library_w.png")));
    EXPECT_EQ(tabs.left.tabView()->count(), 1);
    EXPECT_EQ(KXSideTabs::labels(tabs.right), QStringList({QStringLiteral("Information"), QStringLiteral("Alexa Looks")}));
    EXPECT_EQ(tabs.right.selectedTabIdentifier(), QStringLiteral("com.korvane.tab.information"));
    EXPECT_EQ(tabs.right.selectedSegment(), 0);
    EXPECT_TRUE(KXSideTabs::shows(tabs.right, 0, QStringLiteral("left_segm_info_w.png")));
    EXPECT_TRUE(KXSideTabs::shows(tabs.right, 1, QStringLiteral("left_segm_grade.png")));
    EXPECT_EQ(tabs.right.tabView()->currentWidget(), tabs.information.view());

    // Selecting by identifier has to move three things together: the segment, its image and the
    // visible page.
    tabs.right.selectTabControllerWithIdentifier(QStringLiteral("com.korvane.tab.bin"));
    EXPECT_EQ(tabs.right.selectedSegment(), 1);
    EXPECT_TRUE(KXSideTabs::shows(tabs.right, 0, QStringLiteral("left_segm_info.png")));
    EXPECT_TRUE(KXSideTabs::shows(tabs.right, 1, QStringLiteral("left_segm_grade_w.png")));
    EXPECT_EQ(tabs.right.tabView()->currentWidget(), tabs.bin.view());

    // Identifiers of the other side or of no pane change nothing.
    for (const char* identifier : {"com.korvane.tab.library", "com.korvane.tab.unknown", ""}) {
        // The second pane is selected at this point, so a fall back to the first one would show up
        // as a change.
        tabs.right.selectTabControllerWithIdentifier(QString::fromLatin1(identifier));
        EXPECT_EQ(tabs.right.selectedTabIdentifier(), QStringLiteral("com.korvane.tab.bin")) << identifier;
        EXPECT_EQ(tabs.right.tabView()->currentWidget(), tabs.bin.view()) << identifier;
    }

    // A real mouse event, so the connection from the button to the selection is tested as well,
    // not just the method.
    QTest::mouseClick(tabs.right.segments()[0], Qt::LeftButton);
    EXPECT_EQ(tabs.right.selectedTabIdentifier(), QStringLiteral("com.korvane.tab.information")) << "a click selects";
    EXPECT_EQ(tabs.right.tabView()->currentWidget(), tabs.information.view());
    QTest::mouseClick(tabs.right.segments()[1], Qt::LeftButton);
    EXPECT_EQ(tabs.right.selectedTabIdentifier(), QStringLiteral("com.korvane.tab.bin"));
}

TEST(KXSideTabController, RegisteringTwiceAndRemoving)
{
    KXSideTabs tabs;
    // The constructor has already added this pane. A second entry would give it two segments and
    // two pages.
    tabs.right.addTabController(&tabs.bin);
    EXPECT_EQ(tabs.right.segments().size(), 2) << "registered once";
    EXPECT_EQ(tabs.right.tabView()->count(), 2);

    // This pane belongs to the left side, so removing it on the right must leave both panes there
    // alone.
    tabs.right.removeTabController(&tabs.library);
    EXPECT_EQ(tabs.right.tabControllers().size(), 2) << "not registered here";
    // Selected first, so that the removal hits the pane on show and the selection has to pass to
    // the one that is left.
    tabs.right.selectTabControllerWithIdentifier(QStringLiteral("com.korvane.tab.bin"));
    tabs.right.removeTabController(&tabs.bin);
    EXPECT_EQ(tabs.right.selectedTabIdentifier(), QStringLiteral("com.korvane.tab.information"));
    EXPECT_EQ(KXSideTabs::labels(tabs.right), QStringList{QStringLiteral("Information")});
    EXPECT_EQ(tabs.right.tabView()->count(), 1);
    EXPECT_EQ(tabs.right.tabView()->currentWidget(), tabs.information.view());
    // Qt deletes a widget's children with it. Without a parent the view no longer depends on the
    // tab view's lifetime.
    EXPECT_EQ(tabs.bin.view()->parentWidget(), nullptr) << "the pane's view goes back to its pane";

    tabs.right.removeTabController(&tabs.information);
    EXPECT_TRUE(tabs.right.selectedTabIdentifier().isEmpty());
    EXPECT_TRUE(tabs.right.segments().isEmpty());
    EXPECT_EQ(tabs.right.tabView()->count(), 0);
    // With the last pane gone, -1 stands for no selection, and the identifier is empty as well.
    EXPECT_EQ(tabs.right.selectedSegment(), -1);
}

namespace {
// Every outlet the configurator themes, connected, with what the layout built them with.
struct KXThemedLayout
{
    // Turns the gradient and both borders off first, so a test that finds them on knows the
    // configurator did it.
    KXThemedLayout()
    {
        for (KIGradientBox* box : {&volumes, &browser, &bottom, &library}) {
            box->drawsGradient = false;
            box->drawsTopBorder = false;
            box->drawsBottomBorder = false;
        }
        configurator.setVolumesGradientBox(&volumes);
        configurator.setMainBrowserGradientBox(&browser);
        configurator.setBottomGradientBox(&bottom);
        configurator.setLibraryGradientBox(&library);
        configurator.setMainBrowserTabBar(&mainBar);
        configurator.setReportExportSheetTabBar(&sheetBar);
        configurator.setReportExportSheetWindow(&sheet);
        configurator.setLibraryBox(&libraryBox);
        configurator.setInformationBox(&informationBox);
        configurator.setCollectionViewSortOrderBox(&sortBox);
        configurator.setPrimarySplitView(&split);
        // The cells stay owned by this struct, and the configurator is handed plain pointers to
        // them.
        for (int index = 0; index < 4; ++index)
            cells[index] = std::make_unique<KIColorizedSimpleTextFieldCell>();
        configurator.setDarkTextFieldCell1(cells[0].get());
        configurator.setDarkTextFieldCell2(cells[1].get());
        configurator.setDarkTextFieldCell3(cells[2].get());
        configurator.setDarkTextFieldCell4(cells[3].get());
    }

    KXUserInterfaceConfigurator configurator;
    KIGradientBox volumes, browser, bottom, library;
    KPTabBar mainBar, sheetBar;
    KIHUDPanel sheet;
    KPBox libraryBox, informationBox, sortBox;
    KIColorizedSplitView split{Qt::Horizontal};
    std::unique_ptr<KIColorizedSimpleTextFieldCell> cells[4];
};
} // namespace

TEST(KXUserInterfaceConfigurator, OnlyConnectedOutletsAreThemed)
{
    KXUserInterfaceConfigurator configurator;
    KPBox libraryBox, informationBox;
    configurator.setLibraryBox(&libraryBox);
    // Every outlet but one is unset here, so the configurator has to pass over the missing ones
    // without touching them.
    configurator.awakeFromNib();
    EXPECT_EQ(libraryBox.fillColor(), kxBandTheme("library.background"));
    // For this box only the fill is themed, and its border colour stays unset.
    EXPECT_FALSE(libraryBox.borderColor().isValid());
    EXPECT_FALSE(informationBox.fillColor().isValid()) << "not connected";
}

TEST(KXUserInterfaceConfigurator, EveryKindTakesItsThemeKeys)
{
    KXThemedLayout layout;
    layout.configurator.awakeFromNib();
    for (KIGradientBox* box : {&layout.volumes, &layout.browser, &layout.bottom, &layout.library}) {
        EXPECT_TRUE(box->drawsGradient && box->drawsTopBorder && box->drawsBottomBorder) << "on although built off";
        EXPECT_EQ(box->fillStartingColor, kxBandTheme("tabBar.start"));
        EXPECT_EQ(box->fillEndingColor, kxBandTheme("tabBar.end"));
        EXPECT_EQ(box->topBorderColor, kxBandTheme("tabBar.top"));
        EXPECT_EQ(box->bottomBorderColor, kxBandTheme("tabBar.bottom"));
    }
    // The main tab bar shares the tabBar keys with the four gradient boxes, so a change to one of
    // those keys shows in both.
    EXPECT_EQ(layout.mainBar.topBorderColor(), kxBandTheme("tabBar.top"));
    EXPECT_EQ(layout.mainBar.gradientEndColor(), kxBandTheme("tabBar.end"));
    // The sheet's tab bar has a set of keys of its own, with modalTabBar in place of tabBar.
    const struct
    {
        QColor actual;
        const char* key;
    } sheetBar[] = {{layout.sheetBar.topBorderColor(), "modalTabBar.top"},
                    {layout.sheetBar.bottomBorderColor(), "modalTabBar.bottom"},
                    {layout.sheetBar.gradientStartColor(), "modalTabBar.start"},
                    {layout.sheetBar.gradientEndColor(), "modalTabBar.end"}};
    for (const auto& [actual, key] : sheetBar)
        EXPECT_EQ(actual, kxBandTheme(key)) << key;
    // If both themes had the same start colour, the checks above could not tell which set of keys
    // was used.
    EXPECT_NE(layout.sheetBar.gradientStartColor(), kxBandTheme("tabBar.start")) << "the sheets' colours";
    const QVariantList selected =
        KIColorizer::colorsForIdentifier(QStringLiteral("modalTabBar.selectedItemGradientColors")).toList();
    // Stops the test on a wrong count, because the loop below reads three entries by index.
    ASSERT_EQ(layout.sheetBar.selectedItemGradientColors().size(), 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(layout.sheetBar.selectedItemGradientColors()[index], selected[index].value<QColor>());
    EXPECT_EQ(layout.sheet.bottomBackgroundColor(), kxBandTheme("modalSheet.background"));
    EXPECT_EQ(layout.sortBox.borderColor(), kxBandTheme("divider"));
    EXPECT_EQ(layout.sortBox.fillColor(), kxBandTheme("center.content.background"));
    EXPECT_EQ(layout.informationBox.fillColor(), kxBandTheme("center.content.background"));
    EXPECT_EQ(layout.split.dividerColor(), kxBandTheme("divider"));
    // The identifier is the stem of the cell's keys: the text colour is found under it with .text
    // added, the placeholder's with .placeholder.
    for (const auto& cell : layout.cells) {
        EXPECT_EQ(cell->colorIdentifier(), QStringLiteral("darkInformation.label"));
        EXPECT_EQ(cell->textColor, kxBandTheme("darkInformation.label.text"));
        EXPECT_EQ(cell->placeholderTextColor, kxBandTheme("darkInformation.label.placeholder"));
    }
}

TEST(KXUserInterfaceConfigurator, AKeyWithoutColourSetsNone)
{
    KIColorizer& colorizer = KIColorizer::sharedColorizer();
    // A copy of the full map, kept to be put back. Removing keys from the second copy leaves this
    // one as it is.
    const QVariantMap theme = colorizer.colorIdentifierMap();
    QVariantMap without = theme;
    without.remove(QStringLiteral("library.background"));
    without.remove(QStringLiteral("tabBar.start"));
    // The colorizer is shared by the whole process, so the reduced map also holds for any other
    // test until it is replaced.
    colorizer.setColorIdentifierMap(without);
    KXThemedLayout layout;
    // Starts from a valid colour, so an invalid one afterwards shows that the old fill was cleared
    // and not just left alone.
    layout.libraryBox.setFillColor(Qt::red);
    layout.configurator.awakeFromNib();
    // Put back before the checks, which read only what the widgets have already taken. A failing
    // check thus leaves the full theme for the tests that follow.
    colorizer.setColorIdentifierMap(theme);
    EXPECT_FALSE(layout.libraryBox.fillColor().isValid());
    // The removed start key feeds both the gradient boxes and the main tab bar, so each of them
    // has to lose that colour.
    EXPECT_FALSE(layout.volumes.fillStartingColor.isValid());
    EXPECT_FALSE(layout.mainBar.gradientStartColor().isValid());
    // The end key is still in the map: a missing key costs only its own colour, and the rest of
    // the bar is themed as usual.
    EXPECT_TRUE(layout.mainBar.gradientEndColor().isValid());
}
