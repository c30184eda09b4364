/*
 * Draws and drives a slider that is linear unless a circular cell has been set. In the linear case
 * the widget works out where ticks and knob lie from its size, range and value, and its
 * KISliderCell fits them to the artwork and paints them. Mouse points run the same mapping
 * backwards, from a position to a whole value. A circular cell takes over the painting, the left
 * button and the total value. Changes of size or tick count go through fitTickMarks(), which may
 * enlarge the widget itself.
 */
#include "ui/kit/KISlider.h"

#include "platform/ui/KPBinding.h"
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KIArtworkImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

// Each tick is checked against bounds already grown by those before it. With bounds from 0 to 22,
// a tick from 15 to 25 makes the height 25, and a second tick at the same height adds nothing.
KISliderViewGeometry kiSliderGeometryFittingTickMarks(const QList<QRectF>& tickMarkRects, const KISliderViewGeometry& geometry)
{
    QRectF frame = geometry.frame;
    QRectF bounds = geometry.bounds;
    for (const QRectF& r : tickMarkRects) {
        if (r.y() < bounds.y()) {
            const double d = bounds.y() - r.y();
            frame.moveTop(frame.y() - d);
            bounds.setHeight(bounds.height() + d);
        }
        if (r.y() + r.height() > bounds.y() + bounds.height())
            bounds.setHeight(bounds.height() + (r.y() + r.height() - (bounds.y() + bounds.height())));
        frame.setSize(bounds.size());
    }
    return {frame, bounds};
}

KICircularSliderCellInterface::~KICircularSliderCellInterface() = default;

void KICircularSliderCellInterface::paint(QPainter*, const QRectF&) {}
void KICircularSliderCellInterface::attachToSlider(QWidget*) {}
void KICircularSliderCellInterface::mousePress(const QPointF&, const QPointF&, int) {}
void KICircularSliderCellInterface::mouseMove(const QPointF&) {}
void KICircularSliderCellInterface::mouseRelease() {}

KISliderCell::KISliderCell() : mArtwork(KIArtwork::artworkWithName<KISliderArtwork>(QStringLiteral("slider"))) {}

KISliderCell::~KISliderCell() = default;

std::unique_ptr<KISliderCell> KISliderCell::copy() const
{
    auto cell = std::make_unique<KISliderCell>();
    std::unique_ptr<KIArtwork> artwork = mArtwork->copy();
    // copy() returns the base type, so ownership is released and taken up again as the derived
    // type; this replaces the artwork that the new cell loaded for itself.
    cell->mArtwork.reset(static_cast<KISliderArtwork*>(artwork.release()));
    cell->mTickMarkPosition = mTickMarkPosition;
    cell->mPiTickMarkPosition = mPiTickMarkPosition;
    cell->mPressed = mPressed;
    return cell;
}

// A null artwork is ignored, because the drawing and measuring methods use mArtwork unchecked.
void KISliderCell::setSliderArtwork(std::unique_ptr<KISliderArtwork> artwork)
{
    if (artwork)
        mArtwork = std::move(artwork);
}

// Setting a platform position also ends the centred state: after 1234, setting 0 leaves both
// fields at 0.
void KISliderCell::setTickMarkPosition(qint32 position)
{
    mTickMarkPosition = position;
    if (position != mPiTickMarkPosition)
        mPiTickMarkPosition = position;
}

// kCenteredTickMarks is not passed on, so mTickMarkPosition keeps the last platform position. Any
// other value reaches both fields.
void KISliderCell::setPiTickMarkPosition(qint32 position)
{
    if (position == mPiTickMarkPosition)
        return;
    mPiTickMarkPosition = position;
    if (position != kCenteredTickMarks)
        setTickMarkPosition(position);
}

