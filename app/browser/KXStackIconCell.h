#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QFont;
class QPainter;

// The fold button of a stack's grid item: a small double frame with the number of versions in
// the stack. A paint helper with a hover (highlighted) state; geometry is in the item's y-up
// numbers (origin bottom left), drawing flips them once.
class KXStackIconCell
{
public:
    // Hit anywhere in the cell: content area plus trackable area.
    static constexpr int kHitTestResult = 5;

    quint32 stackItemCount() const { return mStackItemCount; }
    void setStackItemCount(quint32 count) { mStackItemCount = count; }
    bool isHighlighted() const { return mHighlighted; }
    void mouseEntered() { mHighlighted = true; }
    void mouseExited() { mHighlighted = false; }
    // A copy starts in the initial state (count 0, not highlighted).
    KXStackIconCell copy() const { return KXStackIconCell(); }
    int hitTestForPoint(const QPointF&, const QRectF&) const { return kHitTestResult; }

    // F: the front frame of a cell frame; B: F moved by (3, 3).
    static QRectF frontFrame(const QRectF& cellFrame);
    static QRectF backFrame(const QRectF& cellFrame);
    // Where the count's text of that size goes: centred over F, its bottom 1 below F's.
    static QRectF textRect(const QRectF& cellFrame, const QSizeF& textSize);
    QColor lineColor() const;
    static QColor fillColor();
    static QFont textFont();

    // Draws the y-up cell frame into a y-down painter over an item of that height.
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame, qreal itemHeight) const;

private:
    quint32 mStackItemCount = 0;
    bool mHighlighted = false;
};
