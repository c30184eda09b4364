/*
 * Turns values into things an interface can show: a truth value into a text color, and an image
 * name into an image. The three color transformers share one reading of truth and differ only in
 * the pair of colors they choose from. The image transformer gives an invalid variant when it has
 * nothing to show.
 */
#include "utilities/timecode/ui/KUInterfaceValueTransformers.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "utilities/values/KUBoolValue.h"

#include <QColor>
#include <QImage>

// Registration under the class name is what lets a transformer be looked up by that name.
KP_REGISTER_CLASS(KXEnabledStateToTextColorValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KXDisabledStateToTextColorValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KXEnabledStateToRedTextColorValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUImageNameToImageValueTransformer, KUValueTransformer);

namespace {
QVariant black()
{
    return QColor::fromRgbF(0, 0, 0, 1);
}

QVariant darkGrey()
{
    return QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1);
}

QVariant red()
{
    return QColor::fromRgbF(0.8f, 0, 0, 1);
}

bool isTrue(const QVariant& value)
{
    // A value that has no truth reading counts as false, so the color transformers always return a
    // color.
    return kuBoolValue(value).value_or(false);
}
} // namespace

QMetaType KXEnabledStateToTextColorValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QColor>();
}

QVariant KXEnabledStateToTextColorValueTransformer::transformedValue(const QVariant& value) const
{
    return isTrue(value) ? black() : darkGrey();
}

QMetaType KXDisabledStateToTextColorValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QColor>();
}

QVariant KXDisabledStateToTextColorValueTransformer::transformedValue(const QVariant& value) const
{
    // The same two colors as for the enabled state, swapped.
    return isTrue(value) ? darkGrey() : black();
}

QMetaType KXEnabledStateToRedTextColorValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QColor>();
}

QVariant KXEnabledStateToRedTextColorValueTransformer::transformedValue(const QVariant& value) const
{
    return isTrue(value) ? red() : black();
}

QMetaType KUImageNameToImageValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QImage>();
}

QVariant KUImageNameToImageValueTransformer::transformedValue(const QVariant& value) const
{
    if (value.typeId() != QMetaType::QString)
        return QVariant();
    const QImage image = KUImageExtensions::imageNamed(value.toString(), &KPBundle::mainBundle());
    // A null image becomes an invalid variant, so callers need only test the variant.
    return image.isNull() ? QVariant() : QVariant::fromValue(image);
}
