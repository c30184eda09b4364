/*
 * Builds the timecode errors in one shared domain, with an empty KPError as last argument, and
 * describes them by code.
 */
#include "tools/timecode/KVLError.h"

#include "extensions/foundation/KUErrorInitializers.h"

KPError KVLError::errorWithCode(qint32 code, const QString& reason)
{
    return KUErrorInitializers::errorWithDomain(KVErrorDomainKorvaneTimecode, code, reason, KPError());
}

QString KVLError::localizedDescription(const KPError& error)
{
    return error.code() == 11 ? QStringLiteral("File missing.") : QStringLiteral("Unknown Error");
}
