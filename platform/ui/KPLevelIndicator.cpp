/*
 * Shows a level cell in a widget and turns mouse and key input into values. Clicks, drags and
 * arrow keys all end in userSetValue(), which clamps through setDoubleValue() and then decides
 * whether to call the change handler. Value, range, style and editability live in the cell.
 */
#include "platform/ui/KPLevelIndicator.h"

#include "platform/ui/KPLevelIndicatorCell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

KPLevelIndicator::KPLevelIndicator(std::unique_ptr<KPLevelIndicatorCell> cell, QWidget* parent)
    : QWidget(parent), mCell(cell ? std::move(cell) : std::make_unique<KPLevelIndicatorCell>())
{
    // Read from the cell once, here: a cell made editable later does not change the focus policy.
    setFocusPolicy(mCell->isEditable() ? Qt::StrongFocus : Qt::NoFocus);
}

KPLevelIndicator::~KPLevelIndicator() = default;

double KPLevelIndicator::doubleValue() const
{
    return mCell->doubleValue();
}

void KPLevelIndicator::setDoubleValue(double value)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a range of 5 to 2 turns every value into 5.
    mCell->setDoubleValue(std::clamp(value, mCell->minValue(), std::max(mCell->minValue(), mCell->maxValue())));
    update();
}

QSize KPLevelIndicator::sizeHint() const
{
    return QSize(65, 16);
}

void KPLevelIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    mCell->drawWithFrame(&painter, QRectF(rect()), this);
}

void KPLevelIndicator::mousePressEvent(QMouseEvent* event)
{
    if (mCell->isEditable())
        takeValueAt(event->position().x());
}

void KPLevelIndicator::mouseMoveEvent(QMouseEvent* event)
{
    if (mCell->isEditable() && (event->buttons() & Qt::LeftButton))
        takeValueAt(event->position().x());
}

void KPLevelIndicator::keyPressEvent(QKeyEvent* event)
{
    if (!mCell->isEditable())
        return QWidget::keyPressEvent(event);
    const double step = mCell->levelIndicatorStyle() == KPLevelIndicatorStyle::ContinuousCapacity
                            ? (mCell->maxValue() - mCell->minValue()) / 10.0
                            : 1.0;
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        userSetValue(doubleValue() + step);
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        userSetValue(doubleValue() - step);
    else
        QWidget::keyPressEvent(event);
}

void KPLevelIndicator::takeValueAt(double x)
{
    const double range = mCell->maxValue() - mCell->minValue();
    if (width() <= 0 || range <= 0)
        return;
    const double fraction = std::clamp(x / width(), 0.0, 1.0);
    if (mCell->levelIndicatorStyle() == KPLevelIndicatorStyle::ContinuousCapacity)
        return userSetValue(mCell->minValue() + fraction * range);
    // Whole units: the unit under the pointer counts, a point left of the first one is none.
    const double unitWidth = double(width()) / range;
    // With a width of 100 and a range of 0 to 5 a unit is 20 wide: x = 4 gives 0, x = 5 gives 1
    // and x = 45 gives 3. A drag to x = 110 gives 6, which the setter clamps to 5.
    userSetValue(x < unitWidth / 4 ? mCell->minValue() : mCell->minValue() + std::ceil(x / unitWidth));
}

void KPLevelIndicator::userSetValue(double value)
{
    const double before = doubleValue();
    setDoubleValue(value);
    // Compared after clamping, so an arrow key pressed at the end of the range calls no handler.
    if (doubleValue() != before && mChangeHandler)
        mChangeHandler();
}
