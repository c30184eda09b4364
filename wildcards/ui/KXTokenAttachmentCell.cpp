/*
 * Paints one pill-shaped token in layers from the outside in, each smaller capsule covering all
 * but a thin rim of the one below. Drawing enters through drawWithFrame(), which lays down the
 * capsules, then the title, then the arrow at the right. The highlighted flag picks the set of
 * colours and the scale fixes the thickness of rims, shadow and arrow edge, so both must be set
 * before drawing. The drawing methods are const and leave the cell unchanged.
 */
#include "wildcards/ui/KXTokenAttachmentCell.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

struct KXTokenGradient
{
    // The start colour ends up at the bottom edge of the filled rectangle, the end colour at the
    // top.
    QColor start;
    QColor end;
};

// The shared drawing resources, made once.
struct KXTokenResources
{
    KXTokenGradient a{{217, 228, 254}, {195, 212, 250}};
    KXTokenGradient b{{164, 184, 230}, {122, 128, 199}};
    KXTokenGradient c{{226, 234, 254}, {206, 221, 250}};
    KXTokenGradient d{{80, 127, 251}, {65, 107, 236}};
    KXTokenGradient e{{51, 95, 248}, {42, 47, 233}};
    KXTokenGradient f{{92, 137, 251}, {76, 116, 236}};
    KXTokenGradient g{{111, 140, 222}, {58, 91, 203}};
    QColor light{246, 249, 254};
};

const KXTokenResources& kxTokenResources()
{
    // A function-local static is built on the first call, so no colour is constructed before
    // drawing first asks for one.
    static const KXTokenResources resources;
    return resources;
}

bool kxNeedsAlignment(double scale)
{
    // The tolerance absorbs rounding noise in a scale that is meant to be 1. Within it rectangles
    // keep their fractional coordinates.
    return scale < 0.99 || scale > 1.01;
}

