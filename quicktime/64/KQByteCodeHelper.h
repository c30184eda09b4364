#pragma once

#include <QString>

// Four-character codes to and from strings, first character in the most significant byte.
namespace KQByteCodeHelper {
// 0 for a null string or one whose length is not 4.
quint32 nsstring2FourByteCode(const QString& string);
QString fourByteCode2NSString(quint32 code);
} // namespace KQByteCodeHelper
