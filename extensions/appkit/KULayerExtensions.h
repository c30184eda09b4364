#pragma once

#include "platform/ui/KPAnimation.h"

#include <QPainterPath>
#include <QString>
#include <QVariant>
#include <functional>

class KPLayer;
class QWidget;

// At most one constraint per attribute (0 to 7) of a layer, kept in slots in the layer's values
// under the keys "0" to "7": a slot holds the constraint last added for its attribute (a
// KPLayerConstraint), the null object (kpNull()) once removed, or nothing when never set.
// Replacing a slot that holds anything rebuilds the layer's constraints from the slots alone,
// in attribute order: constraints added to the layer by other means are dropped then.
QVariant kuConstraintForAttribute(const KPLayer& layer, int attribute);
void kuAddConstraintForAttribute(KPLayer& layer, const QVariant& constraintOrNull, int attribute);
void kuRemoveConstraintForAttribute(KPLayer& layer, int attribute);
void kuAddConstraintWithAttribute(KPLayer& layer, int attribute, const QString& sourceName, int sourceAttribute,
                                  double scale = 1.0, double offset = 0.0);

// Runs the changes inside an animation grouping of the duration (changes made through the
// animator, KPViewAnimation::animateFrame, are animated) and, when given, the completion once
// the duration has passed on the clock, whether or not the animations ran to their end. The
// view only names the receiver; the completion runs even when it is gone by then.
void kuAnimateWithDuration(QWidget* view, double duration, const std::function<void()>& animation,
                           std::function<void()> completion = {});
void kuRunEndBlock(const std::function<void()>& block);

// An animation of "transform.rotation"; with a duration, its from and to values are the angles
// (radians) as single-precision floats.
KPAnimation::Ref kuRotationAnimation();
KPAnimation::Ref kuRotationAnimationWithDuration(double duration, double fromAngle, double toAngle);

// A copy of the path whose last subpath is closed unless its last element already closes it
// (a line back to the subpath's start); an empty path for one without elements.
QPainterPath kuNewClosedPath(const QPainterPath& path);
