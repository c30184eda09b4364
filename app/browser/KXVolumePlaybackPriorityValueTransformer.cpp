/*
 * Turns a number into a word by checking its range and indexing a fixed table, whose order must
 * match the priority numbers.
 */
#include "app/browser/KXVolumePlaybackPriorityValueTransformer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

#include <QCoreApplication>

KP_REGISTER_CLASS(KXVolumePlaybackPriorityValueTransformer, KUValueTransformer);

namespace {
// The application's default translation table.
const char* const kxLocalizable = "Localizable";
} // namespace

QVariant KXVolumePlaybackPriorityValueTransformer::transformedValue(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QCoreApplication::translate(kxLocalizable, "Unknown");
    if (!kpIsNumber(value))
        return {};
    // The macro only marks the words for translation; the lookup happens on each call.
    static const char* const words[] = {QT_TRANSLATE_NOOP("Localizable", "Don't use"), QT_TRANSLATE_NOOP("Localizable", "Low"),
                                        QT_TRANSLATE_NOOP("Localizable", "Medium"), QT_TRANSLATE_NOOP("Localizable", "High")};
    // The integer value of the number: a fraction is dropped.
    const double priority = value.toDouble();
    // Tested before the cast: 3.7 passes and gives "High", while 4, -0.5 and NaN fail. The negated
    // form is what rejects NaN.
    if (!(priority >= 0 && priority < 4))
        return {};
    return QCoreApplication::translate(kxLocalizable, words[int(priority)]);
}
