#pragma once

#include "app/shell/PieChartView.h"

#include <QVariant>

// A volume's capacity as a pie: the free share first in green, the used rest in red, both in
// muted colours while the chart is disabled; one dark grey disc without a known capacity.
class CapacityPieChartView : public PieChartView
{
public:
    explicit CapacityPieChartView(QWidget* parent = nullptr);

    // The chart's own enabled state (the widget stays enabled); setting it does not redraw.
    bool isChartEnabled() const { return mChartEnabled; }
    void setChartEnabled(bool enabled) { mChartEnabled = enabled; }
    // Byte counts (numbers; no value counts as 0). A different value redraws.
    QVariant freeBytes() const { return mFreeBytes; }
    void setFreeBytes(const QVariant& bytes);
    QVariant totalBytes() const { return mTotalBytes; }
    void setTotalBytes(const QVariant& bytes);

    // The segments for the present values, free then used.
    PieChartSegments capacitySegments() const;

    // Draws the present values again (after the enabled state changed).
    void refresh();

    static QColor usedColor(bool enabled);
    static QColor freeColor(bool enabled);

private:
    bool mChartEnabled = true;
    QVariant mFreeBytes, mTotalBytes;
};