// Each edge is rounded by itself to a whole device pixel, so width and height may change slightly.
// At scale 2 a left edge of 3.3 becomes 6.6, rounds to 7 and comes back as 3.5.
QRectF kxAligned(const QRectF& rect, double scale)
{
    const double left = std::round(rect.left() * scale) / scale;
    const double top = std::round(rect.top() * scale) / scale;
    const double right = std::round(rect.right() * scale) / scale;
    const double bottom = std::round(rect.bottom() * scale) / scale;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// At 90 degrees: from the start colour at the bottom to the end colour at the top.
void kxFillWithGradient(QPainter& painter, const QPainterPath& path, const QRectF& rect, const KXTokenGradient& gradient)
{
    QLinearGradient fill(rect.bottomLeft(), rect.topLeft());
    fill.setColorAt(0, gradient.start);
    fill.setColorAt(1, gradient.end);
    painter.fillPath(path, fill);
}

QPainterPath kxCapsule(const QRectF& rect)
{
    // A corner radius of half the height turns the short sides into half circles.
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

} // namespace

KXTokenAttachmentCell::Capsules KXTokenAttachmentCell::capsulesForFrame(const QRectF& frame, double scale)
{
    // One device pixel in points. At scale 2 the inset is 0.5, so a frame from 0 to 40 gives a
    // middle capsule from 0.5 to 39.5 and an inner one from 1 to 39.
    const double inset = 1.0 / scale;
    Capsules capsules{frame, frame.adjusted(inset, inset, -inset, -inset),
                      frame.adjusted(2 * inset, 2 * inset, -2 * inset, -2 * inset)};
    if (kxNeedsAlignment(scale)) {
        capsules.outer = kxAligned(capsules.outer, scale);
        capsules.middle = kxAligned(capsules.middle, scale);
        capsules.inner = kxAligned(capsules.inner, scale);
    }
    return capsules;
}

void KXTokenAttachmentCell::setTokenBackgroundColor(double red, double green, double blue, double alpha)
{
    mBackgroundRed = red;
    mBackground = QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

bool KXTokenAttachmentCell::darkensOuterCapsule() const
{
    // Of the 8-bit red values only 109 falls inside, as 109 / 255 is about 0.4275, while 108 gives
    // 0.4235 and 110 gives 0.4314. The initial 222 / 255 is outside.
    return mBackgroundRed > 0.427 && mBackgroundRed < 0.428;
}

void KXTokenAttachmentCell::drawTokenWithFrame(QPainter& painter, const QRectF& frame, QWidget*) const
{
    const KXTokenResources& r = kxTokenResources();
    const Capsules capsules = capsulesForFrame(frame, mScale);
    const QPainterPath outer = kxCapsule(capsules.outer);
    // The order matters: each fill covers the centre of the previous one and leaves its rim
    // visible.
    kxFillWithGradient(painter, outer, capsules.outer, mHighlighted ? r.e : r.b);
    kxFillWithGradient(painter, kxCapsule(capsules.middle), capsules.middle, mHighlighted ? r.f : r.c);
    kxFillWithGradient(painter, kxCapsule(capsules.inner), capsules.inner, mHighlighted ? r.d : r.a);
    if (darkensOuterCapsule()) {
        // Qt has no plus-darker mode; darken is the nearest.
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        QColor shade(32, 59, 167);
        shade.setAlphaF(0.1);
        painter.fillPath(outer, shade);
        painter.restore();
    }
}

std::optional<KXTokenAttachmentCell::TextShadow> KXTokenAttachmentCell::textShadow() const
{
    if (!mHighlighted)
        return std::nullopt;
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.3);
    // The offset is one device pixel downwards, whatever the scale.
    return TextShadow{shadow, QPointF(0, 1.0 / mScale)};
}

QImage KXTokenAttachmentCell::arrowInHighlightedState(bool highlighted) const
{
    // Rounding up keeps the whole arrow inside the image: at scale 1.5 the 10.5 by 9 pixels become
    // 11 by 9.
    QImage image(QSize(int(std::ceil(7 * mScale)), int(std::ceil(6 * mScale))), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the paths below can be given in points.
    image.setDevicePixelRatio(mScale);
    // A new QImage has undefined contents, so it must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double px = 1.0 / mScale;
    // The image's vertical axis grows downwards.
    QPainterPath one;
    // Two equal triangles, the second one device pixel lower. At scale 2 the first spans 0 to 5.5
    // and the second 0.5 to 6.
    one.moveTo(0, 0);
    one.lineTo(7, 0);
    one.lineTo(3.5, 6 - px);
    one.closeSubpath();
    QPainterPath two;
    two.moveTo(0, px);
    two.lineTo(7, px);
    two.lineTo(3.5, 6);
    two.closeSubpath();
    // Whichever triangle is painted first shows only as a one-pixel edge: a dark one above the
    // light arrow when highlighted, a white one below the blue arrow otherwise.
    if (highlighted) {
        QColor shade(Qt::black);
        shade.setAlphaF(0.2);
        painter.fillPath(one, shade);
        painter.fillPath(two, kxTokenResources().light);
    } else {
        QColor white(Qt::white);
        white.setAlphaF(0.75);
        painter.fillPath(two, white);
        kxFillWithGradient(painter, one, QRectF(0, 0, 7, 6), kxTokenResources().g);
    }
    return image;
}

QRectF KXTokenAttachmentCell::pullDownRectForBounds(const QRectF& platformRect) const
{
    QRectF rect = platformRect.translated(-1, mHighlighted ? 0 : 1);
    if (kxNeedsAlignment(mScale))
        rect = kxAligned(rect, mScale);
    return rect;
}

void KXTokenAttachmentCell::drawWithFrame(QPainter& painter, const QRectF& frame, bool hasMenu, QWidget* view) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawTokenWithFrame(painter, frame, view);
    const double arrowWidth = hasMenu ? 12.0 : 0.0;
    // The title keeps 6 points free at both ends, and 12 more at the right for the arrow. A frame
    // from 0 to 100 with a menu leaves 6 to 82.
    const QRectF title = frame.adjusted(6, 0, -6 - arrowWidth, 0);
    painter.setFont(mFont);
    // The shadow goes first so that the title covers it.
    if (const auto shadow = textShadow()) {
        painter.setPen(shadow->color);
        painter.drawText(title.translated(shadow->offset), Qt::AlignVCenter | Qt::AlignLeft, mString);
    }
    painter.setPen(mHighlighted ? QColor(Qt::white) : mTextColor);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft, mString);
    if (hasMenu) {
        // With a right edge of 100 and a centre at 10 this starts at (88, 7). At scale 1 the arrow
        // is then drawn at (87, 8), or at (87, 7) when highlighted.
        const QRectF platform(frame.right() - arrowWidth, frame.center().y() - 3, 7, 6);
        painter.drawImage(pullDownRectForBounds(platform).topLeft(), pullDownImage());
    }
    painter.restore();
}
