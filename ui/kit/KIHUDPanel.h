#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

// A frameless, translucent, shadowed tool window that never takes the focus and shows without
// activating; dragging its background moves it. Under X11 the drag keeps its top edge below the
// top of the screen's available area; under Wayland, where clients cannot place their windows,
// the press hands the move to the compositor and no limit applies.
class KIHUDPanel : public QWidget
{
public:
    explicit KIHUDPanel(const QRect& contentRect = QRect(), QWidget* parent = nullptr);

    qint64 tag() const { return mTag; }
    void setTag(qint64 tag) { mTag = tag; }
    bool isDragging() const { return mDragging; }
    QPointF initialLocation() const { return mInitialLocation; }
    bool canBecomeKeyWindow() const { return false; }
    // The colour the background is filled with (none: a clear background).
    QColor bottomBackgroundColor() const { return mBottomBackgroundColor; }
    void setBottomBackgroundColor(const QColor& color);
    bool acceptsFirstResponder() const { return false; }

    // The window's new origin for the pointer at a global position: the pointer less the offset
    // of the press, lowered so that the top stays at or below the available area's top.
    static QPoint draggedOrigin(const QPointF& globalPosition, const QPointF& initialLocation, const QRect& available);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF mInitialLocation;
    QColor mBottomBackgroundColor;
    qint64 mTag = 0;
    bool mDragging = false;
};
