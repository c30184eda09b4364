#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

// Gradient bands along the upper and lower edges: the top colour fading downward, the bottom
// colour fading upward, each band a whole number of points high (heights truncated). Any change
// of the four properties redraws at once.
class KXShadowView : public QWidget
{
public:
    explicit KXShadowView(QWidget* parent = nullptr);

    QColor topShadowColor() const { return mTopColor; }
    void setTopShadowColor(const QColor& color);
    QColor bottomShadowColor() const { return mBottomColor; }
    void setBottomShadowColor(const QColor& color);
    float topShadowHeight() const { return mTopHeight; }
    void setTopShadowHeight(float height);
    float bottomShadowHeight() const { return mBottomHeight; }
    void setBottomShadowHeight(float height);

    // The bands in the view's own (top-left) coordinates; empty for a height below 1.
    QRectF topBandRect() const;
    QRectF bottomBandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mTopColor;
    QColor mBottomColor;
    float mTopHeight = 1.0f;
    float mBottomHeight = 0.0f;
};
