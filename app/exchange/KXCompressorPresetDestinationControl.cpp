/*
 * Accepts drags of the preset type as copies and shows a text, with a small drawn mark once a
 * preset is chosen. A drop carries no preset to the delegate; it only calls performedDrop(), and
 * the delegate finds the dragged element itself. The display changes when setText() is called, not
 * through the drop.
 */
#include "app/exchange/KXCompressorPresetDestinationControl.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

KXCompressorPresetDestinationControl::KXCompressorPresetDestinationControl(QWidget* parent) : QFrame(parent)
{
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setMinimumHeight(48);
    setObjectName(QStringLiteral("compressorPresetDestination"));
}

// The flag is separate from the text because the invitation is text too, but is shown without the
// mark.
void KXCompressorPresetDestinationControl::setText(const QString& text, bool showsPreset)
{
    mText = text;
    mShowsPreset = showsPreset;
    setAccessibleName(text);
    update();
}

QSize KXCompressorPresetDestinationControl::sizeHint() const
{
    // Room for three lines of text, but at least the minimum height: a font height of 20 gives 60,
    // one of 14 gives 48 and not 42.
    return {240, qMax(48, fontMetrics().height() * 3)};
}

void KXCompressorPresetDestinationControl::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag whose source does not allow copying is refused here. Move events follow only an
    // accepted enter event, so they test the type alone.
    if (event->mimeData()->hasFormat(draggingType()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KXCompressorPresetDestinationControl::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(draggingType())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KXCompressorPresetDestinationControl::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(draggingType())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The delegate is not owned, so it must outlive the control or be reset to null.
    if (mDelegate)
        mDelegate->performedDrop();
    update();
}

void KXCompressorPresetDestinationControl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QRect area = contentsRect().adjusted(8, 4, -8, -4);
    if (mShowsPreset) {
        // The preset's mark: a small film frame drawn in place of an image file.
        const int side = qMin(area.height(), 24);
        // In an area 40 high the mark is 24 square and starts 7 below the top. The text area then
        // begins 31 to the right of the old left edge, as right() is the last column inside the
        // mark.
        const QRect mark(area.left(), area.center().y() - side / 2, side, side);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRoundedRect(mark.adjusted(0, 3, 0, -3), 2, 2);
        painter.fillRect(mark.adjusted(side / 3, side / 3 + 1, -side / 3, -side / 3 - 1),
                         palette().color(QPalette::Highlight));
        area.setLeft(mark.right() + 8);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // The text may wrap, so it is shortened only beyond twice the width, about two lines. Cutting
    // in the middle keeps its start and end.
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                     fontMetrics().elidedText(mText, Qt::ElideMiddle, area.width() * 2));
}
