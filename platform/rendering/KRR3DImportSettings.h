#pragma once

#include "platform/rendering/KRImportSettings.h"

#include <cstdint>

// R3D decoding: `videoDecodeMode` is the decoder's four-character mode code; 'DFRP' (full
// resolution premium, the default) decodes at full size, 'DHRG', 'DQRG' and 'DERG' at a half,
// a quarter and an eighth.
class KRR3DImportSettings : public KRImportSettings
{
    KP_OBJECT(KRR3DImportSettings)
public:
    static constexpr std::uint32_t kDecodeModeFullPremium = 0x44465250; // 'DFRP'
    static constexpr std::uint32_t kDecodeModeHalfGood = 0x44485247;    // 'DHRG'
    static constexpr std::uint32_t kDecodeModeQuarterGood = 0x44515247; // 'DQRG'
    static constexpr std::uint32_t kDecodeModeEighthGood = 0x44455247;  // 'DERG'

    KRR3DImportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    std::uint32_t videoDecodeMode() const;
    void setVideoDecodeMode(std::uint32_t mode);
    // 1, 2, 4 or 8 for the four modes above; 1 for any other code.
    static int resolutionDivisorOfDecodeMode(std::uint32_t mode);
    QSizeF decodedSizeOfOriginalSize(const QSizeF& size) const override;
};
