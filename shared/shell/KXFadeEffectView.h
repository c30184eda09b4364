#pragma once

#include <QColor>
#include <QGradientStops>
#include <QWidget>

// A strip that fades from its colour at one edge to clear at the other: opaque at the top edge,
// or at the bottom edge when topDown. The gradient is built once per colour.
class KXFadeEffectView : public QWidget
{
public:
    explicit KXFadeEffectView(QWidget* parent = nullptr);

    bool topDown() const { return mTopDown; }
    void setTopDown(bool topDown);
    QColor fadeColor() const { return mFadeColor; }
    // An invalid colour and the colour already held are ignored.
    void setFadeColor(const QColor& color);
    int gradientBuilds() const { return mGradientBuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mTopDown = false;
    QColor mFadeColor;
    QGradientStops mStops;
    int mGradientBuilds = 0;
};
