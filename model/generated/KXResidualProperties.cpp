// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXResidualProperties.h"

std::optional<qint64> KXResidualProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXResidualProperties::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}