// The track image's height is the bar's thickness, and the bar is centred across the rectangle if
// there is room. A 120 by 22 rectangle at 0, 0 with a track 5 high gives y = round(8.5) = 9, x = 2
// and width 115, so 2 points stay free at the left and 3 at the right.
QRectF KISliderCell::barRect(const QRectF& given, bool vertical) const
{
    QRectF rect = given;
    const double trackHeight = KIArtworkImage::pointSize(mArtwork->track).height();
    if (vertical) {
        rect.setWidth(trackHeight);
        if (given.width() > trackHeight)
            rect.moveLeft(rect.x() + std::floor(float(given.width() - trackHeight) * 0.5f));
        rect.setHeight(rect.height() - 4);
        rect.moveTop(rect.y() + 3);
    } else {
        rect.setHeight(trackHeight);
        if (given.height() > trackHeight)
            rect.moveTop(rect.y() + std::round(float(given.height() - trackHeight) * 0.5f));
        rect.setWidth(rect.width() - 5);
        rect.moveLeft(rect.x() + 2);
    }
    return rect;
}

void KISliderCell::drawBar(QPainter* painter, const QRectF& rect, bool vertical, bool enabled) const
{
    // The artwork keeps the orientation as state, so it has to be set before the drawing.
    mArtwork->setIsVertical(vertical);
    mArtwork->drawInRect(painter, barRect(rect, vertical), QPainter::CompositionMode_SourceOver, enabled ? 1.0 : 0.5);
}

QRectF KISliderCell::tickMarkRect(const QRectF& baseRect) const
{
    if (mArtwork->tickMark.isNull())
        return baseRect;
    const QSizeF size = KIArtworkImage::pointSize(mArtwork->tickMark);
    // The platform's tick is 2 wide, so its centre is at x + 1. An image 6 wide starts at x - 2,
    // which puts its centre there too.
    return QRectF(baseRect.x() - (size.width() * 0.5 - 1), baseRect.y(), size.width(), size.height());
}

QRectF KISliderCell::placedTickMarkRect(const QRectF& tickRect, const QRectF& bounds) const
{
    QRectF rect = tickRect;
    if (mPiTickMarkPosition == kCenteredTickMarks)
        rect.moveTop(bounds.height() * 0.5 - rect.height() * 0.5);
    return rect;
}

void KISliderCell::drawTickMark(QPainter* painter, const QRectF& rect) const
{
    KIArtworkImage::drawImage(painter, mArtwork->tickMark, rect, QPainter::CompositionMode_SourceOver, 1.0);
}

// With tick marks the rectangle grows by 2 and moves 2 towards larger y in a flipped view, towards
// smaller y in an unflipped one.
QRectF KISliderCell::knobRect(const QRectF& baseRect, bool flipped, bool hasTickMarks)
{
    if (!hasTickMarks)
        return baseRect;
    QRectF rect = baseRect;
    rect.setHeight(rect.height() + 2);
    rect.moveTop(rect.y() + (flipped ? 2 : -2));
    return rect;
}

QPixmap KISliderCell::knobImage() const
{
    return mPressed ? mArtwork->thumb_h : mArtwork->thumb;
}

// A 15 by 15 image in a knob rectangle of the same size at (0, 3), without tick marks, gives the
// corner (-1, 20), so drawKnob() paints it from y = 5.
QPointF KISliderCell::knobImagePoint(const QRectF& k, bool hasTickMarks) const
{
    const QSizeF size = KIArtworkImage::pointSize(knobImage());
    const double dx = std::round(float((k.width() - size.width()) / 2));
    const double dy = std::round(float((k.height() - size.height()) / 2));
    if (hasTickMarks)
        return QPointF(k.x() + dx, k.y() + k.height() - dy);
    return QPointF(k.x() + dx - 1, k.y() + k.height() - dy + 2);
}

void KISliderCell::drawKnob(QPainter* painter, const QRectF& knobRect, bool hasTickMarks) const
{
    const QPixmap image = knobImage();
    if (image.isNull())
        return;
    // The point is the image's bottom-left corner in the view's flipped coordinates.
    const QPointF corner = knobImagePoint(knobRect, hasTickMarks);
    const QSizeF size = KIArtworkImage::pointSize(image);
    KIArtworkImage::drawImage(painter, image, QRectF(QPointF(corner.x(), corner.y() - size.height()), size),
                              QPainter::CompositionMode_SourceOver, 1.0);
}

