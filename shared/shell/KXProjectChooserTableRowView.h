#pragma once

#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QColor>
#include <QRectF>
#include <functional>

class QPainter;

// The background of one project row: the hover gradient while the pointer is over it, else the
// current-project gradient when it is marked; hover wins. Text on it is light.
class KXProjectChooserTableRowView
{
public:
    KXProjectChooserTableRowView();

    bool mouseInside() const { return mMouseInside; }
    void setMouseInside(bool inside);
    bool markedAsCurrent() const { return mMarkedAsCurrent; }
    void setMarkedAsCurrent(bool marked);
    // Called when a changed value needs the row drawn again.
    void setRedisplay(std::function<void()> redisplay) { mRedisplay = std::move(redisplay); }

    using Gradient = KXGradientSelectionDrawer::Gradient;
    Gradient highlightGradient() const { return mHighlightGradient; }
    Gradient markedAsCurrentGradient() const { return mMarkedAsCurrentGradient; }

    void drawBackgroundInRect(QPainter& painter, const QRectF& bounds) const;

private:
    bool mMouseInside = false;
    bool mMarkedAsCurrent = false;
    Gradient mHighlightGradient;
    Gradient mMarkedAsCurrentGradient;
    std::function<void()> mRedisplay;
};
