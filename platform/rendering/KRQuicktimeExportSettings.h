#pragma once

#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFrameRate.h"

class KREnumCodec;
class KRTimecodeTrackSettings;

// Movie export settings of a render preset: codec, estimated bitrate (megabits per second),
// frame rate, timecode track and sound.
class KRQuicktimeExportSettings : public KRExportSettings
{
    KP_OBJECT(KRQuicktimeExportSettings)
public:
    KRQuicktimeExportSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    std::shared_ptr<KREnumCodec> codecEnum() const;
    void setCodecEnum(const std::shared_ptr<KREnumCodec>& codecs);
    double estimatedBitrate() const;
    void setEstimatedBitrate(double bitrate);
    KRFrameRate frameRate() const;
    void setFrameRate(const KRFrameRate& rate);
    // Null for a movie without a timecode track.
    std::shared_ptr<KRTimecodeTrackSettings> timecodeSettings() const;
    void setTimecodeSettings(const std::shared_ptr<KRTimecodeTrackSettings>& settings);
    bool tryToEmbedAudio() const;
    void setTryToEmbedAudio(bool embed);
    QString soundFilePath() const;
    void setSoundFilePath(const QString& path);
};
