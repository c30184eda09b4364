/*
 * Draws a centred row of icon items and turns a left click into a selection. Painting, hit testing
 * and tooltips share the geometry of itemRect(), so what is drawn and what reacts stay aligned. A
 * press only remembers its item; the release selects it if it lands on the same one, calling the
 * delegate around setSelectedIndex(). The selected index is either -1 or a valid index into the
 * items, which painting relies on.
 */
#include "platform/ui/KPTabBar.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

KPTabBar::KPTabBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

KPTabBar::~KPTabBar() = default;

void KPTabBar::setItems(const QList<KPTabBarItem>& items)
{
    mItems = items;
    mSelectedIndex = mItems.isEmpty() ? -1 : 0;
    // Forgets a press begun on the old items, so its release cannot select a new item that happens
    // to have the same index.
    mPressedIndex = -1;
    // The size hint depends on the item count, so the layout has to ask again.
    updateGeometry();
    update();
}

KPTabBarItem KPTabBar::item(int index) const
{
    return index >= 0 && index < count() ? mItems[index] : KPTabBarItem();
}

int KPTabBar::indexOfItemWithTag(int tag) const
{
    for (int index = 0; index < count(); ++index)
        if (mItems[index].tag == tag)
            return index;
    return -1;
}

bool KPTabBar::isItemEnabled(int index) const
{
    return index >= 0 && index < count() && mItems[index].enabled;
}

void KPTabBar::setItemEnabled(int index, bool enabled)
{
    if (index < 0 || index >= count() || mItems[index].enabled == enabled)
        return;
    mItems[index].enabled = enabled;
    update(itemRect(index));
}

void KPTabBar::setSelectedIndex(int index)
{
    if (index < 0 || index >= count())
        index = -1;
    if (index == mSelectedIndex)
        return;
    mSelectedIndex = index;
    update();
}

void KPTabBar::setTopBorderColor(const QColor& color)
{
    mTopBorderColor = color;
    update();
}

void KPTabBar::setBottomBorderColor(const QColor& color)
{
    mBottomBorderColor = color;
    update();
}

void KPTabBar::setGradientStartColor(const QColor& color)
{
    mGradientStartColor = color;
    update();
}

void KPTabBar::setGradientEndColor(const QColor& color)
{
    mGradientEndColor = color;
    update();
}

void KPTabBar::setSelectedItemGradientColors(const QList<QColor>& colors)
{
    mSelectedColors = colors;
    update();
}

QRect KPTabBar::itemRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    // Three items in a bar 200 wide take 108, so left is 46 and the items start at 46, 82 and 118.
    // In a bar narrower than its items left is negative and the row is cut off at both ends.
    const int left = (width() - count() * kItemWidth) / 2;
    return QRect(left + index * kItemWidth, 0, kItemWidth, height());
}

int KPTabBar::indexAt(const QPoint& point) const
{
    for (int index = 0; index < count(); ++index)
        if (itemRect(index).contains(point))
            return index;
    return -1;
}

QSize KPTabBar::sizeHint() const
{
    // An empty bar still asks for the width of one item.
    return QSize(std::max(1, count()) * kItemWidth, kDefaultHeight);
}

bool KPTabBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0 && !mItems[index].toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), mItems[index].toolTip, this, itemRect(index));
        else
            QToolTip::hideText();
        // The event ends here even without a tip, so QWidget does not show the bar's own tooltip
        // in the gaps.
        return true;
    }
    return QWidget::event(event);
}

void KPTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect bounds = rect();
    if (mGradientStartColor.isValid() || mGradientEndColor.isValid()) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        // With one end colour set, it serves for both ends and the bar is filled evenly.
        gradient.setColorAt(0, mGradientStartColor.isValid() ? mGradientStartColor : mGradientEndColor);
        gradient.setColorAt(1, mGradientEndColor.isValid() ? mGradientEndColor : mGradientStartColor);
        painter.fillRect(bounds, gradient);
    }
    if (mSelectedIndex >= 0) {
        const QRect selected = itemRect(mSelectedIndex);
        const QList<QColor> colors = mSelectedColors.isEmpty()
                                         ? QList<QColor>{QColor(0, 0, 0, 0), QColor(0, 0, 0, 90), QColor(0, 0, 0, 0)}
                                         : mSelectedColors;
        // One colour is filled directly, since the stop spacing below would divide by zero.
        if (colors.size() == 1) {
            painter.fillRect(selected, colors.first());
        } else {
            // QRect's right edge is the last pixel inside, so one is added to end the gradient at
            // the item's full width. Three colours get the stops 0, 0.5 and 1.
            QLinearGradient gradient(selected.topLeft(), selected.topRight() + QPoint(1, 0));
            for (int stop = 0; stop < colors.size(); ++stop)
                gradient.setColorAt(double(stop) / double(colors.size() - 1), colors[stop]);
            painter.fillRect(selected, gradient);
        }
    }
    const bool barEnabled = isEnabled();
    for (int index = 0; index < count(); ++index) {
        const QIcon::Mode mode = barEnabled && mItems[index].enabled ? QIcon::Normal : QIcon::Disabled;
        mItems[index].icon.paint(&painter, itemRect(index).marginsRemoved(QMargins(4, 2, 4, 2)), Qt::AlignCenter, mode,
                                 index == mSelectedIndex ? QIcon::On : QIcon::Off);
    }
    // The lines are drawn last so that neither gradient nor icons cover them; an invalid colour
    // draws no line.
    if (mTopBorderColor.isValid())
        painter.fillRect(QRect(0, 0, bounds.width(), 1), mTopBorderColor);
    if (mBottomBorderColor.isValid())
        painter.fillRect(QRect(0, bounds.height() - 1, bounds.width(), 1), mBottomBorderColor);
}

void KPTabBar::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button sets -1 and so cancels a left press still under way.
    mPressedIndex = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    event->accept();
}

void KPTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    const bool clicked = event->button() == Qt::LeftButton && index >= 0 && index == mPressedIndex;
    mPressedIndex = -1;
    event->accept();
    if (!clicked || !isEnabled() || !mItems[index].enabled || index == mSelectedIndex)
        return;
    // A copy, because the delegate may replace the items during the first call. If that leaves the
    // index out of range, setSelectedIndex() selects nothing.
    const KPTabBarItem chosen = mItems[index];
    if (mDelegate)
        mDelegate->tabBarWillSelectItem(*this, chosen, index);
    setSelectedIndex(index);
    // Tested again, as the first call may have removed the delegate.
    if (mDelegate)
        mDelegate->tabBarDidSelectItem(*this, chosen, index);
}
