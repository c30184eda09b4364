/*
 * Turns frame counts and seconds into short texts, choosing the unit by size. The two
 * humanReadableStringForDuration overloads use a clock form from 59 seconds on, which
 * minutesOrHours builds from whole seconds. The other two functions spell out their units and do
 * not use that helper. Thresholds are tested in ascending order, so each branch relies on the
 * earlier ones having returned.
 */
#include "extensions/strings/KUStringDuration.h"

#include "platform/core/KPFormat.h"

#include <cmath>

namespace KUStringDuration {

namespace {

QString minutesOrHours(qint32 s)
{
    const qint32 m = s / 60;
    const qint32 h = m / 60;
    // The hour form starts at 59 minutes: 3540 gives "0:59:00 h", while 3539 is still "58:59 min".
    if (s < 3540)
        return kpFormat(QStringLiteral("%i:%02i min"), m, s - 60 * m);
    return kpFormat(QStringLiteral("%i:%02i:%02i h"), h, m - 60 * h, s - 60 * m);
}

// Float to 32-bit integer without undefined behaviour for values out of range.
qint32 truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // As a float this constant rounds up to 2147483648, the first value that does not fit, so
    // whatever passes the test can be converted.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return qint32(value);
}

} // namespace

QString humanReadableStringForDuration(qint32 frames, float fps)
{
    if (fps == 0)
        fps = 24;
    const qint32 s = truncated(float(frames) / fps);
    // Below three whole seconds the frame count is shown instead: 50 frames at 24 fps are 2
    // seconds after truncation and read "50 frames", while 72 read "3 sec".
    if (s < 3)
        return kpFormat(frames == 1 ? QStringLiteral("%i frame") : QStringLiteral("%i frames"), frames);
    if (s < 59)
        return kpFormat(QStringLiteral("%i sec"), s);
    return minutesOrHours(s);
}

QString humanReadableStringForDuration(float seconds)
{
    const float x = seconds;
    if (x == 0)
        return QStringLiteral("0 sec");
    if (x < 0.1f)
        return kpFormat(QStringLiteral("%.2f sec"), x);
    if (x < 4)
        return kpFormat(QStringLiteral("%.1f sec"), x);
    if (x < 59)
        return kpFormat(QStringLiteral("%.0f sec"), x);
    // NaN fails each comparison above and arrives here, where truncated() makes it 0 and the text
    // "0:00 min".
    return minutesOrHours(truncated(x));
}

QString humanReadableStringForFrames(quint64 frames, float fps)
{
    if (fps == 0)
        fps = 24;
    const float x = float(frames) / fps;
    if (x < 60)
        return kpFormat(QStringLiteral("%.0f sec"), x);
    const float y = x / 60;
    if (y < 60) {
        const float minutes = std::trunc(y);
        const float rest = x - 60 * minutes;
        // A remainder under one whole second is left out, so 120.4 seconds read "2 min".
        if (std::trunc(rest) != 0)
            return kpFormat(QStringLiteral("%.0f min %.0f sec"), minutes, rest);
        return kpFormat(QStringLiteral("%.0f min"), minutes);
    }
    const float hours = std::trunc(y / 60);
    // The remainder is in minutes here, as y is: 5400 seconds give y = 90, one hour and a rest of
    // 30.
    const float rest = y - 60 * hours;
    if (std::trunc(rest) != 0)
        return kpFormat(QStringLiteral("%.0f h %.0f min"), hours, rest);
    return kpFormat(QStringLiteral("%.0f h"), hours);
}

QString humanReadableStringForTimeInterval(double seconds)
{
    float value = float(seconds);
    QString unit = QStringLiteral("second");
    if (value >= 60) {
        value /= 60;
        unit = QStringLiteral("minute");
        if (value >= 60) {
            value /= 60;
            unit = QStringLiteral("hour");
            if (value >= 24) {
                value /= 24;
                unit = QStringLiteral("day");
                if (value >= 7) {
                    value /= 7;
                    unit = QStringLiteral("week");
                }
            }
        }
    }
    // Only seconds can be below 1, since each division above needs at least one full larger unit.
    // Zero and negative intervals are raised to 1.
    if (value < 1)
        value = 1;
    if (value > 0.9f && value < 1.1f && unit != QLatin1String("second"))
        return kpFormat(QStringLiteral("about %.0f %@"), value, unit);
    return kpFormat(QStringLiteral("%.0f %@s"), value, unit);
}

} // namespace KUStringDuration
