/*
 * Checks the tab bar's selection and painting, the painting of a box, and which windows a window
 * menu lists. The selection tests share a scene of three items with the tags 10, 11 and 12 and a
 * delegate that logs its calls as text, so that the order of the calls can be compared with the
 * change of selection. The painting tests grab a widget into an image and read single pixels. The
 * window test uses real top-level windows and reads the list both directly and through a menu's
 * actions.
 */
#include "platform/ui/KPBox.h"
#include "platform/ui/KPTabBar.h"
#include "platform/ui/KPWindowMenu.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the delegate's calls with the selection the bar has at each.
class KPRecordingTabBarDelegate : public KPTabBarDelegate
{
public:
    void tabBarWillSelectItem(KPTabBar& bar, const KPTabBarItem& item, int index) override
    {
        // The bar's index at the time of the call is part of the text: here it is still the old
        // selection, and in the did call it is already the new one.
        calls << QStringLiteral("will %1 tag %2 (selected %3)").arg(index).arg(item.tag).arg(bar.selectedIndex());
    }
    void tabBarDidSelectItem(KPTabBar& bar, const KPTabBarItem& item, int index) override
    {
        calls << QStringLiteral("did %1 tag %2 (selected %3)").arg(index).arg(item.tag).arg(bar.selectedIndex());
    }
    QStringList calls;
};

QIcon kpSquareIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

struct KPTabBarScene
{
    KPTabBarScene()
    {
        bar.setItems({{kpSquareIcon(Qt::red), 10, QStringLiteral("Statistics"), true},
                      {kpSquareIcon(Qt::green), 11, QStringLiteral("Table View"), true},
                      {kpSquareIcon(Qt::blue), 12, QStringLiteral("Player"), true}});
        // Set after the items, so whatever the first selection does is not in the recorded calls.
        bar.setDelegate(&delegate);
        bar.resize(300, 24);
        bar.show();
        QApplication::processEvents();
    }
    // The item's rectangle depends on the bar's width, so this works once the bar has been
    // resized.
    void click(int index) { QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(index).center()); }

    KPTabBar bar;
    KPRecordingTabBarDelegate delegate;
};

} // namespace

TEST(KPTabBar, ItemsTagsAndSelectionInCode)
{
    KPTabBarScene scene;
    KPTabBar& bar = scene.bar;
    EXPECT_EQ(bar.count(), 3);
    EXPECT_EQ(bar.selectedIndex(), 0) << "the first item of new items";
    EXPECT_EQ(bar.indexOfItemWithTag(12), 2);
    EXPECT_EQ(bar.indexOfItemWithTag(99), -1);
    EXPECT_EQ(bar.item(1).toolTip, QStringLiteral("Table View"));
    EXPECT_EQ(bar.item(7).tag, 0) << "out of range: an empty item";
    bar.setSelectedIndex(2);
    EXPECT_EQ(bar.selectedIndex(), 2);
    // An index past the last item clears the selection; it is neither ignored nor held to the last
    // item.
    bar.setSelectedIndex(5);
    EXPECT_EQ(bar.selectedIndex(), -1);
    EXPECT_TRUE(scene.delegate.calls.isEmpty()) << "a selection in code tells nobody";
    // Items of a fixed width, centred.
    EXPECT_EQ(bar.itemRect(0), QRect((300 - 3 * KPTabBar::kItemWidth) / 2, 0, KPTabBar::kItemWidth, 24));
    EXPECT_EQ(bar.indexAt(bar.itemRect(1).center()), 1);
    // The point lies in the left margin that centring leaves, where there is no item.
    EXPECT_EQ(bar.indexAt(QPoint(1, 1)), -1);
    // An empty list has no first item to select, so the result is -1 and not the 0 that other new
    // items give.
    bar.setItems({});
    EXPECT_EQ(bar.selectedIndex(), -1);
}

