/*
 * Paints a vertical fade whose stops are cached per colour; the direction is applied at each
 * paint, so only a colour change empties the cache.
 */
#include "shared/shell/KXFadeEffectView.h"

#include <QLinearGradient>
#include <QPainter>

KXFadeEffectView::KXFadeEffectView(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to the content beneath the strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KXFadeEffectView::setTopDown(bool topDown)
{
    if (topDown == mTopDown)
        return;
    mTopDown = topDown;
    update();
}

void KXFadeEffectView::setFadeColor(const QColor& color)
{
    if (!color.isValid() || color == mFadeColor)
        return;
    mFadeColor = color;
    mStops.clear();
    update();
}

void KXFadeEffectView::paintEvent(QPaintEvent*)
{
    if (mStops.isEmpty()) {
        const QColor color = mFadeColor.isValid() ? mFadeColor : QColor(Qt::black);
        QColor quarter = color;
        quarter.setAlphaF(0.25f);
        QColor clear = color;
        clear.setAlphaF(0);
        // Half way along, the opacity is already down to a quarter, so the fade falls faster near
        // the solid edge than a straight ramp.
        mStops = {{0.0, color}, {0.5, quarter}, {1.0, clear}};
        ++mGradientBuilds;
    }
    const QRectF bounds(rect());
    QLinearGradient gradient(mTopDown ? bounds.bottomLeft() : bounds.topLeft(),
                             mTopDown ? bounds.topLeft() : bounds.bottomLeft());
    gradient.setStops(mStops);
    QPainter(this).fillRect(bounds, gradient);
}
