/*
 * Keeps the movie export settings as entries of the settings store inherited from
 * KRExportSettings. One table gives each key its kind and default, the constructor declares this
 * class's part of that table, and the accessors read and write the stored values under the same
 * keys. Settings that are objects pass through the store as KPObjectRef and are cast back to their
 * class when read.
 */
#include "platform/rendering/KRQuicktimeExportSettings.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"

KP_REGISTER_CLASS(KRQuicktimeExportSettings, KRExportSettings);

namespace {
// Each key is shared by the table and by one getter and setter; a key that differs in one of them
// would cut that setting off from its default.
const QString kKRCodecEnum = QStringLiteral("codecEnum");
const QString kKREstimatedBitrate = QStringLiteral("estimatedBitrate");
const QString kKRFrameRate = QStringLiteral("frameRate");
const QString kKRTimecodeSettings = QStringLiteral("timecodeSettings");
const QString kKRTryToEmbedAudio = QStringLiteral("tryToEmbedAudio");
const QString kKRSoundFilePath = QStringLiteral("soundFilePath");
} // namespace

QList<KRSettings::Level> KRQuicktimeExportSettings::classSettingLevels()
{
    // The inherited levels come first and this class's own is appended last, which the constructor
    // relies on.
    return KRExportSettings::classSettingLevels() +
           QList<Level>{{staticClassName(),
                         {{kKRCodecEnum, Kind::Codec, QStringLiteral("proRes422")},
                          {kKREstimatedBitrate, Kind::Double, 0.0},
                          {kKRFrameRate, Kind::FrameRate, QVariant::fromValue(KRFrameRate())},
                          {kKRTimecodeSettings, Kind::TimecodeSettings, QVariant()},
                          {kKRTryToEmbedAudio, Kind::Bool, false},
                          {kKRSoundFilePath, Kind::String, QString()}}}};
}

KRQuicktimeExportSettings::KRQuicktimeExportSettings()
{
    // last() picks the level this class appended, so none of the inherited settings is declared a
    // second time here.
    declareSettings(classSettingLevels().last().settings);
}

std::shared_ptr<KREnumCodec> KRQuicktimeExportSettings::codecEnum() const
{
    // The dynamic cast gives null when the stored object is of another class.
    return std::dynamic_pointer_cast<KREnumCodec>(storedValue(kKRCodecEnum).value<KPObjectRef>());
}

void KRQuicktimeExportSettings::setCodecEnum(const std::shared_ptr<KREnumCodec>& codecs)
{
    // Wrapped as KPObjectRef because the getter takes exactly that type out of the variant.
    setStoredValue(kKRCodecEnum, QVariant::fromValue(KPObjectRef(codecs)));
}

double KRQuicktimeExportSettings::estimatedBitrate() const
{
    return storedValue(kKREstimatedBitrate).toDouble();
}
void KRQuicktimeExportSettings::setEstimatedBitrate(double bitrate)
{
    setStoredValue(kKREstimatedBitrate, bitrate);
}
KRFrameRate KRQuicktimeExportSettings::frameRate() const
{
    return storedValue(kKRFrameRate).value<KRFrameRate>();
}

void KRQuicktimeExportSettings::setFrameRate(const KRFrameRate& rate)
{
    setStoredValue(kKRFrameRate, QVariant::fromValue(rate));
}

std::shared_ptr<KRTimecodeTrackSettings> KRQuicktimeExportSettings::timecodeSettings() const
{
    // The default is an empty QVariant, which holds no object, so a track that was never set reads
    // as null.
    return std::dynamic_pointer_cast<KRTimecodeTrackSettings>(storedValue(kKRTimecodeSettings).value<KPObjectRef>());
}

void KRQuicktimeExportSettings::setTimecodeSettings(const std::shared_ptr<KRTimecodeTrackSettings>& settings)
{
    setStoredValue(kKRTimecodeSettings, QVariant::fromValue(KPObjectRef(settings)));
}

bool KRQuicktimeExportSettings::tryToEmbedAudio() const
{
    return storedValue(kKRTryToEmbedAudio).toBool();
}
void KRQuicktimeExportSettings::setTryToEmbedAudio(bool embed)
{
    setStoredValue(kKRTryToEmbedAudio, embed);
}
QString KRQuicktimeExportSettings::soundFilePath() const
{
    return storedValue(kKRSoundFilePath).toString();
}
void KRQuicktimeExportSettings::setSoundFilePath(const QString& path)
{
    setStoredValue(kKRSoundFilePath, path);
}
