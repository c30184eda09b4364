/*
 * Converts model values for display or for conditions, and registers each concrete class by name
 * so that valueTransformerForName can find it. Each transformation checks the type of its input
 * first; a wrong type usually gives an invalid QVariant, but the port check answers false and the
 * date transformer raises. The comparisons and the float texts run shared code here that asks the
 * concrete class for its test or its format string.
 */
#include "utilities/timecode/KUValueTransformers.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOrderedSet.h"
#include "platform/core/KPScanner.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "utilities/text/KUStringFileSize.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <cmath>
#include <limits>

// The shared bases of the comparisons and the float texts are not transformers of their own:
// every class is registered directly below the transformer base.
KP_REGISTER_CLASS(KUByteCountToHumanReadableStringValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUBytesPerSecondToHumanReadableStringValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUTimeIntervalToHumanReadableStringValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUDateToHumanReadableStringValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUGreaterThanZeroValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUGreaterThanOneValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUGreaterThanTwoValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KULessThanZeroValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KULessThanOneValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KULessThanTwoValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUIsValidPortNumberValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUOrderedSetToArrayValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KUPlusMinusThreeDigitsFloat, KUValueTransformer);
KP_REGISTER_CLASS(KUThreeDigitsFloat, KUValueTransformer);
KP_REGISTER_CLASS(KUInteger, KUValueTransformer);
KP_REGISTER_CLASS(KUPlusMinusInteger, KUValueTransformer);

namespace {

bool isReal(const QVariant& number)
{
    return number.typeId() == QMetaType::Double || number.typeId() == QMetaType::Float;
}

// A number's 64-bit integer value: reals cut toward zero and held within the 64-bit range.
qint64 integerValue(const QVariant& number)
{
    if (!isReal(number))
        return number.toLongLong();
    return kpSaturatingInteger(number.toDouble());
}

// A number's 32-bit integer value: reals held within the 32-bit range, integers cut to their
// low 32 bits.
qint32 int32Value(const QVariant& number)
{
    // A real of 3e9 is held at 2147483647 and so still counts as greater than zero.
    if (isReal(number))
        return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), integerValue(number),
                             qint64(std::numeric_limits<qint32>::max())));
    // The integer 3000000000 becomes -1294967296 here, so it counts as less than zero although the
    // real 3e9 does not.
    return qint32(quint32(quint64(number.toLongLong())));
}

} // namespace

QVariant KUByteCountToHumanReadableStringValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QVariant();
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(KUNumberExtensions::byteCountValue(value));
}

QVariant KUBytesPerSecondToHumanReadableStringValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QVariant();
    return KUStringFileSize::humanReadableCopySpeedStringFromBytesPerSecond(
        KUNumberExtensions::byteCountValue(value));
}

QVariant KUTimeIntervalToHumanReadableStringValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QVariant();
    return KUStringDuration::humanReadableStringForDuration(value.toFloat());
}

QVariant KUDateToHumanReadableStringValueTransformer::transformedValue(const QVariant& value) const
{
    // Tested before the type, since an invalid value is no QDateTime either and would raise below.
    if (!value.isValid())
        return QVariant();
    // Only the exact type passes: a QDate or a text raises too.
    if (value.typeId() != QMetaType::QDateTime)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Value is not of kind NSDate"));
    return KUDateExtensions::humanReadableString(value.toDateTime());
}

QVariant KUIntegerComparisonValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QVariant();
    // Fractions are cut toward zero before the test, so 0.5 is not greater than zero and -0.5 is
    // not less than zero.
    return compare(int32Value(value));
}

QVariant KUIsValidPortNumberValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return false;
    // The 64-bit value is used because cutting to 32 bits would turn 4294975376 into 8080, a port
    // in range.
    const qint64 port = integerValue(value);
    return port >= 1024 && port <= 65535;
}

QVariant KUOrderedSetToArrayValueTransformer::transformedValue(const QVariant& value) const
{
    if (value.metaType() != QMetaType::fromType<KPOrderedSet>())
        return QVariant();
    return value.value<KPOrderedSet>().array();
}

QVariant KUOrderedSetToArrayValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    // The type must be QVariantList itself; a QStringList is not converted and gives nothing.
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return QVariant();
    return QVariant::fromValue(KPOrderedSet(value.toList()));
}

QVariant KUFloatTextValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QVariant();
    // The format string from the concrete class has to take exactly one floating-point argument.
    return kpFormat(QString::fromLatin1(format()), value.toFloat());
}

QVariant KUFloatTextValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (value.typeId() != QMetaType::QString)
        return QVariant();
    // Reads the number at the start, so "+1.500 x" gives 1.5 and a text without a number gives 0,
    // not an invalid value. The narrowing to float matches transformedValue, so "0.1" comes back
    // as about 0.1000000015.
    return double(float(KUTimecodeText::leadingDouble(value.toString())));
}
