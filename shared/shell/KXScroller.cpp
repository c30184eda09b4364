/*
 * Paints in two layers: the slot colour over the whole widget, then the style's slider on top,
 * with the colour looked up afresh at each paint.
 */
#include "shared/shell/KXScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

KXScroller::KXScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KXScroller::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    update();
}

void KXScroller::setBackgroundColorProvider(QObject* provider)
{
    mBackgroundColorProvider = provider;
    // This repaint covers the change of provider; a later change of its property shows at the next
    // paint.
    update();
}

QColor KXScroller::slotColor() const
{
    // The QPointer turns null when the provider is destroyed, which brings back the bar's own
    // colour.
    if (mBackgroundColorProvider) {
        const QVariant provided = mBackgroundColorProvider->property("backgroundColor");
        if (provided.canConvert<QColor>() && provided.value<QColor>().isValid())
            return provided.value<QColor>();
    }
    return mBackgroundColor;
}

void KXScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = slotColor();
    if (color.isValid())
        painter.fillRect(rect(), color);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
