#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class KPTabBar;

// One item of a tab bar: an icon with a tag, a tooltip and its own enabled state.
struct KPTabBarItem
{
    QIcon icon;
    int tag = 0;
    QString toolTip;
    bool enabled = true;
};

// Told when the user selects an item, before and after the selection changes; a selection set
// in code tells nobody.
class KPTabBarDelegate
{
public:
    virtual ~KPTabBarDelegate() = default;
    virtual void tabBarWillSelectItem(KPTabBar& tabBar, const KPTabBarItem& item, int index)
    {
        (void)tabBar, (void)item, (void)index;
    }
    virtual void tabBarDidSelectItem(KPTabBar& tabBar, const KPTabBarItem& item, int index)
    {
        (void)tabBar, (void)item, (void)index;
    }
};

// A bar of icon items, one selected at most, over a vertical gradient with one-pixel lines
// along its top and bottom edges; the selected item is underlaid with a horizontal gradient of
// the selected-item colours (evenly spaced). Items have a fixed width and are centred. Clicking
// an enabled item of an enabled bar selects it. Main thread only.
class KPTabBar : public QWidget
{
public:
    static constexpr int kItemWidth = 36;
    static constexpr int kDefaultHeight = 24;

    explicit KPTabBar(QWidget* parent = nullptr);
    ~KPTabBar() override;

    // Replaces the items; the selection moves to the first item (none without items).
    void setItems(const QList<KPTabBarItem>& items);
    QList<KPTabBarItem> items() const { return mItems; }
    int count() const { return int(mItems.size()); }
    // The item at the index; an empty item for an index out of range.
    KPTabBarItem item(int index) const;
    int indexOfItemWithTag(int tag) const;
    bool isItemEnabled(int index) const;
    void setItemEnabled(int index, bool enabled);

    // -1 when no item is selected. Setting an index out of range selects nothing.
    int selectedIndex() const { return mSelectedIndex; }
    void setSelectedIndex(int index);

    KPTabBarDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPTabBarDelegate* delegate) { mDelegate = delegate; }

    QColor topBorderColor() const { return mTopBorderColor; }
    void setTopBorderColor(const QColor& color);
    QColor bottomBorderColor() const { return mBottomBorderColor; }
    void setBottomBorderColor(const QColor& color);
    QColor gradientStartColor() const { return mGradientStartColor; }
    void setGradientStartColor(const QColor& color);
    QColor gradientEndColor() const { return mGradientEndColor; }
    void setGradientEndColor(const QColor& color);
    QList<QColor> selectedItemGradientColors() const { return mSelectedColors; }
    void setSelectedItemGradientColors(const QList<QColor>& colors);

    // Where the item at the index is drawn; empty out of range.
    QRect itemRect(int index) const;
    int indexAt(const QPoint& point) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<KPTabBarItem> mItems;
    KPTabBarDelegate* mDelegate = nullptr;
    QColor mTopBorderColor;
    QColor mBottomBorderColor;
    QColor mGradientStartColor;
    QColor mGradientEndColor;
    QList<QColor> mSelectedColors;
    int mSelectedIndex = -1;
    int mPressedIndex = -1;
};
