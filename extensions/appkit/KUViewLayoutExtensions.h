#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QWidget;

// Frame-based layout of a view's subviews. The geometry works on frames in the superview's
// coordinates, in doubles; `flipped` selects the branches for views whose y grows downward.
// Widgets are flipped: the widget functions below call it with flipped true and round the
// frames to whole pixels. Layout codes: 0 a row, anything else a column. Sizing directions:
// 1 width only, 2 height only, anything else both. A border's width is the horizontal margin,
// its height the vertical one. Nothing reports an error.
namespace KUViewLayout {

struct Frames
{
    QRectF view;
    QList<QRectF> subviews;
};

// Stacks the subviews one after another; a column in a view that is not flipped grows the view
// (its origin moving up by the growth). Subviews do not follow a growth here.
Frames layoutSubviews(const Frames& frames, int layout, bool remainOtherValue, bool flipped);
// Indexes of the subviews sorted by the origin narrowed to float: 0 by x ascending, 1 by y
// descending, any other code leaves the order.
QList<int> sortedWithLayout(const QList<QRectF>& subviews, int layout);
// Moves the subviews to the border and sizes the view to them, keeping its origin.
Frames trimToSubviews(const Frames& frames, const QSizeF& border);
// The view's frame sized to the extent of its subviews (which stay where they are).
QRectF sizeToSubviews(const Frames& frames, int direction, bool flipped);
// The frame from the superview's size less the border (a zero size without a superview).
QRectF sizeToSuperview(const QRectF& frame, const QSizeF& superviewSize, int direction, const QSizeF& border);
QPointF upperLeftCorner(const QRectF& frame);
QRectF withUpperLeftCorner(const QRectF& frame, const QPointF& corner);
// The platform's rectangle text, "{{x, y}, {width, height}}".
QString rectText(const QRectF& rect);

} // namespace KUViewLayout

// The same on widgets: a widget's subviews are its direct child widgets in child order.
QString kuSubviewDescription(const QWidget* view, unsigned indentation = 0);
void kuLayoutSubviews(QWidget* view, int layout, bool remainOtherValue = false);
QList<QWidget*> kuSubviewsSortedWithLayout(const QWidget* view, int layout);
void kuTrimToSubviews(QWidget* view, const QSizeF& border = QSizeF(0, 0));
void kuSizeToSubviews(QWidget* view, int direction = 0);
void kuSizeToSuperview(QWidget* view, int direction = 0, const QSizeF& border = QSizeF(0, 0));
// Buttons, sliders, spin boxes, combo boxes, line edits and item views, the receiver included.
void kuDisableAllSubcontrols(QWidget* view);
void kuEnableAllSubcontrols(QWidget* view);
// Deletes every direct child widget (later, so that one inside its own event is safe); a child
// the caller keeps is taken out of the view first.
void kuRemoveAllSubviews(QWidget* view);
// The receiver, then every nested child widget, depth first.
QList<QWidget*> kuAllSubviews(QWidget* view);
QPointF kuUpperLeftCorner(const QWidget* view);
void kuSetUpperLeftCorner(QWidget* view, const QPointF& corner);
// Adds the subview pinned to all four edges of the view: every such subview fills the view
// through a grid layout without margins, in the view's own layout when it has one.
void kuAddConstrainedBasedSubview(QWidget* view, QWidget* subview);
