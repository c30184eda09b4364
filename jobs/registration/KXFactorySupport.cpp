/*
 * Sends an error message to the shared logger under the jobs module's name, with its origin in a
 * field map.
 */
#include "jobs/registration/internal/KXFactorySupport.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"

void KXFactorySupport::logError(const QString& className, const char* signature, const void* anchor, const QString& message)
{
    // The address is written in base 16, so an anchor at 4096 gives "0x1000".
    KULogger::logMessage(message, 0, QStringLiteral("error"), KXJobsModuleName,
                         QVariantMap{{QStringLiteral("class"), className},
                                     {QStringLiteral("prettyFunctionOutput"), QString::fromLatin1(signature)},
                                     {QStringLiteral("pointer"), QStringLiteral("0x%1").arg(quintptr(anchor), 0, 16)}});
}
