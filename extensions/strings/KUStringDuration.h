#pragma once

#include <QString>

// NSString(KUDuration): short human-readable durations for lists, panels and progress texts.
namespace KUStringDuration {

// "1 frame", "50 frames", "3 sec", "1:00 min", "0:59:00 h"; fps 0 counts as 24.
QString humanReadableStringForDuration(qint32 frames, float fps);
// "0 sec", "0.05 sec", "2.3 sec", "1:15 min", …
QString humanReadableStringForDuration(float seconds);
// "1 min 30 sec", "2 min", "1 h 30 min"; fps 0 counts as 24.
QString humanReadableStringForFrames(quint64 frames, float fps);
// "30 seconds", "about 1 minute", "3 minutes", "1 weeks".
QString humanReadableStringForTimeInterval(double seconds);

} // namespace KUStringDuration
