/*
 * Keeps the R3D decode mode in the inherited settings store and derives the size of a decoded
 * frame from it: the mode gives a divisor, and both sides of the original size are divided by it.
 */
#include "platform/rendering/KRR3DImportSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRR3DImportSettings, KRImportSettings);

namespace {
const QString kKRR3DVideoDecodeMode = QStringLiteral("videoDecodeMode");
} // namespace

QList<KRSettings::Level> KRR3DImportSettings::classSettingLevels()
{
    return KRImportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(), {{kKRR3DVideoDecodeMode, Kind::Integer, qint64(kDecodeModeFullPremium)}}}};
}

KRR3DImportSettings::KRR3DImportSettings()
{
    declareSettings(classSettingLevels().last().settings);
}

std::uint32_t KRR3DImportSettings::videoDecodeMode() const
{
    // Stored as qint64, which holds every 32-bit unsigned code without a change of sign.
    return std::uint32_t(storedValue(kKRR3DVideoDecodeMode).toLongLong());
}

void KRR3DImportSettings::setVideoDecodeMode(std::uint32_t mode)
{
    setStoredValue(kKRR3DVideoDecodeMode, qint64(mode));
}

int KRR3DImportSettings::resolutionDivisorOfDecodeMode(std::uint32_t mode)
{
    switch (mode) {
    case kDecodeModeHalfGood:
        return 2;
    case kDecodeModeQuarterGood:
        return 4;
    case kDecodeModeEighthGood:
        return 8;
    default:
        return 1;
    }
}

QSizeF KRR3DImportSettings::decodedSizeOfOriginalSize(const QSizeF& size) const
{
    const double divisor = resolutionDivisorOfDecodeMode(videoDecodeMode());
    // The division is in floating point and nothing is rounded: 4097 by 2160 at a quarter gives
    // 1024.25 by 540.
    return QSizeF(size.width() / divisor, size.height() / divisor);
}
