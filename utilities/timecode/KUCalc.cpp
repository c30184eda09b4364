/*
 * Converts between frame counts and timecode text at a selected rate, and keeps a small stack of
 * values. A rate is an index into kRates; setFps stores it with its frame rate, and setFrameRate
 * first picks the index from a measured rate. Formatting rounds that frame rate to a whole number
 * and passes on a drop-frame conversion for the three drop codes. The static conversions work
 * without an object and share two integer routines that differ only in their constants.
 */
#include "utilities/timecode/KUCalc.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "logging/KULogger.h"
#include "utilities/text/KUOnigRegex.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <climits>
#include <set>

KP_REGISTER_CLASS(KUCalc, KPObject);

namespace {

struct RateInfo
{
    const char* suffix;
    // Drop-frame entries hold the whole rate their labels count in, such as 30.0 for "29d".
    double framerate;
};

// By rate code; the codes are not in rate order (8 is 60 fps, 10 is 59.94 drop frame).
constexpr RateInfo kRates[] = {
    {"24", 24.0},  {"25", 25.0},  {"30", 30.0},  {"23d", 24.0},
    {"29d", 30.0}, {"23n", 23.97000000000166}, {"29n", 29.97},
    {"50", 50.0},  {"60", 60.0},  {"59n", 60000.0 / 1001.0}, {"59d", 60.0},
};
// The position in the table is the rate code, and the switches below name codes 3, 4 and 10
// directly, so entries cannot be reordered on their own.
constexpr KUCalcRateCode kRateCount = KUCalcRateCode(sizeof(kRates) / sizeof(kRates[0]));

// Drop-frame conversions run in 64-bit integers with C's truncating division; doubles beyond
// 2^53 have no exact frame number any more and pass unchanged.
bool convertible(double value)
{
    return std::isfinite(value) && std::fabs(value) < 9007199254740992.0;
}

// SMPTE drop frame: `dropped` labels skipped at the start of every minute but each tenth.
double dropFromReal(double real, qint64 framesPerTenMinutes, qint64 framesPerMinute, qint64 dropped)
{
    if (!convertible(real))
        return real;
    // Rounds to a whole frame and counts from 1; the final r - 1 undoes the shift.
    const qint64 n = qint64(real + 0.5) + 1;
    const qint64 tens = n / framesPerTenMinutes;
    const qint64 rest = n % framesPerTenMinutes;
    // Nine of every ten minutes skip labels, so each full block of ten adds 9 * dropped.
    qint64 r = n + 9 * dropped * tens;
    // The first minute of a block skips nothing and is longer by the dropped count, which is why
    // that is taken off first. At 29.97, frame 1799 stays 1799, while frame 1800 has n = 1801,
    // (1801 - 2 - 1) / 1798 = 1 and becomes label 1802.
    if (rest - dropped > 0)
        r += dropped * ((rest - dropped - 1) / framesPerMinute);
    return double(r - 1);
}

double realFromDrop(double drop, qint64 labelsPerTenMinutes, qint64 labelsPerMinute, qint64 dropped)
{
    if (!convertible(drop))
        return drop;
    const qint64 n = qint64(drop + 0.5) + 1;
    const qint64 tens = n / labelsPerTenMinutes;
    const qint64 rest = n % labelsPerTenMinutes;
    qint64 r = n - 9 * dropped * tens;
    const qint64 skipped = rest - dropped;
    if (skipped > 0) {
        r -= dropped * (skipped / labelsPerMinute);
        // A skipped label reads as the real frame before it.
        const qint64 within = skipped % labelsPerMinute;
        // At 29.97 the labels 1800 and 1801 do not exist, and both give frame 1799: 1800 has
        // within = 1799, one above 1798, and loses one here, while for 1801 the division above has
        // already taken off two.
        if (within > labelsPerMinute - dropped)
            r -= within - (labelsPerMinute - dropped);
    }
    return double(r - 1);
}

// The rates already reported as unknown, for the whole process. Kept as bit patterns so that
// NaN and -0 have a place in the ordering.
void reportUnknownFrameRate(float fps)
{
    static std::mutex mutex;
    // The set is never deleted, so it remains usable while the process shuts down.
    static std::set<quint32>* reported = new std::set<quint32>;
    // 0 and -0 are equal but differ in their bits, and NaN has many bit patterns; each kind is
    // reduced to one key so that it is logged once.
    float key = fps == 0 ? 0.0f : fps;
    if (std::isnan(key))
        key = std::numeric_limits<float>::quiet_NaN();
    quint32 bits;
    std::memcpy(&bits, &key, sizeof bits);
    {
        // The lock covers only the set, so logging runs without holding it.
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported->insert(bits).second)
            return;
    }
    KU_LOG_FUNCTION(0, "error", QStringLiteral("KorvaneUtilities"),
                    kpFormat("Unknown framerate: %f this message will only be logged once", fps));
}

