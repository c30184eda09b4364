#pragma once

#include "platform/ui/KPLayerHostWidget.h"

#include <QColor>
#include <QList>

// A small horizontal bar chart: one bar per value, from top to bottom with equal gaps, each as
// wide as its value's share of the view's width. The bars are layers placed by constraints on
// the view's root layer, so they follow its size with no drawing code of their own.
class KXBarView : public KPLayerHostWidget
{
public:
    explicit KXBarView(QWidget* parent = nullptr);
    ~KXBarView() override;

    // One bar per value, each value the bar's width as a fraction of the view's (not clamped).
    void setLevels(const QList<double>& levels);

    QList<QColor> colors() const { return mColors; }
    // Recolours the bars cyclically; none gives them all grey 0.5.
    void setColors(const QList<QColor>& colors);

    const QList<KPLayer::Ref>& barLayers() const { return mBarLayers; }

private:
    QList<KPLayer::Ref> mBarLayers;
    QList<QColor> mColors;
};
