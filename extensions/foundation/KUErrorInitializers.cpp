/*
 * Builds KPError values whose user information holds only the entries the caller supplied. The
 * overloads differ in which texts or causes they accept.
 */
#include "extensions/foundation/KUErrorInitializers.h"

namespace KUErrorInitializers {

KPError errorWithDomain(const QString& domain, qint64 code, const QString& reason)
{
    // The null KPError stands for "no cause", so the longer overload writes no underlying-error
    // key.
    return errorWithDomain(domain, code, reason, KPError());
}

KPError errorWithDomain(const QString& domain, qint64 code, const QString& reason,
                        const KPError& underlyingError)
{
    QVariantMap userInfo;
    if (!reason.isNull()) userInfo.insert(KPLocalizedFailureReasonErrorKey, reason);
    // The cause is wrapped in a QVariant, and value<KPError>() gets it back.
    if (!underlyingError.isNull())
        userInfo.insert(KPUnderlyingErrorKey, QVariant::fromValue(underlyingError));
    return KPError(domain, code, userInfo);
}

KPError errorWithDomain(const QString& domain, qint64 code, qint64 /*type*/, const QString& message,
                        const QString& reason)
{
    QVariantMap userInfo;
    if (!message.isNull()) userInfo.insert(KPLocalizedDescriptionKey, message);
    if (!reason.isNull()) userInfo.insert(KPLocalizedFailureReasonErrorKey, reason);
    return KPError(domain, code, userInfo);
}

} // namespace KUErrorInitializers
