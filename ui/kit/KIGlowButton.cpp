/*
 * Paints a pill-shaped button and wraps it as a widget. On each paint the widget puts its pressed
 * state into the cell and passes the frame, enabled flag, selected flag and text to drawWithFrame,
 * which stores the two flags and then draws background, border and title in that order. The
 * colours, the gradient and the glow are all worked out from these stored flags, so they must be
 * set before a drawing method runs.
 */
#include "ui/kit/KIGlowButton.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

QPainterPath KIGlowButtonCell::pillPath(const QRectF& frame)
{
    // The inset of 2 keeps the border and part of the glow inside the frame. A frame 22 high
    // leaves a pill 18 high, whose radius of 9 makes the ends half circles.
    const QRectF inner = frame.adjusted(2, 2, -2, -2);
    QPainterPath path;
    path.addRoundedRect(inner, inner.height() * 0.5, inner.height() * 0.5);
    return path;
}

QColor KIGlowButtonCell::backgroundColor() const
{
    return QColor::fromRgbF(mHighlighted || mEnabled ? 0.5f : 0.4f, mHighlighted || mEnabled ? 0.5f : 0.4f,
                            mHighlighted || mEnabled ? 0.5f : 0.4f, 1.0f);
}

QColor KIGlowButtonCell::borderColor() const
{
    // Being pressed counts only while enabled: a disabled button gets 0.4 even when highlighted.
    const float alpha = mEnabled ? (mHighlighted ? 1.0f : 0.6f) : 0.4f;
    return QColor::fromRgbF(1, 1, 1, alpha);
}

QColor KIGlowButtonCell::titleColor() const
{
    return QColor::fromRgbF(1, 1, 1, mEnabled ? 1.0f : 0.4f);
}

QFont KIGlowButtonCell::titleFont()
{
    // 13 points of the kit, a point being a device-independent pixel.
    QFont font = KPFonts::fontNamed(QStringLiteral("Miso Bold"), 13).value_or(KPFonts::boldSystemFont(13));
    // Set again in pixels, so the named font and the fallback come out at the same size.
    font.setPixelSize(13);
    return font;
}

void KIGlowButtonCell::drawWithFrame(QPainter* painter, const QRectF& frame, bool enabled, bool selected, const QString& title)
{
    mEnabled = enabled;
    mOnState = selected;
    drawBackground(painter, frame);
    drawBorder(painter, frame);
    drawTitle(painter, title, frame);
}

void KIGlowButtonCell::drawBackground(QPainter* painter, const QRectF& frame) const
{
    const QPainterPath pill = pillPath(frame);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(pill, backgroundColor());
    // The gradient covers the grey completely; a selected but disabled button keeps the grey.
    if (drawsGradient()) {
        const QRectF box = pill.boundingRect();
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0.0, QColor::fromRgbF(0.364f, 0.582f, 0.843f, 1.0f));
        gradient.setColorAt(0.9, QColor::fromRgbF(0.184f, 0.401f, 0.75f, 1.0f));
        gradient.setColorAt(1.0, QColor::fromRgbF(0.535f, 0.706f, 0.888f, 1.0f));
        painter->fillPath(pill, gradient);
    }
    painter->restore();
}

void KIGlowButtonCell::drawBorder(QPainter* painter, const QRectF& frame) const
{
    const QPainterPath pill = pillPath(frame);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (glows()) {
        // The blue glow: the border's shadow, offset (2, 0), blurred over 4 points.
        const QColor glow = QColor::fromRgbF(0.535f, 0.619f, 1.0f, 1.0f);
        // The pens are 8, 6, 4 and 2 wide and each lays down the same faint shade, so the overlaps
        // are densest along the outline and fade out to 4 points on either side.
        for (int ring = 4; ring >= 1; --ring) {
            QColor shade = glow;
            shade.setAlphaF(0.18f);
            painter->setPen(QPen(shade, ring * 2.0));
            painter->drawPath(pill.translated(2.0, 0.0));
        }
    }
    painter->setPen(QPen(borderColor(), 1.0));
    painter->drawPath(pill);
    painter->restore();
}

QRectF KIGlowButtonCell::titleRect(const QString& title, const QRectF& frame) const
{
    const QSizeF size = QFontMetricsF(titleFont()).size(Qt::TextSingleLine, title);
    // The frame's own x is not added, so the frame must start at 0, as the widget's rect() does. A
    // title 40 wide in a frame 100 wide starts at x 30.
    return QRectF(QPointF((frame.width() - size.width()) * 0.5, -2.0), size);
}

QRectF KIGlowButtonCell::drawTitle(QPainter* painter, const QString& title, const QRectF& frame) const
{
    const QRectF rect = titleRect(title, frame);
    painter->save();
    painter->setFont(titleFont());
    painter->setPen(titleColor());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    painter->restore();
    return rect;
}

KIGlowButton::KIGlowButton(QWidget* parent) : QAbstractButton(parent)
{
    // Momentary: a click highlights while the mouse is down; the owner sets selected.
    setCheckable(false);
}

void KIGlowButton::setSelected(bool selected)
{
    mSelected = selected;
    update();
}

QSize KIGlowButton::sizeHint() const
{
    const QSizeF text = QFontMetricsF(KIGlowButtonCell::titleFont()).size(Qt::TextSingleLine, this->text());
    // The text gets 12 points on each side, its width cut to whole points: 40.7 gives 64.
    return QSize(int(text.width()) + 24, 22);
}

void KIGlowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    mCell.mHighlighted = isDown();
    mCell.drawWithFrame(&painter, QRectF(rect()), isEnabled(), mSelected, text());
}
