/*
 * Keeps the ARRIRAW decode mode as a keyed setting and derives the decoded picture size from it.
 * Direct calls and generically applied settings both pass through the same range check.
 */
#include "platform/rendering/KRArriRawImportSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRArriRawImportSettings, KRImportSettings);

namespace {
const QString kKRArriVideoDecodeMode = QStringLiteral("videoDecodeMode");
} // namespace

QList<KRSettings::Level> KRArriRawImportSettings::classSettingLevels()
{
    return KRImportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(), {{kKRArriVideoDecodeMode, Kind::Integer, qint64(0)}}}};
}

KRArriRawImportSettings::KRArriRawImportSettings()
{
    // Declares just the level this class appended, which is why it has to be last in the list.
    declareSettings(classSettingLevels().last().settings);
}

qint64 KRArriRawImportSettings::videoDecodeMode() const
{
    return storedValue(kKRArriVideoDecodeMode).toLongLong();
}

bool KRArriRawImportSettings::setVideoDecodeMode(qint64 mode)
{
    if (mode < 0 || mode > 9)
        return false;
    setStoredValue(kKRArriVideoDecodeMode, mode);
    return true;
}

void KRArriRawImportSettings::applySetting(const Setting& setting, const QVariant& value)
{
    // Going through the setter means an applied mode such as 12 is dropped and the earlier one
    // stays. Other keys go to the base class.
    if (setting.key == kKRArriVideoDecodeMode)
        setVideoDecodeMode(value.toLongLong());
    else
        KRImportSettings::applySetting(setting, value);
}

QSizeF KRArriRawImportSettings::decodedSizeOfOriginalSize(const QSizeF& size) const
{
    const qint64 mode = videoDecodeMode();
    // For example, 2880x1620 becomes 1440x810 in these modes.
    if (mode == 2 || mode == 4)
        return QSizeF(size.width() / 2.0, size.height() / 2.0);
    return size;
}
