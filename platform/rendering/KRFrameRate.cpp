/*
 * Builds rendering-layer errors, storing the reason under the localized failure reason key.
 */
#include "platform/rendering/KRFrameRate.h"

#include "platform/core/KPError.h"

KPError krRenderingError(qint64 code, const QString& reason)
{
    return KPError(KVErrorDomainKorvaneRendering, code, {{KPLocalizedFailureReasonErrorKey, reason}});
}
