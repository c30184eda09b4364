/*
 * Adds layer constraints held one per attribute, grouped animations with a timed completion,
 * rotation animations and path closing. The constraint functions share the layer's value slots as
 * their record: adding, replacing and removing go through one function, which keeps the slots and
 * the layer's constraint list in step. The animation and path functions keep no state here.
 */
#include "extensions/appkit/KULayerExtensions.h"

#include "platform/core/KPClock.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPLayer.h"

#include <QWidget>

namespace {

QString slotKey(int attribute)
{
    return QString::number(attribute);
}

} // namespace

QVariant kuConstraintForAttribute(const KPLayer& layer, int attribute)
{
    return layer.value(slotKey(attribute));
}

void kuAddConstraintForAttribute(KPLayer& layer, const QVariant& constraint, int attribute)
{
    const QString key = slotKey(attribute);
    if (layer.value(key).isValid()) {
        layer.setConstraints({});
        layer.setValue(constraint, key);
        QList<KPLayerConstraint> rebuilt;
        // Covers the whole attribute range, so an attribute outside 0 to 7 would be stored but
        // left out of the rebuilt list. With slots 0 and 3 filled, replacing 3 gives the old 0
        // followed by the new 3.
        for (int a = 0; a <= 7; ++a) {
            const QVariant slot = layer.value(slotKey(a));
            // The type test skips slots never set as well as those holding the null object.
            if (slot.metaType() == QMetaType::fromType<KPLayerConstraint>())
                rebuilt.append(slot.value<KPLayerConstraint>());
        }
        layer.setConstraints(rebuilt);
        return;
    }
    // Removing what was never set leaves the slot unset.
    if (kpIsNullOrMissing(constraint))
        return;
    layer.addConstraint(constraint.value<KPLayerConstraint>());
    layer.setValue(constraint, key);
}

void kuRemoveConstraintForAttribute(KPLayer& layer, int attribute)
{
    if (kuConstraintForAttribute(layer, attribute).isValid())
        kuAddConstraintForAttribute(layer, kpNull(), attribute);
}

void kuAddConstraintWithAttribute(KPLayer& layer, int attribute, const QString& sourceName, int sourceAttribute,
                                  double scale, double offset)
{
    const KPLayerConstraint constraint{attribute, sourceName, sourceAttribute, scale, offset};
    kuAddConstraintForAttribute(layer, QVariant::fromValue(constraint), attribute);
}

void kuAnimateWithDuration(QWidget*, double duration, const std::function<void()>& animation, std::function<void()> completion)
{
    KPAnimationGroup::beginGrouping();
    // Set after the grouping begins, so that it belongs to this group and not to an enclosing one.
    KPAnimationGroup::setCurrentDuration(duration);
    if (animation)
        animation();
    KPAnimationGroup::endGrouping();
    if (!completion)
        return;
    // Timed by the delay on the clock, not by the end of the animations.
    KPClock::current().schedule(duration, false, [completion = std::move(completion)]() { kuRunEndBlock(completion); });
}

// Calling an empty std::function throws, hence the test.
void kuRunEndBlock(const std::function<void()>& block)
{
    if (block)
        block();
}

KPAnimation::Ref kuRotationAnimation()
{
    return KPAnimation::animationWithKeyPath(QStringLiteral("transform.rotation"));
}

KPAnimation::Ref kuRotationAnimationWithDuration(double duration, double fromAngle, double toAngle)
{
    KPAnimation::Ref animation = kuRotationAnimation();
    animation->setDuration(duration);
    // Stored as float, so pi is kept as about 3.1415927 and the variant's type is float, not
    // double.
    animation->setFromValue(QVariant(float(fromAngle)));
    animation->setToValue(QVariant(float(toAngle)));
    return animation;
}

QPainterPath kuNewClosedPath(const QPainterPath& path)
{
    if (path.elementCount() == 0)
        return QPainterPath();
    QPainterPath out;
    // Follows the last line or curve copied. Starting as true, it leaves a path of lone moves
    // without a close.
    bool closed = true;
    QPointF subpathStart;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF point(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.moveTo(point);
            subpathStart = point;
            break;
        case QPainterPath::LineToElement:
            out.lineTo(point);
            // A line back to the start is how a path keeps a close.
            closed = point == subpathStart;
            break;
        case QPainterPath::CurveToElement: {
            // A curve takes three elements: this one holds the first control point, the next two
            // the second control point and the end. An incomplete curve is dropped.
            if (i + 2 >= path.elementCount())
                break;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out.cubicTo(point, QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            // A curve never counts as a close, even when it ends at the start.
            closed = false;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // For (0, 0), (10, 0), (10, 10) this adds the line back to (0, 0).
    if (!closed)
        out.closeSubpath();
    return out;
}
