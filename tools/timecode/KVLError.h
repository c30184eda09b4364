#pragma once

#include "platform/core/KPError.h"

inline const QString KVErrorDomainKorvaneTimecode = QStringLiteral("KVErrorDomainKorvaneTimecode");

// NSError(KVLError): kvntimecode's errors, their codes its exit codes: 10 a timecode text of
// the wrong shape, 12 a parameter missing or out of range (the usage follows), 13 no timecode
// track could be added.
namespace KVLError {

KPError errorWithCode(qint32 code, const QString& reason);
// "File missing." for code 11, "Unknown Error" for every other code.
QString localizedDescription(const KPError& error);

} // namespace KVLError
