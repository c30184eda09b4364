#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPFormat.h"

// The error domain of KorvaneExtensions; its value is its own name.
inline const QString KVErrorDomainKorvaneExtensions = QStringLiteral("KVErrorDomainKorvaneExtensions");

// NSError(NSError_KUInitializers): errors with a reason under KPLocalizedFailureReasonErrorKey
// and a causing error under KPUnderlyingErrorKey, each written only when present. A null
// QString is an absent text; an empty one is present.
namespace KUErrorInitializers {

KPError errorWithDomain(const QString& domain, qint64 code, const QString& reason);
KPError errorWithDomain(const QString& domain, qint64 code, const QString& reason,
                        const KPError& underlyingError);
// The message under KPLocalizedDescriptionKey and the reason under the failure-reason key,
// whichever of them is present. The type is accepted and stored nowhere.
KPError errorWithDomain(const QString& domain, qint64 code, qint64 type, const QString& message,
                        const QString& reason);

// The reason is the format applied to the arguments (kpFormat: %@ for values).
template <typename... Args>
KPError errorWithDomainReasonFormat(const QString& domain, qint64 code, const QString& reasonFormat,
                                    const Args&... args)
{
    return errorWithDomain(domain, code, kpFormat(reasonFormat, args...));
}

template <typename... Args>
KPError errorWithDomainUnderlyingErrorReasonFormat(const QString& domain, qint64 code,
                                                   const KPError& underlyingError,
                                                   const QString& reasonFormat, const Args&... args)
{
    return errorWithDomain(domain, code, kpFormat(reasonFormat, args...), underlyingError);
}

} // namespace KUErrorInitializers