TEST(KPTabBar, ClicksTellTheDelegateBeforeAndAfterUnlessDisabled)
{
    KPTabBarScene scene;
    scene.click(1);
    EXPECT_EQ(scene.delegate.calls,
              QStringList({QStringLiteral("will 1 tag 11 (selected 0)"), QStringLiteral("did 1 tag 11 (selected 1)")}));
    // Emptied so that the count at the end of the test covers just the clicks from here on.
    scene.delegate.calls.clear();
    scene.click(1);
    EXPECT_TRUE(scene.delegate.calls.isEmpty()) << "the selected item again";

    scene.bar.setItemEnabled(2, false);
    EXPECT_FALSE(scene.bar.isItemEnabled(2));
    scene.click(2);
    EXPECT_EQ(scene.bar.selectedIndex(), 1) << "a disabled item";
    scene.bar.setItemEnabled(2, true);
    scene.bar.setEnabled(false);
    scene.click(2);
    EXPECT_EQ(scene.bar.selectedIndex(), 1) << "a disabled bar";
    scene.bar.setEnabled(true);
    scene.click(2);
    EXPECT_EQ(scene.bar.selectedIndex(), 2);
    // Four clicks were made since the list was emptied. The selected item, the disabled item and
    // the disabled bar gave no calls; the last click gave one will and one did.
    EXPECT_EQ(scene.delegate.calls.size(), 2);
}

TEST(KPTabBar, BordersGradientAndSelectedItemAreDrawnInTheirColours)
{
    KPTabBar bar;
    // Without icons nothing is drawn over the middle of an item, so the pixel there shows its
    // background.
    bar.setItems({{QIcon(), 0, QString(), true}, {QIcon(), 1, QString(), true}});
    bar.setTopBorderColor(QColor(200, 0, 0));
    bar.setBottomBorderColor(QColor(0, 0, 200));
    bar.setGradientStartColor(QColor(100, 100, 100));
    bar.setGradientEndColor(QColor(40, 40, 40));
    // A gradient of one colour is a flat fill, which lets the pixel be compared exactly.
    bar.setSelectedItemGradientColors({QColor(0, 200, 0)});
    bar.resize(200, 24);
    // grab() renders the widget without its being shown.
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(image.pixel(0, 23)), QColor(0, 0, 200));
    // Rows 2 and 21 lie inside the borders at rows 0 and 23. The two greys are compared with each
    // other, so the test doesn't depend on how the gradient is interpolated.
    EXPECT_GT(qGray(image.pixel(0, 2)), qGray(image.pixel(0, 21))) << "the start colour at the top";
    const QPoint inSelected = bar.itemRect(0).center();
    EXPECT_EQ(QColor(image.pixel(inSelected)), QColor(0, 200, 0));
    EXPECT_NE(QColor(image.pixel(bar.itemRect(1).center())), QColor(0, 200, 0));
}

TEST(KPBox, FillAndBorderOnlyWhenSet)
{
    KPBox box;
    box.resize(20, 10);
    box.setFillColor(QColor(10, 20, 30));
    QImage image = box.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(10, 20, 30));
    box.setBorderColor(QColor(250, 0, 0));
    // The image is a copy of the earlier painting, so the box has to be grabbed again after a
    // change.
    image = box.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(250, 0, 0));
    // The last pixel of the 20 by 10 box: the border reaches the right and bottom edges too, while
    // the centre keeps the fill.
    EXPECT_EQ(QColor(image.pixel(19, 9)), QColor(250, 0, 0));
    EXPECT_EQ(QColor(image.pixel(10, 5)), QColor(10, 20, 30));
}

TEST(KPWindowMenu, ListsShownTitledWindowsThatAreNotExcluded)
{
    // Each of the last three fails one condition alone: one is shown and titled but excluded, one
    // is shown without a title, and one is titled but never shown.
    QWidget shown, excluded, untitled, hidden;
    shown.setWindowTitle(QStringLiteral("Panel"));
    excluded.setWindowTitle(QStringLiteral("Library"));
    hidden.setWindowTitle(QStringLiteral("Hidden"));
    KPWindowMenu::setExcludedFromWindowsMenu(&excluded, true);
    for (QWidget* window : {&shown, &excluded, &untitled})
        window->show();
    QApplication::processEvents();
    const QList<QWidget*> listed = KPWindowMenu::listedWindows();
    EXPECT_TRUE(listed.contains(&shown));
    for (QWidget* window : {&excluded, &untitled, &hidden})
        EXPECT_FALSE(listed.contains(window)) << window->windowTitle().toStdString();

    KPWindowMenu menu;
    // The menu is never opened here, so its items are asked for directly.
    menu.updateItems();
    QStringList titles;
    for (QAction* item : menu.actions())
        titles.append(item->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Panel")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Library")));
    // The exclusion can be taken back, and the next listing has the window again without its being
    // shown anew.
    KPWindowMenu::setExcludedFromWindowsMenu(&excluded, false);
    EXPECT_TRUE(KPWindowMenu::listedWindows().contains(&excluded));
}
