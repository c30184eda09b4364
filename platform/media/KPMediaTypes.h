#pragma once

#include "platform/core/KPError.h"

#include <QString>

// Media types of tracks, as the four-character handler codes of the movie file.
inline const QString KPMediaTypeVideo = QStringLiteral("vide");
inline const QString KPMediaTypeSound = QStringLiteral("soun");
inline const QString KPMediaTypeTimeCode = QStringLiteral("tmcd");
inline const QString KPMediaTypeText = QStringLiteral("text");

// Errors of opening and reading movies. The codes stay below 10: command-line tools use them as
// their exit status.
inline const QString KPMovieErrorDomain = QStringLiteral("KPMovieErrorDomain");
enum KPMovieErrorCode : qint64 {
    KPMovieErrorNoSuchFile = 2,
    KPMovieErrorNotAMovie = 3,
    KPMovieErrorDamaged = 4,
    KPMovieErrorUnsupported = 5,
    KPMovieErrorRead = 6,
    KPMovieErrorWrite = 7,
};

// An error of the domain with the file path and a failure reason.
KPError kpMovieError(qint64 code, const QString& path, const QString& reason);

// Four-character codes, most significant byte first ('tmcd' is 0x746D6364).
constexpr quint32 kpFourCC(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8) |
           quint32(quint8(code[3]));
}
quint32 kpFourCCFromString(const QString& code);
// The four bytes as Latin-1 text; zero bytes are kept.
QString kpFourCCString(quint32 code);
