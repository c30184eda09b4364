/*
 * Draws a small text button whose bezel follows the title rather than the widget's bounds. On each
 * paint the button measures its title, gives that frame to the cell, then has the cell draw the
 * bezel and the title over it. The cell keeps the bezel path between paints, and the button's
 * enter and leave events switch the hover background.
 */
#include "shared/shell/KXTinyRecessedButton.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
constexpr qreal kxTinyBezelMargin = 2;
constexpr qreal kxTinyBezelRadius = 4;

QColor kxTinyBezelStroke()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f); // the system grey
}
} // namespace

void KXTinyRecessedButtonCell::setTitleFrame(const QRectF& frame)
{
    if (frame == mTitleFrame)
        return;
    mTitleFrame = frame;
    updateBezelRectToChangedTitleFrame();
}

void KXTinyRecessedButtonCell::updateBezelRectToChangedTitleFrame()
{
    // Grows the title frame by 2 on each side: a title at (10, 5) sized 20 by 12 gets a bezel at
    // (8, 3) sized 24 by 16.
    const QRectF bezel = mTitleFrame.adjusted(-kxTinyBezelMargin, -kxTinyBezelMargin, kxTinyBezelMargin, kxTinyBezelMargin);
    QPainterPath path;
    path.addRoundedRect(bezel, kxTinyBezelRadius, kxTinyBezelRadius);
    // The half-pixel shift puts a 1-wide stroke on pixel centres where the edges have whole
    // coordinates; without it such edges would blur over two pixels.
    mBezelPath = path.translated(0.5, 0.5);
    ++mBezelPathBuilds;
}

QRectF KXTinyRecessedButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame, const QWidget* view)
{
    // In paintEvent the cell already holds this frame, so no second path is built.
    setTitleFrame(frame);
    painter.save();
    painter.setFont(view ? view->font() : KPFonts::systemFont(9));
    painter.setPen(QColor::fromRgbF(0.86f, 0.86f, 0.86f));
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
    return frame;
}

// The frame argument is not used: the shape is the stored path, so setTitleFrame must come first.
// Pressed wins over hovered.
void KXTinyRecessedButtonCell::drawBezelWithFrame(QPainter& painter, const QRectF&, const QWidget* view) const
{
    QColor fill;
    if (mHighlighted)
        fill = QColor::fromRgbF(0, 0, 0);
    else if (const auto* button = dynamic_cast<const KXTinyRecessedButton*>(view); button && button->showBackground())
        fill = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    else
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kxTinyBezelStroke(), 1.0);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawPath(mBezelPath);
    painter.restore();
}

KXTinyRecessedButton::KXTinyRecessedButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(KPFonts::systemFont(9));
    setAttribute(Qt::WA_Hover);
}

void KXTinyRecessedButton::setShowBackground(bool show)
{
    if (show == mShowBackground)
        return;
    mShowBackground = show;
    update();
}

QRectF KXTinyRecessedButton::titleRect() const
{
    const QFontMetricsF metrics(font());
    const QSizeF size(metrics.horizontalAdvance(text()), metrics.height());
    // Only the origin is rounded, to start the text on a whole pixel: width 50 and text 23.4 give
    // 13.3, so 13.
    return QRectF(QPointF(std::round((width() - size.width()) / 2), std::round((height() - size.height()) / 2)), size);
}

QSize KXTinyRecessedButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves about 3 above and below the text, enough for the bezel's margin of 2, its half-pixel
    // shift and half its stroke.
    return QSizeF(metrics.horizontalAdvance(text()) + 10, metrics.height() + 6).toSize();
}

void KXTinyRecessedButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setShowBackground(true);
}

void KXTinyRecessedButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setShowBackground(false);
}

void KXTinyRecessedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    mCell.setHighlighted(isDown());
    const QRectF title = titleRect();
    // Must precede the bezel drawing, which would otherwise use the previous title's path.
    mCell.setTitleFrame(title);
    mCell.drawBezelWithFrame(painter, QRectF(rect()), this);
    mCell.drawTitle(painter, text(), title, this);
}
