/*
 * Builds errors in the render tool's own domain from a code and a reason, and maps a code to its
 * short description.
 */
#include "tools/render/KVRError.h"

#include "extensions/foundation/KUErrorInitializers.h"

KPError KVRError::errorWithCode(qint64 code, const QString& reason)
{
    return KUErrorInitializers::errorWithDomain(KVErrorDomainKorvaneRender, code, reason, KPError());
}

QString KVRError::localizedDescription(const KPError& error)
{
    return error.code() == 101 ? QStringLiteral("File exists.") : QStringLiteral("Unknown Error");
}
