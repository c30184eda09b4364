#pragma once

#include <QGradientStops>
#include <QRectF>
#include <QWidget>

// A horizontal divider: a line half a point high across the full width at the vertical middle,
// white fading to 0.2 alpha over the outer tenths at both ends. No border, no title.
class KXGradientLineBox : public QWidget
{
public:
    using QWidget::QWidget;

    QRectF lineRect() const;
    static QGradientStops lineStops();

protected:
    void paintEvent(QPaintEvent* event) override;
};
