/*
 * Implements an error value whose immutable data is shared between copies; a null error answers
 * with empty values and code 0. The derived texts are read from the user information, and
 * description() goes through one process-wide provider guarded by a mutex.
 */
#include "platform/core/KPError.h"

#include "platform/core/KPFormat.h"

#include <mutex>

namespace {
std::mutex& providerMutex()
{
    static std::mutex m;
    return m;
}
KPError::DescriptionProvider& provider()
{
    static KPError::DescriptionProvider p;
    return p;
}
} // namespace

KPError::KPError(const QString& domain, qint64 code, const QVariantMap& userInfo)
    : d(std::make_shared<const Data>(Data{domain, code, userInfo}))
{
}

QString KPError::domain() const
{
    return d ? d->domain : QString();
}

qint64 KPError::code() const
{
    return d ? d->code : 0;
}

QVariantMap KPError::userInfo() const
{
    return d ? d->userInfo : QVariantMap();
}

QVariant KPError::userInfoValue(const QString& key) const
{
    return d ? d->userInfo.value(key) : QVariant();
}

QString KPError::localizedFailureReason() const
{
    return userInfoValue(KPLocalizedFailureReasonErrorKey).toString();
}

QString KPError::localizedDescription() const
{
    const QVariant stored = userInfoValue(KPLocalizedDescriptionKey);
    // Tests for presence, not content: a stored empty description is returned as it is.
    if (stored.isValid())
        return stored.toString();
    return kpFormat("The operation couldn’t be completed. (%@ error %ld.)", domain(), code());
}

KPError KPError::underlyingError() const
{
    // A missing entry, or one of another type, gives a null error.
    return userInfoValue(KPUnderlyingErrorKey).value<KPError>();
}

QString KPError::defaultDescription() const
{
    if (!d)
        return QStringLiteral("(null)");
    return kpFormat("Error Domain=%@ Code=%ld \"%@\" UserInfo=%@", domain(), code(), localizedDescription(),
                    QVariant(userInfo()));
}

QString KPError::description() const
{
    DescriptionProvider p;
    {
        // The provider is copied and called after the lock is released, since one that itself
        // calls description() or setDescriptionProvider() would otherwise deadlock.
        std::lock_guard<std::mutex> lock(providerMutex());
        p = provider();
    }
    if (p && d)
        return p(*this);
    return defaultDescription();
}

// An empty function brings the default description back.
void KPError::setDescriptionProvider(DescriptionProvider p)
{
    std::lock_guard<std::mutex> lock(providerMutex());
    provider() = std::move(p);
}
