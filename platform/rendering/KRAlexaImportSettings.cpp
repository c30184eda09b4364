/*
 * Keeps two ALEXA import options as keyed values in the settings store of the base classes. The
 * typed getters and setters convert to and from those values, and the level list supplies each
 * key's kind and default.
 */
#include "platform/rendering/KRAlexaImportSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRAlexaImportSettings, KRImportSettings);

namespace {
const QString kKRAlexaColorSpace = QStringLiteral("colorSpace");
const QString kKRBypassLinearization = QStringLiteral("bypassLinearization");
} // namespace

QList<KRSettings::Level> KRAlexaImportSettings::classSettingLevels()
{
    return KRImportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(),
                         {{kKRAlexaColorSpace, Kind::Integer, qint64(0)}, {kKRBypassLinearization, Kind::Bool, false}}}};
}

KRAlexaImportSettings::KRAlexaImportSettings()
{
    // The list starts with the base class's levels, so last() picks the one this class adds. It
    // must stay at the end.
    declareSettings(classSettingLevels().last().settings);
}

qint64 KRAlexaImportSettings::colorSpace() const
{
    return storedValue(kKRAlexaColorSpace).toLongLong();
}
void KRAlexaImportSettings::setColorSpace(qint64 space)
{
    setStoredValue(kKRAlexaColorSpace, space);
}
bool KRAlexaImportSettings::bypassLinearization() const
{
    return storedValue(kKRBypassLinearization).toBool();
}
void KRAlexaImportSettings::setBypassLinearization(bool bypass)
{
    setStoredValue(kKRBypassLinearization, bypass);
}
