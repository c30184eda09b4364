/*
 * Supplies the pictures of a circular slider cell, while the base cell keeps its values.
 * Construction and decoding both look up the same named artwork, and a copy shares the pointer of
 * its source. Without an artwork the knob gets an empty image set and no indicator is drawn.
 */
#include "ui/colour/KICircularSliderCell.h"

#include "ui/kit/KIArtwork.h"

#include <QPainter>

namespace {

std::shared_ptr<KISliderArtwork> sliderArtworkNamedSlider()
{
    return KIArtwork::artworkWithName<KISliderArtwork>(QStringLiteral("slider"));
}

} // namespace

KICircularSliderCell::KICircularSliderCell()
    : YRCircularSliderCell(QStringLiteral("KICircularSliderCell")), mArtwork(sliderArtworkNamedSlider())
{
}

KICircularSliderCell::~KICircularSliderCell() = default;

std::unique_ptr<KICircularSliderCell> KICircularSliderCell::copy() const
{
    auto cell = std::make_unique<KICircularSliderCell>();
    cell->setMinValue(minValue());
    cell->setMaxValue(maxValue());
    cell->setControlSize(controlSize());
    cell->setTarget(target());
    cell->setAction(action());
    cell->setSliderBehaviour(sliderBehaviour());
    cell->setFloatValue(floatValue());
    cell->setTotal(totalFloatValue());
    // Replaces the artwork the constructor just looked up, so one set by setSliderArtwork()
    // survives the copy.
    cell->mArtwork = mArtwork;
    return cell;
}

void KICircularSliderCell::initWithCoder(const KPKeyedUnarchiver& coder)
{
    YRCircularSliderCell::initWithCoder(coder);
    mArtwork = sliderArtworkNamedSlider();
}

YRCircularSliderCell::KnobImages KICircularSliderCell::knobImages() const
{
    if (!mArtwork)
        return {};
    return {mArtwork->circularShadow.toImage(), mArtwork->circularBody.toImage(), mArtwork->circularShadowInside.toImage()};
}

void KICircularSliderCell::drawIndicatorAtPoint(QPainter& painter, const QPointF& point) const
{
    if (!mArtwork || mArtwork->circularIndicator.isNull())
        return;
    // Half of 3 is taken off each coordinate to centre the box: point (10, 10) covers 8.5 to 11.5
    // both ways.
    kiDrawImageUpright(painter, mArtwork->circularIndicator.toImage(), QRectF(point.x() - 1.5, point.y() - 1.5, 3, 3));
}
