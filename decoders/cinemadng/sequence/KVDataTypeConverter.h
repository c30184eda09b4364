#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <valarray>
#include <vector>

// Turns the tag record's vectors, valarrays and rationals into the values of the metadata
// dictionary: lists of numbers of the element's width and signedness, rationals as "n/d" texts.
namespace KVDataTypeConverter {

QSizeF sizeFromVector(std::vector<float> values);
QPointF pointFromVector(std::vector<float> values);
QVariantList floatArrayFromVector(const std::vector<float>& values);
QVariantList floatArrayFromValarray(const std::valarray<float>& values);
QVariantList longArrayFromVector(const std::vector<uint32_t>& values);
QVariantList shortArrayFromVector(const std::vector<uint16_t>& values);
QVariantList signedShortArrayFromVector(const std::vector<int16_t>& values);
QVariantList byteArrayFromVector(const std::vector<uint8_t>& values);
QVariantList signedRationalArrayFromVector(const std::vector<srational>& values);
QVariantList rationalArrayFromVector(const std::vector<urational>& values);
QString stringFromSignedRational(srational value);
// Numerator and denominator printed as signed 32-bit integers.
QString stringFromUnsignedRational(urational value);
// The last component after "->"; the whole text when it holds none.
QString parameterNameFromCall(const QString& call);

} // namespace KVDataTypeConverter
