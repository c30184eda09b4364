/*
 * Keeps the settings of a timecode track as observable stored properties instead of members. One
 * table of key, kind and default serves both the constructor, which declares the properties from
 * it, and settingLevels, which reports the same keys to the base class. Each getter and setter
 * pair shares its key constant with that table, so a new setting needs a row there as well as its
 * accessors.
 */
#include "platform/rendering/KRTimecodeTrackSettings.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KRTimecodeTrackSettings, KRSettings);

namespace {
const QString kKRDropFlag = QStringLiteral("dropFlag");
const QString kKRFramesPerSecond = QStringLiteral("framesPerSecond");
const QString kKRStartFrame = QStringLiteral("startFrame");
const QString kKRReelName = QStringLiteral("reelName");
} // namespace

QList<KRSettings::Level> KRTimecodeTrackSettings::classSettingLevels()
{
    // The cast makes the start frame's default a 64-bit variant, the type its accessors use.
    return {{staticClassName(),
             {{kKRDropFlag, Kind::Bool, false},
              {kKRFramesPerSecond, Kind::Double, 24.0},
              {kKRStartFrame, Kind::Integer, qint64(0)},
              {kKRReelName, Kind::String, QString()}}}};
}

KRTimecodeTrackSettings::KRTimecodeTrackSettings()
{
    // last() picks the class's own level, here the only one.
    declareSettings(classSettingLevels().last().settings);
}

bool KRTimecodeTrackSettings::dropFlag() const
{
    return storedValue(kKRDropFlag).toBool();
}
void KRTimecodeTrackSettings::setDropFlag(bool drop)
{
    setStoredValue(kKRDropFlag, drop);
}
double KRTimecodeTrackSettings::framesPerSecond() const
{
    return storedValue(kKRFramesPerSecond).toDouble();
}
void KRTimecodeTrackSettings::setFramesPerSecond(double fps)
{
    setStoredValue(kKRFramesPerSecond, fps);
}
qint64 KRTimecodeTrackSettings::startFrame() const
{
    return storedValue(kKRStartFrame).toLongLong();
}
void KRTimecodeTrackSettings::setStartFrame(qint64 frame)
{
    setStoredValue(kKRStartFrame, frame);
}
QString KRTimecodeTrackSettings::reelName() const
{
    return storedValue(kKRReelName).toString();
}
void KRTimecodeTrackSettings::setReelName(const QString& name)
{
    setStoredValue(kKRReelName, name);
}
