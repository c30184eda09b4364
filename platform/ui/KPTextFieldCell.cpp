#include "platform/ui/KPTextFieldCell.h"

#include "platform/ui/KPFonts.h"

#include <QPainter>
#include <QTextOption>

KPTextFieldCell::KPTextFieldCell() : mTextColor(Qt::black), mFont(KPFonts::systemFont(11))
{
}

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
    if (placeholder)
        color.setAlphaF(color.alphaF() * 0.5f);
    painter.setPen(color);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(frame, placeholder ? mPlaceholder : text, option);
    painter.restore();
}
