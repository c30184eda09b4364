/*
 * Turns a round dial layer and its mask by equal and opposite angles when the selected index
 * changes, under a pointer that stays still. awakeFromNib() builds the layers; until it has run,
 * layout and turning return early, although setCurrentIndex() still stores the index. Each turn
 * starts from the angle stored in the layer under "transform.rotation", so turns add up and the
 * angle is not recomputed from the index.
 */
#include "ui/colour/KIDialView.h"

#include "extensions/appkit/KULayerExtensions.h"
#include "ui/kit/KIArtworkImage.h"

#include <QRandomGenerator>
#include <cmath>

namespace {

const QString kRotation = QStringLiteral("transform.rotation");
// An animation key only; the mask's angle itself is stored under kRotation, like the dial's.
const QString kMaskRotationKey = QStringLiteral("maskRotation");

float rotationOf(const KPLayer::Ref& layer)
{
    return layer ? layer->value(kRotation).toFloat() : 0.0f;
}

QImage artwork(const QString& name)
{
    return KIArtworkImage::imageNamed(name).toImage();
}

QSizeF sizeOr(const QImage& image, const QSizeF& fallback)
{
    return image.isNull() ? fallback : image.deviceIndependentSize();
}

double degrees(quint32 value)
{
    return double(value) * M_PI / 180.0;
}

} // namespace

// The default step is 0.235 * 180 = 42.3 degrees per index, held in radians.
KIDialView::KIDialView(QWidget* parent)
    : KPLayerHostWidget(parent), mRotationAngle(0.235 * M_PI), mRandom([] { return QRandomGenerator::global()->generate(); })
{
}

KIDialView::~KIDialView() = default;

void KIDialView::awakeFromNib()
{
    // The dial doubles as the mark that the layers exist, so a second call adds no duplicates.
    if (mDial)
        return;
    mTriangle = KPLayer::layer(QStringLiteral("triangle"));
    mTriangle->setFrame(QRectF(0, 0, 70, 79));
    mTriangle->setZPosition(1);
    mTriangle->setContents(artwork(QStringLiteral("dialView_triangle")));
    // The lower-left corner, as a view's backing layer anchors.
    mTriangle->setAnchorPoint(QPointF(0, 1));

    mDial = KPLayer::layer(QStringLiteral("dial"));
    mDial->setFrame(QRectF(0, 0, 140, 140));
    mDial->setContents(artwork(QStringLiteral("dialView_dial")));
    mDial->setAnchorPoint(QPointF(0.5, 0.5));

    auto mask = KPLayer::layer(QStringLiteral("mask"));
    const QImage maskImage = artwork(QStringLiteral("dialView_mask"));
    mask->setContents(maskImage);
    mask->setFrame(QRectF(QPointF(0, 0), sizeOr(maskImage, QSizeF(140, 140))));
    mDial->setMask(mask);

    rootLayer()->addSublayer(mDial);
    rootLayer()->addSublayer(mTriangle);
    layoutLayers();
}

void KIDialView::layoutLayers()
{
    // A resize can arrive before awakeFromNib() has built the layers.
    if (!mDial)
        return;
    const QPointF middle(width() / 2.0, height() / 2.0);
    const QSizeF dial = sizeOr(mDial->contents(), mDial->frame().size());
    const QSizeF triangle = sizeOr(mTriangle->contents(), mTriangle->frame().size());
    // The dial's position is its centre, because of its anchor. At 140 wide it lies 43.4 left of
    // the view's middle.
    mDial->setPosition(QPointF(middle.x() - 0.31 * dial.width(), middle.y()));
    // The pointer's lower-left corner, y down: it sits centred in the view.
    mTriangle->setPosition(QPointF(middle.x() - triangle.width() / 2, middle.y() + triangle.height() / 2));
}

void KIDialView::resizeEvent(QResizeEvent* event)
{
    KPLayerHostWidget::resizeEvent(event);
    layoutLayers();
}

void KIDialView::setCurrentIndex(quint64 index)
{
    if (index == mCurrentIndex)
        return;
    // The turn needs the old index, so it comes before the store.
    rotateDialFromIndex(mCurrentIndex, index);
    mCurrentIndex = index;
}

float KIDialView::turnFor(quint64 from, quint64 to) const
{
    // Converting before subtracting keeps the sign, where unsigned subtraction would wrap: from 3
    // to 1 gives -2 steps, about -1.48 radians.
    return (float(to) - float(from)) * float(mRotationAngle);
}

void KIDialView::rotateDialFromIndex(quint64 from, quint64 to)
{
    if (!mDial)
        return;
    const float delta = turnFor(from, to);
    // Whole degrees, 0 to 19 and then 0 to 6. A seeded source depends on this order of draws. Both
    // take the sign of the turn below, so that the dial overshoots in its own direction.
    double o1 = degrees(mRandom() % 20);
    double o2 = degrees(mRandom() % 7);
    if (delta < 0) {
        o1 = -o1;
        o2 = -o2;
    }
    const double d1 = 0.5;
    const double d2 = 0.33 * d1;
    const double d3 = 0.5 * d2;
    const KPLayer::Ref mask = mDial->mask();
    const double c = rotationOf(mDial);
    const double target = c + delta;
    const double m = rotationOf(mask);
    const double maskTarget = m - delta;

    // The final angles are stored at once, after the starting angles were read into c and m. A
    // turn begun during this one therefore starts from this target.
    mDial->setValue(float(target), kRotation);
    if (mask)
        mask->setValue(float(maskTarget), kRotation);

    // From 0 to 0.738 with o1 = 0.175 and o2 = 0.087, the phases run 0 to 0.913, back to 0.651,
    // then to 0.738. The begin times chain them at 0, 0.5 and 0.665 seconds; the last ends at
    // 0.7475, well inside the group's 1.5.
    const auto turn = [&](double start, double overshoot, double swingBack, double end) {
        QList<KPAnimation::Ref> phases{kuRotationAnimationWithDuration(d1, start, overshoot),
                                       kuRotationAnimationWithDuration(d2, overshoot, swingBack),
                                       kuRotationAnimationWithDuration(d3, swingBack, end)};
        phases[1]->setBeginTime(d1);
        phases[2]->setBeginTime(d1 + d2);
        auto group = KPAnimationGroup::animationGroup(phases);
        group->setDuration(3 * d1);
        return group;
    };
    mDial->addAnimation(turn(c, target + o1, target - o2, target), QString());
    if (mask)
        mask->addAnimation(turn(m, maskTarget - o1, maskTarget + o2, maskTarget), QString());
}

void KIDialView::simpleRotationFrom(quint64 from, quint64 to)
{
    if (!mDial)
        return;
    const float delta = turnFor(from, to);
    const KPLayer::Ref mask = mDial->mask();
    // Both starting angles must be read before setValue() replaces them with the end angles.
    const double c = rotationOf(mDial);
    const double m = rotationOf(mask);
    mDial->addAnimation(kuRotationAnimationWithDuration(1.0, c, c + delta), kRotation);
    mDial->setValue(float(c + delta), kRotation);
    if (mask) {
        mask->addAnimation(kuRotationAnimationWithDuration(1.0, m, m - delta), kMaskRotationKey);
        mask->setValue(float(m - delta), kRotation);
    }
}
