/*
 * Paints two fading bands over a translucent widget, one along each horizontal edge. The setters
 * store a value and ask for a repaint; painting then takes its geometry from the two band methods,
 * so callers of those see the same rectangles that are drawn.
 */
#include "app/browser/KXShadowView.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

KXShadowView::KXShadowView(QWidget* parent) : QWidget(parent)
{
    mTopColor = QColor(0, 0, 0);
    mTopColor.setAlphaF(0.3f);
    mBottomColor = QColor(255, 255, 255);
    mBottomColor.setAlphaF(0.5f);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KXShadowView::setTopShadowColor(const QColor& color)
{
    mTopColor = color;
    update();
}

void KXShadowView::setBottomShadowColor(const QColor& color)
{
    mBottomColor = color;
    update();
}

void KXShadowView::setTopShadowHeight(float height)
{
    mTopHeight = height;
    update();
}

void KXShadowView::setBottomShadowHeight(float height)
{
    mBottomHeight = height;
    update();
}

QRectF KXShadowView::topBandRect() const
{
    // A height of 2.7 gives 2 points, and 0.9 gives 0 and thus an empty rectangle.
    const qreal height = std::trunc(mTopHeight);
    return height > 0 ? QRectF(0, 0, width(), height) : QRectF();
}

QRectF KXShadowView::bottomBandRect() const
{
    const qreal height = std::trunc(mBottomHeight);
    // The local height hides the widget's method, hence this->. In a view 100 high, a band of 2
    // starts at y 98.
    return height > 0 ? QRectF(0, this->height() - height, width(), height) : QRectF();
}

void KXShadowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const auto band = [&](const QRectF& rect, const QColor& color, bool fromTop) {
        if (rect.isEmpty())
            return;
        // Same colour at zero alpha, so only the opacity changes along the gradient.
        QColor clear = color;
        clear.setAlpha(0);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, fromTop ? color : clear);
        gradient.setColorAt(1, fromTop ? clear : color);
        painter.fillRect(rect, gradient);
    };
    band(topBandRect(), mTopColor, true);
    // Drawn last, so it lies over the top band where the two overlap in a low view.
    band(bottomBandRect(), mBottomColor, false);
}