// The fields of HH:MM:SS.FF as the timecode-string readers split them: nothing when the text
// is not timecode text.
bool timecodeFields(const QString& written, qint64 fields[4])
{
    const QString text = KUTimecodeText::withFullStopFrames(written);
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return false;
    const auto digitsAndMinus = [](const QString& part) {
        for (QChar c : part)
            if (!(c.isDigit() || c == QLatin1Char('-')))
                return false;
        return true;
    };
    const qint64 minutes = KUTimecodeText::leadingInteger(parts[1]);
    // The hours may be negative, as a minus sign is allowed there, but the minutes must lie within
    // 0 to 59.
    if (minutes < 0 || minutes > 59 || !digitsAndMinus(parts[0]) || !digitsAndMinus(parts[1]))
        return false;
    const QStringList pieces = parts[2].split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return false;
    const qint64 seconds = KUTimecodeText::leadingInteger(pieces[0]);
    const qint64 frames = KUTimecodeText::leadingInteger(pieces[1]);
    if (seconds < 0 || seconds >= 60 || frames < 0)
        return false;
    // Hours and frames are clamped to the int range, which also keeps the later llabs from
    // overflowing.
    fields[0] = qBound<qint64>(qint64(INT_MIN), KUTimecodeText::leadingInteger(parts[0]), qint64(INT_MAX));
    fields[1] = minutes;
    fields[2] = seconds;
    fields[3] = qMin<qint64>(frames, qint64(INT_MAX));
    return true;
}

} // namespace

KUCalc::KUCalc()
{
    _stack.reserve(10);
}

KUCalc::~KUCalc() = default;

// Ten minutes hold 18000 labels at 30 per second; nine minutes skip 2 each, leaving 17982 frames,
// and a shortened minute has 1800 - 2 = 1798.
double KUCalc::dropFCfrom29realFC(double realFrameCount)
{
    return dropFromReal(realFrameCount, 17982, 1798, 2);
}

// The reverse direction divides by labels, so it takes the full 18000 and 1800.
double KUCalc::realFCfrom29dropFC(double dropFrameCount)
{
    return realFromDrop(dropFrameCount, 18000, 1800, 2);
}

// At 24 per second: 14400 - 18 = 14382 and 1440 - 2 = 1438.
double KUCalc::dropFCfrom23realFC(double realFrameCount)
{
    return dropFromReal(realFrameCount, 14382, 1438, 2);
}

double KUCalc::realFCfrom23dropFC(double dropFrameCount)
{
    return realFromDrop(dropFrameCount, 14400, 1440, 2);
}

// At 60 per second four labels are skipped: 36000 - 36 = 35964 and 3600 - 4 = 3596.
double KUCalc::dropFCfrom59realFC(double realFrameCount)
{
    return dropFromReal(realFrameCount, 35964, 3596, 4);
}

double KUCalc::realFCfrom59dropFC(double dropFrameCount)
{
    return realFromDrop(dropFrameCount, 36000, 3600, 4);
}

