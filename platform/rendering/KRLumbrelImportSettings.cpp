/*
 * Adds one integer setting, the colour space, to the levels of the base import settings, with 0 as
 * its default value.
 */
#include "platform/rendering/KRLumbrelImportSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRLumbrelImportSettings, KRImportSettings);

namespace {
const QString kKRLumbrelColorSpace = QStringLiteral("colorSpace");
} // namespace

QList<KRSettings::Level> KRLumbrelImportSettings::classSettingLevels()
{
    // This class's level must stay last, because the constructor declares what last() returns; the
    // base levels were declared by the base constructor.
    return KRImportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(), {{kKRLumbrelColorSpace, Kind::Integer, qint64(0)}}}};
}

KRLumbrelImportSettings::KRLumbrelImportSettings()
{
    declareSettings(classSettingLevels().last().settings);
}

qint64 KRLumbrelImportSettings::colorSpace() const
{
    return storedValue(kKRLumbrelColorSpace).toLongLong();
}
void KRLumbrelImportSettings::setColorSpace(qint64 space)
{
    setStoredValue(kKRLumbrelColorSpace, space);
}
