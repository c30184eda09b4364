#pragma once

#include "platform/core/KPError.h"

inline const QString KVErrorDomainKorvaneRender = QStringLiteral("KVErrorDomainKorvaneRender");

// NSError(KVRError): kvnrender's errors, their codes its exit codes: 100 a bundle that cannot be
// read, a folder that cannot be made or a rendering that failed, 101 an existing export file or
// a cancelled run, 102 no write access.
namespace KVRError {

KPError errorWithCode(qint64 code, const QString& reason);
// "File exists." for code 101, "Unknown Error" for every other code.
QString localizedDescription(const KPError& error);

} // namespace KVRError
