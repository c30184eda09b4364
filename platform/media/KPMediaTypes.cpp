/*
 * Builds errors of the movie domain and converts four-character codes between text and numbers,
 * first character in the highest byte.
 */
#include "platform/media/KPMediaTypes.h"

KPError kpMovieError(qint64 code, const QString& path, const QString& reason)
{
    QVariantMap info{{KPLocalizedFailureReasonErrorKey, reason}};
    if (!path.isEmpty())
        info.insert(KPFilePathErrorKey, path);
    return KPError(KPMovieErrorDomain, code, info);
}

quint32 kpFourCCFromString(const QString& code)
{
    const QByteArray bytes = code.toLatin1();
    // Zero doubles as the failure value, so a caller can't tell text of the wrong length from four
    // zero characters.
    if (bytes.size() != 4)
        return 0;
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) | (quint32(quint8(bytes[2])) << 8) |
           quint32(quint8(bytes[3]));
}

QString kpFourCCString(quint32 code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(bytes, 4);
}
