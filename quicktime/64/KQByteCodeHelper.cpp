/*
 * Converts four-character codes to numbers and back, turning away strings of the wrong length
 * before kpFourCCFromString sees them.
 */
#include "quicktime/64/KQByteCodeHelper.h"

#include "platform/media/KPMediaTypes.h"

quint32 KQByteCodeHelper::nsstring2FourByteCode(const QString& string)
{
    if (string.isNull() || string.size() != 4)
        return 0;
    return kpFourCCFromString(string);
}

QString KQByteCodeHelper::fourByteCode2NSString(quint32 code)
{
    return kpFourCCString(code);
}
