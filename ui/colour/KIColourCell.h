#pragma once

#include "ui/colour/KIDetachedCursorDrag.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class KPResponder;
class QPainter;

// What the colour controls' cells share: a control view that they redisplay and whose
// updateValues() and resetPosition() they call when it has them (invokable methods), a target
// and action sent through the action chain, and the drag with the cursor detached, whose steps
// and return point each cell maps. Cells draw and track in their control's y-up coordinates
// (origin at the bottom-left corner); the control flips once at paint time.
class KIColourCell
{
public:
    explicit KIColourCell(KIDetachedCursorDrag::Messages messages);
    virtual ~KIColourCell();
    KIColourCell(const KIColourCell&) = delete;
    KIColourCell& operator=(const KIColourCell&) = delete;

    // Draws in y-up coordinates.
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame) const = 0;

    // The drag, from the control's press (global position), moves and release.
    void trackMouse(const QPointF& globalPress);
    void continueTracking(const QPointF& global);
    void stopTracking();
    bool isTracking() const { return mDrag.isActive(); }
    KIDetachedCursorDrag& drag() { return mDrag; }

    QWidget* controlView() const { return mControlView; }
    void setControlView(QWidget* view) { mControlView = view; }
    KPResponder* target() const { return mTarget; }
    void setTarget(KPResponder* target) { mTarget = target; }
    QString action() const { return mAction; }
    void setAction(const QString& action) { mAction = action; }
    bool isEnabled() const { return !mControlView || mControlView->isEnabled(); }

    // The action to the target when both are set, then the control view's updateValues().
    void sendActionToTarget();
    // Sends the action alone, when both are set (the scroll wheel's report).
    void sendActionOnly();
    // Asks the control view to paint the cell again.
    void updateCell();
    // Calls the control view's resetPosition() when it has one.
    void resetControlPosition();

    // The control view's bounds as the y-up cell frame.
    QRectF cellFrame() const;
    // A point of the control view (y down) in the cell's y-up coordinates, and back.
    QPointF cellPoint(const QPointF& viewPoint) const;
    QPointF viewPoint(const QPointF& cellPoint) const;

protected:
    // The cell's mapping: its start state, each step's movement (y down) and where the cursor
    // goes back to (a y-up cell point; none leaves it where the button went down).
    virtual void dragWillBegin() {}
    virtual void dragStep(const QPointF& movement) = 0;
    virtual std::optional<QPointF> dragReturnPoint() const { return std::nullopt; }

private:
    KIDetachedCursorDrag mDrag;
    QPointer<QWidget> mControlView;
    KPResponder* mTarget = nullptr;
    QString mAction;
};

// Painting in y-up coordinates of a widget of the height: the painter's origin moves to the
// bottom-left corner and y turns up.
void kiFlipPainter(QPainter& painter, double height);
// Draws the image upright into a rectangle of a y-up painter.
void kiDrawImageUpright(QPainter& painter, const QImage& image, const QRectF& rect, double opacity = 1.0);
// The indicator ball of the wheel and square: the 10 × 10 square centred on the point, its oval
// filled gray and stroked light gray at width 1.
QRectF kiIndicatorRect(const QPointF& centre);
void kiDrawIndicatorBall(QPainter& painter, const QPointF& centre);
// A cursor call's failure, logged at level 0 with the tag "error" in "KorvaneUserInterface".
void kiLogControlFailure(const QString& message, const QString& className, const QString& method, const void* pointer);
