/*
 * Turns a volume's free and total byte counts into coloured pie segments. A setter that receives a
 * different value rebuilds the segments through refresh, which hands them to the base chart.
 */
#include "app/browser/CapacityPieChartView.h"

CapacityPieChartView::CapacityPieChartView(QWidget* parent) : PieChartView(parent)
{
    // Without values yet, this gives a new chart its grey disc.
    refresh();
}

QColor CapacityPieChartView::usedColor(bool enabled)
{
    return enabled ? QColor::fromRgbF(0.98f, 0.208f, 0.063f, 1.0f) : QColor::fromRgbF(0.722f, 0.43f, 0.375f, 1.0f);
}

QColor CapacityPieChartView::freeColor(bool enabled)
{
    return enabled ? QColor::fromRgbF(0.324f, 1.0f, 0.0f, 1.0f) : QColor::fromRgbF(0.403f, 0.737f, 0.268f, 1.0f);
}

void CapacityPieChartView::setFreeBytes(const QVariant& bytes)
{
    if (bytes == mFreeBytes)
        return;
    mFreeBytes = bytes;
    refresh();
}

void CapacityPieChartView::setTotalBytes(const QVariant& bytes)
{
    if (bytes == mTotalBytes)
        return;
    mTotalBytes = bytes;
    refresh();
}

PieChartSegments CapacityPieChartView::capacitySegments() const
{
    const double total = mTotalBytes.toDouble();
    // Guards the division and also catches a missing total, which converts to 0. With 25 free of
    // 100, the free share is 0.25 and the used one 0.75.
    if (total > 0) {
        const float free = float(mFreeBytes.toDouble() / total);
        return {KXPieChartViewSegment::segmentWithValue(free, freeColor(mChartEnabled)),
                KXPieChartViewSegment::segmentWithValue(1.0 - free, usedColor(mChartEnabled))};
    }
    return {KXPieChartViewSegment::segmentWithValue(1.0, QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f))};
}

void CapacityPieChartView::refresh()
{
    setSegments(capacitySegments());
}
