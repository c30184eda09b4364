#pragma once

#include "platform/rendering/KRSettings.h"

// The timecode track of a movie export: drop flag, frames per second, 64-bit start frame and
// reel name.
class KRTimecodeTrackSettings : public KRSettings
{
    KP_OBJECT(KRTimecodeTrackSettings)
public:
    KRTimecodeTrackSettings();
    static QList<Level> classSettingLevels();
    static QStringList observableKeys() { return keysOfLevels(classSettingLevels()); }
    QList<Level> settingLevels() const override { return classSettingLevels(); }

    bool dropFlag() const;
    void setDropFlag(bool drop);
    double framesPerSecond() const;
    void setFramesPerSecond(double fps);
    qint64 startFrame() const;
    void setStartFrame(qint64 frame);
    QString reelName() const;
    void setReelName(const QString& name);
};
