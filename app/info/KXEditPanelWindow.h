#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

// Whether a drag that starts at the point (window coordinates, y downward) moves the panel: not
// when it starts within 40 points of the right and 20 points of the bottom edge.
bool kxEditPanelDragMoves(QPointF locationInWindow, QSizeF windowSize);
// The panel's new top-left corner for the pointer at the global position when the drag began
// at initialLocation in the window: never above the screen's top (y downward); free at the
// other sides.
QPointF kxEditPanelDragOrigin(QPointF globalPosition, QPointF initialLocation, const QRectF& screenFrame);

// The window of an edit panel: frameless, translucent, a tool window of its parent; moved by
// dragging its background.
class EditPanel : public QWidget
{
public:
    explicit EditPanel(QWidget* parent = nullptr);
    bool shouldRedoInitials() const { return mShouldRedoInitials; }
    bool shouldDrag() const { return mShouldDrag; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool mShouldDrag = false;
    bool mShouldRedoInitials = true;
    QPointF mInitialLocation;
    QRectF mScreenFrame;
};

// The panel's bubble: rounded body 20 points in from both sides, its arrow on the left (or the
// right) 53 points below the top, filled with the "editbackground" artwork.
class EditPanelContentView : public QWidget
{
public:
    explicit EditPanelContentView(QWidget* parent = nullptr);
    bool arrowRight() const { return mArrowRight; }
    // Repaints only when the side changes.
    void setArrowRight(bool flag);
    // The bubble outline in the view's coordinates (y downward).
    QPainterPath bubblePath() const;
    int repaintRequests() const { return mRepaintRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mArrowRight = false;
    int mRepaintRequests = 0;
};

class KPAttributedString;

// The text field of typed timecodes; shows the colours of a coloured copy of its text.
class TimecodeTextField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // The foreground colours of the text's runs, drawn over the field's own text.
    void showColouredText(const KPAttributedString& text);
};

// A section header: a grey gradient with a blue line and a shadow band below it, the title in
// white 4 points from the top-left corner.
class KXInfoSeparatorBox : public QFrame
{
public:
    explicit KXInfoSeparatorBox(const QString& title = QString(), QWidget* parent = nullptr);
    QString title() const { return mTitle; }
    void setTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mTitle;
};
