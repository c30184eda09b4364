/*
 * Breaks a string into lines and paints them, each line's shadow before the line itself. The
 * setters store a value and ask for a redraw, and no lines are kept, so draw() breaks the text
 * anew from the stored state and the layer's bounds. draw() decides whether there is room to wrap
 * and hands that to linesForText(), which depends on its arguments alone and so gives the same
 * lines without a layer.
 */
#include "platform/ui/KPTextLayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

std::shared_ptr<KPTextLayer> KPTextLayer::layer()
{
    return std::make_shared<KPTextLayer>();
}

void KPTextLayer::setString(const QString& string)
{
    if (mString == string)
        return;
    mString = string;
    setNeedsDisplay();
}

void KPTextLayer::setFont(const QFont& font)
{
    mFont = font;
    setNeedsDisplay();
}

void KPTextLayer::setFontSize(double size)
{
    mFont.setPointSizeF(size);
    setNeedsDisplay();
}

void KPTextLayer::setForegroundColor(const QColor& color)
{
    mForeground = color;
    setNeedsDisplay();
}

void KPTextLayer::setAlignment(Qt::Alignment alignment)
{
    mAlignment = alignment;
    setNeedsDisplay();
}

void KPTextLayer::setWrapped(bool wrapped)
{
    mWrapped = wrapped;
    setNeedsDisplay();
}

void KPTextLayer::setTruncatesAtEnd(bool truncates)
{
    mTruncatesAtEnd = truncates;
    setNeedsDisplay();
}

void KPTextLayer::setShadowOpacity(double opacity)
{
    mShadowOpacity = opacity;
    setNeedsDisplay();
}

void KPTextLayer::setShadowOffset(const QPointF& offset)
{
    mShadowOffset = offset;
    setNeedsDisplay();
}

QStringList KPTextLayer::linesForText(const QString& text, const QFont& font, double width, double height, bool wrapped,
                                      bool truncatesAtEnd)
{
    const QFontMetricsF metrics(font);
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // Without wrapping the height plays no part: the result is one line, however little room there
    // is.
    if (!wrapped) {
        lines << (truncatesAtEnd ? metrics.elidedText(text, Qt::ElideRight, width) : text);
        return lines;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString rest = text.mid(line.textStart());
        const bool lastOfText = line.textStart() + line.textLength() >= text.size();
        // Asks for room for this line and a whole one after it. With 12-point lines in a height of
        // 30, y = 0 passes (24) and y = 12 fails (36), so the second line is the last. The first
        // line is returned even when the height is below one line.
        const bool roomForNext = y + 2 * metrics.height() <= height;
        if (lastOfText || !roomForNext) {
            // The last line of the text can still be too wide when it is one word with no place to
            // break.
            const bool cut = !lastOfText || metrics.horizontalAdvance(rest.trimmed()) > width;
            // Eliding all the remaining text, not just this line's part, is what makes the
            // ellipsis appear when the line itself would fit.
            lines << (truncatesAtEnd && cut ? metrics.elidedText(rest.simplified(), Qt::ElideRight, width)
                                            : text.mid(line.textStart(), line.textLength()).trimmed());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        y += metrics.height();
    }
    layout.endLayout();
    return lines;
}

void KPTextLayer::draw(QPainter& painter, const QRectF&) const
{
    if (mString.isEmpty())
        return;
    const QRectF box = bounds();
    const QFontMetricsF metrics(mFont);
    // One line of room: no line breaking, only the cut at the end.
    const bool oneLine = !mWrapped || box.height() < 2 * metrics.height();
    const QStringList lines = linesForText(mString, mFont, box.width(), box.height(), !oneLine, mTruncatesAtEnd);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(float(mShadowOpacity * 0.6));
    painter.save();
    painter.setFont(mFont);
    double y = metrics.ascent();
    for (const QString& line : lines) {
        double x = 0;
        if (mAlignment & (Qt::AlignHCenter | Qt::AlignRight)) {
            const double advance = metrics.horizontalAdvance(line);
            // Centring wins when both flags are set. A line wider than the box gets a negative x:
            // 140 in 100 starts at -20.
            x = mAlignment & Qt::AlignHCenter ? (box.width() - advance) / 2.0 : box.width() - advance;
        }
        if (mShadowOpacity > 0.0) {
            // The platform blurs the shadow by 3 points: a dark copy one point down stands in.
            painter.setPen(shadow);
            // The offset's y grows upwards and the painter's downwards, hence the minus: the
            // default of -3 puts the shadow 4 points below the text.
            painter.drawText(QPointF(x + mShadowOffset.x(), y - mShadowOffset.y() + 1.0), line);
        }
        painter.setPen(mForeground);
        painter.drawText(QPointF(x, y), line);
        y += metrics.height();
    }
    painter.restore();
}
