/*
 * Splits a count into units by repeated division, smallest unit first, and writes a run of them
 * from the largest down. The frame and second entry points only choose the unit list;
 * stringFromCount does the work for both. The minimum and maximum then decide which units are
 * shown, and the style decides which names follow the numbers. A formatter built from a format
 * string needs its maximum set first, or stringFromCount raises.
 */
#include "extensions/foundation/KUDurationFormatter.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "extensions/foundation/KUNumberExtensions.h"

#include <cmath>
#include <vector>

KXDurationFormatterUnit::KXDurationFormatterUnit(const QString& shortName, const QString& mediumName,
                                                 const QString& longName, double divisor)
    : mShortName(shortName), mMediumName(mediumName), mMediumNamePlural(mediumName + QLatin1Char('s')),
      mLongName(longName), mLongNamePlural(longName + QLatin1Char('s')), mDivisor(divisor)
{
}

KXDurationFormatter::KXDurationFormatter(qint32 style) : mStyle(style) {}

KXDurationFormatter::KXDurationFormatter(const QString& formatString)
    : mStyle(0), mMinimumNumberOfUnits(0), mMaximumNumberOfUnits(0), mFormatString(formatString)
{
}

const KXDurationFormatter::Units& KXDurationFormatter::defaultUnits()
{
    // Each divisor counts this unit in the next one; the year has none above it.
    static const Units* units = new Units{
        {QStringLiteral("f"), QStringLiteral("f"), QStringLiteral("frame"), 24},
        {QStringLiteral("s"), QStringLiteral("sec"), QStringLiteral("second"), 60},
        {QStringLiteral("m"), QStringLiteral("min"), QStringLiteral("minute"), 60},
        {QStringLiteral("h"), QStringLiteral("hr"), QStringLiteral("hour"), 24},
        {QStringLiteral("d"), QStringLiteral("d"), QStringLiteral("day"), 7},
        {QStringLiteral("w"), QStringLiteral("wk"), QStringLiteral("week"), 4.348},
        {QStringLiteral("m"), QStringLiteral("m"), QStringLiteral("mont"), 12},
        {QStringLiteral("y"), QStringLiteral("yr"), QStringLiteral("year"), 0},
    };
    return *units;
}

void KXDurationFormatter::setMinimumNumberOfUnits(quint64 count)
{
    mMinimumNumberOfUnits = count;
    // The maximum follows upward, so a formatter that starts with both at 0 becomes usable by
    // setting the minimum alone.
    if (mMinimumNumberOfUnits > mMaximumNumberOfUnits)
        mMaximumNumberOfUnits = mMinimumNumberOfUnits;
}

void KXDurationFormatter::setMaximumNumberOfUnits(quint64 count)
{
    mMaximumNumberOfUnits = count;
    // A maximum of 0 pulls the minimum to 0 as well, and stringFromCount raises from then on.
    if (mMaximumNumberOfUnits < mMinimumNumberOfUnits)
        mMinimumNumberOfUnits = mMaximumNumberOfUnits;
}

QString KXDurationFormatter::stringFromFrames(quint64 frames) const
{
    if (mFps != 0) {
        Units units = defaultUnits();
        // The list is a copy, so the shared default units keep their own frame divisor.
        units[0] = KXDurationFormatterUnit(QStringLiteral("f"), QStringLiteral("f"), QStringLiteral("frame"), mFps);
        return stringFromCount(frames, units);
    }
    return stringFromCount(frames, mUnits.value_or(defaultUnits()));
}

QString KXDurationFormatter::stringFromSeconds(quint64 seconds) const
{
    // The first unit is dropped as the frame unit, so a custom list must start with one too for
    // its second entry to count seconds.
    Units units = mUnits.value_or(defaultUnits());
    if (!units.isEmpty())
        units.removeFirst();
    return stringFromCount(seconds, units);
}

QString KXDurationFormatter::stringFromCount(quint64 count, const Units& units) const
{
    // Each unit's value in fixed point, so that fractional divisors (23.976 frames) work.
    std::vector<quint64> values;
    values.reserve(size_t(units.size()));
    double rest = double(count);
    quint64 c = count;
    for (const KXDurationFormatterUnit& unit : units) {
        const double divisor = unit.divisor();
        const quint64 digits = std::min<quint64>(KUNumberExtensions::numberOfFractionDigits(divisor), 7);
        const quint64 scale = quint64(std::pow(10.0, double(digits)));
        // With a divisor of 23.976 and three fraction digits the scale is 1000 and this is 23976.
        // Zero, negative, infinite and NaN divisors become 0 and take the branch below.
        const double scaledDivisor = std::isfinite(divisor) && divisor > 0 ? std::round(divisor * double(scale)) : 0;
        if (scaledDivisor < 1 || scaledDivisor >= 1.8e19) {
            // No larger unit: this one takes all that is left.
            values.push_back(c);
            c = 0;
            rest = 0;
            continue;
        }
        // The product can exceed 64 bits. For 100 frames at 23.976, 100000 % 23976 = 4096, which
        // gives 4 frames, and 4 whole seconds are carried on.
        const unsigned __int128 scaled = (unsigned __int128)c * scale;
        values.push_back(quint64((scaled % quint64(scaledDivisor)) / scale));
        rest = std::trunc(rest / divisor);
        // Converting a double of 2^64 or more to quint64 is undefined, so it is capped; a divisor
        // below 1 can make the rest grow that far.
        c = rest >= 18446744073709551616.0 ? std::numeric_limits<quint64>::max() : quint64(rest);
    }

    // Finds the largest unit that is not zero. Index 0 is left untested, so a count of 0 still
    // writes its smallest unit.
    qsizetype top = 0;
    for (qsizetype i = qsizetype(values.size()) - 1; i > 0; --i)
        if (values[size_t(i)] != 0) {
            top = i;
            break;
        }
    // Adds leading zero units up to the minimum, but no more than the list has: 20 seconds with a
    // minimum of 3 gives "0h 0m 20s".
    if (mMinimumNumberOfUnits != 0 && mMinimumNumberOfUnits - 1 > quint64(top))
        top = qsizetype(std::min<quint64>(mMinimumNumberOfUnits - 1, quint64(std::max<qsizetype>(units.size() - 1, 0))));
    // Must come before the subtraction below, which would wrap around at 0 and show every unit.
    if (mMaximumNumberOfUnits == 0)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Maximum number of units must not be 0"));
    // Units below this index are cut off, not rounded: 3920 seconds with a maximum of 2 gives "1h
    // 5m".
    const qsizetype bottom = mMaximumNumberOfUnits - 1 < quint64(top) ? top - qsizetype(mMaximumNumberOfUnits - 1) : 0;
    // With no units, top is still 0 and the loop would read past the empty vector.
    if (!mFormatString.isNull() || values.empty())
        return QString();

    QString text;
    // Zero units inside the range are written too, so 3605 seconds gives "1h 0m 5s".
    for (qsizetype i = top; i >= bottom; --i) {
        const quint64 value = values[size_t(i)];
        const KXDurationFormatterUnit& unit = units[i];
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += kpFormat("%lu", value);
        // Any style number other than long or medium gets the short names, which have no plural.
        if (mStyle == LongStyle)
            text += value == 1 ? unit.longName() : unit.longNamePlural();
        else if (mStyle == MediumStyle)
            text += value == 1 ? unit.mediumName() : unit.mediumNamePlural();
        else
            text += unit.shortName();
    }
    return text;
}
