/*
 * Draws a cell's text, or its placeholder when the text is empty, as wrapped lines clipped to the
 * frame. The public entry point passes straight to the interior drawing, which lays the text out
 * afresh on each call.
 */
#include "platform/ui/KPTextFieldCell.h"

#include "platform/ui/KPFonts.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

KPTextFieldCell::KPTextFieldCell() : mTextColor(Qt::black), mFont(KPFonts::systemFont(11)) {}

void KPTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget* view)
{
    drawInteriorWithFrame(painter, frame, text, view);
}

void KPTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget*)
{
    const bool placeholder = text.isEmpty();
    if (placeholder && mPlaceholder.isEmpty())
        return;
    painter.save();
    painter.setFont(mFont);
    QColor color = mTextColor;
    // Halves the text colour's own alpha, so an already translucent colour gets fainter still: 0.8
    // becomes 0.4.
    if (placeholder)
        color.setAlphaF(color.alphaF() * 0.5f);
    painter.setPen(color);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines follow each other at the cell's line height, whatever the font's own leading.
    QTextLayout layout(placeholder ? mPlaceholder : text, mFont);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A frame of negative width is laid out as if it had none.
        line.setLineWidth(std::max(0.0, frame.width()));
        line.setPosition(QPointF(0, y));
        y += mLineHeight > 0 ? mLineHeight : line.height();
    }
    layout.endLayout();
    // Lines are not limited to the frame's height, so the clip cuts off those below it.
    painter.setClipRect(frame, Qt::IntersectClip);
    layout.draw(&painter, frame.topLeft());
    painter.restore();
}
