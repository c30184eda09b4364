#pragma once

#include "platform/ui/KPLevelIndicatorCell.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <memory>

class KPTimer;
class QPainter;
class QWidget;

// An image, or while busy a spinning wheel of twelve spokes that advances one spoke every
// 1/12 s on the clock (KPTimer).
class KIStatusIndicatorCell
{
public:
    static constexpr double kStepInterval = 1.0 / 12.0;

    KIStatusIndicatorCell();
    ~KIStatusIndicatorCell();
    KIStatusIndicatorCell(const KIStatusIndicatorCell&) = delete;
    KIStatusIndicatorCell& operator=(const KIStatusIndicatorCell&) = delete;

    QPixmap image() const { return mImage; }
    void setImage(const QPixmap& image) { mImage = image; }
    bool isSpinning() const { return mSpinning; }
    // Starting fires a held timer once, else schedules a new repeating one; stopping
    // invalidates and drops it.
    void setSpinning(bool spinning);
    QWidget* parentControl() const { return mParentControl; }
    void setParentControl(QWidget* control) { mParentControl = control; }
    const std::shared_ptr<KPTimer>& timer() const { return mTimer; }
    int step() const { return mStep; }
    void setStep(int step) { mStep = step; }
    // The timer's step: one spoke on, and the parent control redrawn.
    void animate();

    // The wheel's geometry in a frame: the 20-point square centred in it, S = its shorter side
    // less 6, the centre (x + S/2, middle), line width S × 0.08, the radii S × 0.48 and 0.27
    // (S × 0.38 and 0.23 from S = 32 up).
    struct Spinner
    {
        QRectF square;
        double size = 0;
        QPointF centre;
        double lineWidth = 0;
        double outerRadius = 0;
        double innerRadius = 0;
    };
    static Spinner spinner(const QRectF& frame);
    // The spokes, white first, each with its grey: spoke i at (step × 30 + 270 − i × 30) × d
    // degrees, d = 1 in a flipped view.
    struct Spoke
    {
        QLineF line;
        double angleDegrees = 0;
        QColor colour;
    };
    static QList<Spoke> spokes(const Spinner& spinner, int step, bool flipped);
    void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view, bool flipped = true) const;

private:
    QPixmap mImage;
    QPointer<QWidget> mParentControl;
    std::shared_ptr<KPTimer> mTimer;
    int mStep = 0;
    bool mSpinning = false;
};

// A flat progress bar of two images, "progress_blue" for the part done and "progress_gray" for
// the rest, over the width less 2 points; bars lower than 20 points are drawn at 0.4 opacity.
class KIProgressIndicatorCell : public KPLevelIndicatorCell
{
public:
    float height() const { return mHeight; }
    void setHeight(float height) { mHeight = height; }

    struct Bar
    {
        QRectF done;
        QRectF remaining;
        double opacity = 1;
    };
    // The value (float value, clamped to 0…1) in a frame.
    Bar bar(const QRectF& frame) const;
    void drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const override;

private:
    float mHeight = 12.0f;
};

// A level indicator drawn in its highlighted style whatever the row's state.
class KIHighlightedLevelIndicatorCell : public KPLevelIndicatorCell
{
public:
    // An editable rating of zero to five stars, as the rating fields show it.
    static std::unique_ptr<KIHighlightedLevelIndicatorCell> editableRatingCell();

    bool isHighlighted() const override { return true; }
};