KISlider::KISlider(QWidget* parent) : QAbstractSlider(parent), mCell(std::make_unique<KISliderCell>())
{
    // QAbstractSlider starts out vertical.
    setOrientation(Qt::Horizontal);
}

KISlider::~KISlider() = default;

void KISlider::awakeFromNib()
{
    if (mCircularCell)
        mCircularCell->setSliderBehaviour(3);
    else if (!mCell->sliderArtwork()->tickMark.isNull())
        mCell->setPiTickMarkPosition(KISliderCell::kCenteredTickMarks);
    fitTickMarks();
    update();
}

float KISlider::totalFloatValue() const
{
    return mCircularCell ? mCircularCell->totalFloatValue() : float(value());
}

// A linear slider holds whole numbers: 2.6 becomes 3, and setValue() limits it to the range. The
// circular cell's value bypasses QAbstractSlider, so the repaint is asked for here.
void KISlider::setTotalFloatValue(float value)
{
    if (mCircularCell) {
        mCircularCell->setFloatValue(value);
        update();
    } else {
        setValue(int(std::lround(value)));
    }
}

void KISlider::updateValues()
{
    const auto info = KPBinding::infoForBinding(this, QStringLiteral("totalFloatValue"));
    if (!info || !info->observedObject)
        return;
    info->observedObject->setValueForKeyPath(QVariant(totalFloatValue()), info->observedKeyPath);
}

void KISlider::resetPosition(QObject*)
{
    setTotalFloatValue(mDefaultValue);
}

// The cell is owned before it is attached, so circularCell() already returns it while
// attachToSlider() runs. Null makes the slider linear again.
void KISlider::setCircularCell(std::unique_ptr<KICircularSliderCellInterface> cell)
{
    mCircularCell = std::move(cell);
    if (mCircularCell)
        mCircularCell->attachToSlider(this);
    update();
}

void KISlider::setNumberOfTickMarks(int count)
{
    mTickMarks = std::max(count, 0);
    fitTickMarks();
    update();
}

// Measured on the unpressed image, so the knob's travel stays the same while it is pressed.
// Artwork without a knob image still gets a 15 by 15 area.
QSizeF KISlider::knobSize() const
{
    const QSizeF size = KIArtworkImage::pointSize(mCell->sliderArtwork()->thumb);
    return size.isEmpty() ? QSizeF(15, 15) : size;
}

// Each tick stands where the knob's centre would be at that share of the range. At width 120 with
// a knob 15 wide, 5 ticks are centred at 7.5, 33.75, 60, 86.25 and 112.5. A single tick goes to
// the middle, which also avoids a division by zero; a vertical slider has none.
QList<QRectF> KISlider::baseTickMarkRects() const
{
    QList<QRectF> rects;
    if (mTickMarks <= 0 || isVertical())
        return rects;
    const double knobWidth = knobSize().width();
    const double travel = width() - knobWidth;
    const double y = mCell->tickMarkPosition() == KISliderCell::kTickMarkAbove ? height() * 0.5 - 9 : height() * 0.5 + 4;
    for (int i = 0; i < mTickMarks; ++i) {
        const double centre = mTickMarks == 1 ? width() * 0.5 : knobWidth * 0.5 + travel * i / (mTickMarks - 1);
        rects.append(QRectF(centre - 1, y, 2, 5));
    }
    return rects;
}

QList<QRectF> KISlider::tickMarkRects() const
{
    QList<QRectF> rects;
    for (const QRectF& base : baseTickMarkRects())
        rects.append(mCell->tickMarkRect(base));
    return rects;
}

// An empty range gives fraction 0 instead of a division by zero. With value 25 of 0 to 100, width
// 120 and a knob 15 wide, x is 0.25 * 105 = 26.25. Vertically the minimum lies at the bottom.
QRectF KISlider::knobRect() const
{
    const QSizeF size = knobSize();
    const int range = maximum() - minimum();
    const double fraction = range > 0 ? double(value() - minimum()) / range : 0.0;
    QRectF base;
    if (isVertical())
        base =
            QRectF((width() - size.width()) / 2, (1.0 - fraction) * (height() - size.height()), size.width(), size.height());
    else
        base = QRectF(fraction * (width() - size.width()), (height() - size.height()) / 2, size.width(), size.height());
    return KISliderCell::knobRect(base, true, mTickMarks > 0);
}

