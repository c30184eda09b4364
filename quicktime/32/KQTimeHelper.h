#pragma once

#include <QSizeF>
#include <memory>

class KPTrack;

// Frame rates to the time scales and frame durations of QuickTime movies.
namespace KQTimeHelper {
qint32 timeScaleForFPS(float fps);
qint64 frameDurationForFPS64bit(float fps);
qint32 frameDurationForFPS32bit(float fps);
bool isValidTimeScale(qint32 timeScale);
bool isValidTimeValue(qint64 timeValue);
} // namespace KQTimeHelper

// The track's 'tkhd' width and height, from 16.16 fixed point.
QSizeF GetTrackSize(const std::shared_ptr<KPTrack>& track);