// A null result means that the code has no drop-frame counting.
double (*KUCalc::dropConversionForRateCode(KUCalcRateCode code))(double)
{
    switch (code) {
    case 3: return &dropFCfrom23realFC;
    case 4: return &dropFCfrom29realFC;
    case 10: return &dropFCfrom59realFC;
    default: return nullptr;
    }
}

double (*KUCalc::realConversionForRateCode(KUCalcRateCode code))(double)
{
    switch (code) {
    case 3: return &realFCfrom23dropFC;
    case 4: return &realFCfrom29dropFC;
    case 10: return &realFCfrom59dropFC;
    default: return nullptr;
    }
}

QString KUCalc::suffixForRateCode(KUCalcRateCode code)
{
    return code >= 0 && code < kRateCount ? QString::fromLatin1(kRates[code].suffix) : QString();
}

double KUCalc::framerateForRateCode(KUCalcRateCode code)
{
    return code >= 0 && code < kRateCount ? kRates[code].framerate : 0;
}

// A code outside the table is stored all the same, but mFramerate then keeps its previous value.
KUCalcRateCode KUCalc::setFps(KUCalcRateCode code)
{
    mFps = code;
    if (code >= 0 && code < kRateCount)
        mFramerate = kRates[code].framerate;
    return mFps;
}

// Each window reaches 0.01 to either side, so 29.97 and 30000/1001 select the same code. drop
// matters only for the three fractional rates. An unmatched rate, NaN included, is reported and
// falls back to code 0, which is 24 fps.
void KUCalc::setFrameRate(float fps, bool drop)
{
    const double f = fps;
    KUCalcRateCode code = 0;
    if (23.96 < f && f < 23.98)
        code = drop ? 3 : 5;
    else if (23.99 < f && f < 24.01)
        code = 0;
    else if (24.99 < f && f < 25.01)
        code = 1;
    else if (29.96 < f && f < 29.98)
        code = drop ? 4 : 6;
    else if (29.99 < f && f < 30.01)
        code = 2;
    else if (49.99 < f && f < 50.01)
        code = 7;
    else if (59.93 < f && f < 59.95)
        code = drop ? 10 : 9;
    else if (59.99 < f && f < 60.01)
        code = 8;
    else
        reportUnknownFrameRate(fps);
    setFps(code);
}

QString KUCalc::stringFromFramecount(double frameCount) const
{
    // Rounding turns 29.97 into 30, the number of labels in a second.
    return KUTimecodeText::format(frameCount, std::floor(mFramerate + 0.5), dropConversionForRateCode(mFps));
}

double KUCalc::framecountFromTCString(const QString& text) const
{
    qint64 fields[4] = {-1, -1, -1, -1};
    const bool parsed = timecodeFields(text, fields);
    // The sign is read from the text because an hours field of minus zero would lose it.
    const bool negative = text.startsWith(QLatin1Char('-'));
    // The sign of negative text is carried by the hours field as well; count their magnitude
    // so that the negation below does not cancel it.
    if (parsed && negative)
        fields[0] = std::llabs(fields[0]);
    const double r = std::floor(mFramerate + 0.5);
    // Dividing the frames by r + 0.5 keeps their share below one second and shrinks them by less
    // than half a frame, which the final rounding restores. At r = 30, 29 frames give 29 / 30.5 *
    // 30 = 28.52, and adding 0.5 before the floor gives 29.
    const double count = std::floor(
        (double(fields[3]) / (r + 0.5) + double(fields[2]) + 60.0 * double(fields[1]) + 3600.0 * double(fields[0])) *
            r +
        0.5);
    return negative ? -count : count;
}

void KUCalc::push(const QVariant& value)
{
    _stack.append(value);
}

// Returns the value pushed last; an empty stack gives an invalid QVariant, since takeLast needs an
// element.
QVariant KUCalc::pop()
{
    if (_stack.isEmpty())
        return QVariant();
    return _stack.takeLast();
}
