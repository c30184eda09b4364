/*
 * Converts the numeric vectors and rationals of a tag record into QVariant lists, Qt points and
 * sizes, and texts. The number lists keep the order of their input, and an empty input gives an
 * empty list. Rationals go through the two text functions, so the rational lists hold strings, not
 * numbers.
 */
#include "decoders/cinemadng/sequence/KVDataTypeConverter.h"

namespace KVDataTypeConverter {

namespace {

// Each element is cast to As before it is wrapped, so As alone decides the type the QVariant
// reports.
template <typename T, typename As> QVariantList listOf(const T& values)
{
    QVariantList list;
    list.reserve(qsizetype(values.size()));
    for (const auto& v : values) {
        list.append(QVariant::fromValue(As(v)));
    }
    return list;
}

} // namespace

// Missing values count as 0 and values after the second are ignored: {4096} gives 4096 × 0.
QSizeF sizeFromVector(std::vector<float> values)
{
    return QSizeF(values.size() > 0 ? values[0] : 0.0f, values.size() > 1 ? values[1] : 0.0f);
}

QPointF pointFromVector(std::vector<float> values)
{
    return QPointF(values.size() > 0 ? values[0] : 0.0f, values.size() > 1 ? values[1] : 0.0f);
}

QVariantList floatArrayFromVector(const std::vector<float>& values)
{
    return listOf<std::vector<float>, float>(values);
}

QVariantList floatArrayFromValarray(const std::valarray<float>& values)
{
    QVariantList list;
    for (float v : values) {
        list.append(QVariant::fromValue(v));
    }
    return list;
}

QVariantList longArrayFromVector(const std::vector<uint32_t>& values)
{
    return listOf<std::vector<uint32_t>, quint32>(values);
}

QVariantList shortArrayFromVector(const std::vector<uint16_t>& values)
{
    return listOf<std::vector<uint16_t>, quint16>(values);
}

QVariantList signedShortArrayFromVector(const std::vector<int16_t>& values)
{
    return listOf<std::vector<int16_t>, qint16>(values);
}

// Bytes are widened to quint16, so they are stored as numbers of the same type as in
// shortArrayFromVector.
QVariantList byteArrayFromVector(const std::vector<uint8_t>& values)
{
    return listOf<std::vector<uint8_t>, quint16>(values);
}

QVariantList signedRationalArrayFromVector(const std::vector<srational>& values)
{
    QVariantList list;
    for (const srational& v : values) {
        list.append(stringFromSignedRational(v));
    }
    return list;
}

QVariantList rationalArrayFromVector(const std::vector<urational>& values)
{
    QVariantList list;
    for (const urational& v : values) {
        list.append(stringFromUnsignedRational(v));
    }
    return list;
}

QString stringFromSignedRational(srational value)
{
    return QStringLiteral("%1/%2").arg(qint64(value.n)).arg(qint64(value.d));
}

QString stringFromUnsignedRational(urational value)
{
    return QStringLiteral("%1/%2").arg(qint32(value.n)).arg(qint32(value.d));
}

// "a->b->c" gives "c"; split returns at least one part, so last() has an element to return.
QString parameterNameFromCall(const QString& call)
{
    return call.split(QStringLiteral("->")).last();
}

} // namespace KVDataTypeConverter
