#pragma once

#include "ui/colour/YRCircularSlider.h"

#include <memory>

class KISliderArtwork;

// The circular slider cell drawn from a slider artwork (the "slider" artwork unless set): its
// shadow, body (turned with the value), inner shadow and a 3 × 3 indicator. Values, presses and
// the drag are those of the circular slider cell; setting the total alone moves nothing.
class KICircularSliderCell : public YRCircularSliderCell
{
public:
    KICircularSliderCell();
    ~KICircularSliderCell() override;
    // The range, value, target and action, total and behaviour; the artwork is shared.
    std::unique_ptr<KICircularSliderCell> copy() const;

    // After the circular cell's keys, the "slider" artwork again.
    void initWithCoder(const KPKeyedUnarchiver& coder) override;

    KISliderArtwork* sliderArtwork() override { return mArtwork.get(); }
    std::shared_ptr<KISliderArtwork> sharedSliderArtwork() const { return mArtwork; }
    void setSliderArtwork(std::shared_ptr<KISliderArtwork> artwork) { mArtwork = std::move(artwork); }
    // A plain setter: the shown value and the knob stay.
    void setTotalFloatValue(float total) { setTotal(total); }

    void drawIndicatorAtPoint(QPainter& painter, const QPointF& point) const override;

protected:
    KnobImages knobImages() const override;

private:
    std::shared_ptr<KISliderArtwork> mArtwork;
};