QSize KISlider::sizeHint() const
{
    return isVertical() ? QSize(22, 120) : QSize(120, 22);
}

void KISlider::fitTickMarks()
{
    if (mFitting || mTickMarks <= 0 || mCell->sliderArtwork()->tickMark.isNull())
        return;
    // setGeometry() can send a resize event, whose handler calls this method again; the flag ends
    // that inner call at once. toAlignedRect() rounds outwards, so no fraction is cut off.
    mFitting = true;
    const KISliderViewGeometry current{QRectF(geometry()), QRectF(rect())};
    const KISliderViewGeometry grown = kiSliderGeometryFittingTickMarks(tickMarkRects(), current);
    if (grown.frame != current.frame)
        setGeometry(grown.frame.toAlignedRect());
    mFitting = false;
}

void KISlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mCircularCell) {
        mCircularCell->paint(&painter, QRectF(rect()));
        return;
    }
    mCell->drawBar(&painter, QRectF(rect()), isVertical(), isEnabled());
    if (!mCell->sliderArtwork()->tickMark.isNull())
        for (const QRectF& tick : tickMarkRects())
            mCell->drawTickMark(&painter, mCell->placedTickMarkRect(tick, QRectF(rect())));
    mCell->drawKnob(&painter, knobRect(), mTickMarks > 0);
}

void KISlider::wheelEvent(QWheelEvent* event)
{
    // Accepting the event unused keeps the value and also stops the event from going on to a
    // scrolling parent.
    event->accept();
}

// The inverse of knobRect(), with the point as the knob's centre. At width 120 with a knob 15
// wide, x = 60 gives 52.5 / 105 = 0.5, which is 50 in a range of 0 to 100. Points past the ends
// are clamped, and a slider no longer than its knob gives the minimum.
int KISlider::valueAtPoint(const QPointF& point) const
{
    const QSizeF size = knobSize();
    const double span = isVertical() ? height() - size.height() : width() - size.width();
    if (span <= 0)
        return minimum();
    double fraction = isVertical() ? 1.0 - (point.y() - size.height() / 2) / span : (point.x() - size.width() / 2) / span;
    fraction = std::clamp(fraction, 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

void KISlider::mousePressEvent(QMouseEvent* event)
{
    if (mCircularCell && event->button() == Qt::LeftButton) {
        mCircularCell->mousePress(event->position(), event->globalPosition(), 1);
        return;
    }
    if (mCircularCell || event->button() != Qt::LeftButton) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    mCell->setPressed(true);
    // The slider is marked down before the value changes, so listeners to the change already see
    // isSliderDown().
    setSliderDown(true);
    setValue(valueAtPoint(event->position()));
    update();
}

void KISlider::mouseMoveEvent(QMouseEvent* event)
{
    if (mCircularCell)
        mCircularCell->mouseMove(event->globalPosition());
    else if (mCell->isPressed())
        setValue(valueAtPoint(event->position()));
}

void KISlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (mCircularCell) {
        if (event->button() == Qt::LeftButton)
            mCircularCell->mouseRelease();
        return;
    }
    if (!mCell->isPressed()) {
        QAbstractSlider::mouseReleaseEvent(event);
        return;
    }
    mCell->setPressed(false);
    setSliderDown(false);
    update();
}

void KISlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so the cell gets a press with count 2.
    // For a linear slider the base class passes it on to mousePressEvent().
    if (mCircularCell && event->button() == Qt::LeftButton)
        mCircularCell->mousePress(event->position(), event->globalPosition(), 2);
    else
        QAbstractSlider::mouseDoubleClickEvent(event);
}

void KISlider::resizeEvent(QResizeEvent* event)
{
    QAbstractSlider::resizeEvent(event);
    fitTickMarks();
}
