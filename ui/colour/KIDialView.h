#pragma once

#include "platform/ui/KPLayerHostWidget.h"

#include <QtGlobal>
#include <functional>

// A rotary selector: a round dial behind a fixed pointer turns by rotationAngle per index step,
// with a springy overshoot, whenever currentIndex changes. Its layers (dial, its mask and the
// pointer in front) are built by awakeFromNib(). It takes no mouse input.
class KIDialView : public KPLayerHostWidget
{
public:
    using RandomSource = std::function<quint32()>;

    explicit KIDialView(QWidget* parent = nullptr);
    ~KIDialView() override;

    void awakeFromNib();

    quint64 currentIndex() const { return mCurrentIndex; }
    // Turns the dial from the old index to a new one, then stores it; the same index does nothing.
    void setCurrentIndex(quint64 index);
    quint64 indexCount() const { return mIndexCount; }
    void setIndexCount(quint64 count) { mIndexCount = count; }
    double rotationAngle() const { return mRotationAngle; }
    void setRotationAngle(double angle) { mRotationAngle = angle; }

    // The turn with overshoot (a group of three phases per layer, added without a key) and the
    // plain one-second turn (replacing the one running under its key).
    void rotateDialFromIndex(quint64 from, quint64 to);
    void simpleRotationFrom(quint64 from, quint64 to);

    const KPLayer::Ref& dialLayer() const { return mDial; }
    const KPLayer::Ref& triangleLayer() const { return mTriangle; }
    // The source of the overshoots' random numbers (tests seed their own).
    void setRandomSource(RandomSource source) { mRandom = std::move(source); }

    // Places the dial and the pointer about the view's centre.
    void layoutLayers();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    float turnFor(quint64 from, quint64 to) const;

    KPLayer::Ref mDial;
    KPLayer::Ref mTriangle;
    quint64 mCurrentIndex = 0;
    quint64 mIndexCount = 4;
    double mRotationAngle;
    RandomSource mRandom;
};
