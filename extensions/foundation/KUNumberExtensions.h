#pragma once

#include <QVariant>

// NSNumber(KEExtensions) and NSNumber(NSNumber_KUByteCount).
namespace KUNumberExtensions {

// Digits after the "." of the number's standard text, else the exponent after "e-", else 0.
quint64 numberOfFractionDigits(const QVariant& number);

// A byte count held as a signed 64-bit number, and back.
QVariant numberWithByteCount(quint64 count);
quint64 byteCountValue(const QVariant& number);

} // namespace KUNumberExtensions
