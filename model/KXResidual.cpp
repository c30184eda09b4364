#include "model/KXResidual.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXResidual, KXResourceOwner);

std::optional<qint64> KXResidual::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXResidual::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}
