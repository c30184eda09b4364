#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <optional>

// One unit of a duration: its names in the three styles and how many of it make up the next
// larger unit of the list.
class KXDurationFormatterUnit : public KPObject
{
    KP_OBJECT(KXDurationFormatterUnit)
public:
    KXDurationFormatterUnit() = default;
    // The plurals are the names followed by "s" until they are set.
    KXDurationFormatterUnit(const QString& shortName, const QString& mediumName, const QString& longName,
                            double divisor);
    static KXDurationFormatterUnit unitWithShortName(const QString& shortName, const QString& mediumName,
                                                     const QString& longName, double divisor)
    {
        return KXDurationFormatterUnit(shortName, mediumName, longName, divisor);
    }

    QString shortName() const { return mShortName; }
    void setShortName(const QString& name) { mShortName = name; }
    QString mediumName() const { return mMediumName; }
    void setMediumName(const QString& name) { mMediumName = name; }
    QString mediumNamePlural() const { return mMediumNamePlural; }
    void setMediumNamePlural(const QString& name) { mMediumNamePlural = name; }
    QString longName() const { return mLongName; }
    void setLongName(const QString& name) { mLongName = name; }
    QString longNamePlural() const { return mLongNamePlural; }
    void setLongNamePlural(const QString& name) { mLongNamePlural = name; }
    // 0 (or less) for a unit with no larger unit after it: it takes all that is left.
    double divisor() const { return mDivisor; }
    void setDivisor(double divisor) { mDivisor = divisor; }

private:
    QString mShortName, mMediumName, mMediumNamePlural, mLongName, mLongNamePlural;
    double mDivisor = 0;
};

// Writes a count of frames or seconds as its largest units first ("1h 5m 20s", "1hr 5min",
// "1hour 5minutes").
class KXDurationFormatter : public KPObject
{
    KP_OBJECT(KXDurationFormatter)
public:
    using Units = QList<KXDurationFormatterUnit>;
    enum Style { ShortStyle = 1, MediumStyle = 2, LongStyle = 3 };

    // At least one unit, as many as there are.
    explicit KXDurationFormatter(qint32 style = ShortStyle);
    // No text is written for a format string; the maximum number of units starts at 0 and must
    // be set before use.
    explicit KXDurationFormatter(const QString& formatString);

    // At fps (when set) in place of the first unit's 24 frames.
    QString stringFromFrames(quint64 frames) const;
    QString stringFromSeconds(quint64 seconds) const;
    // Units smallest first. Raises the platform's invalid-argument exception when the maximum
    // number of units is 0.
    QString stringFromCount(quint64 count, const Units& units) const;

    // Frames (24 to the second), seconds, minutes, hours, days, weeks, months, years.
    static const Units& defaultUnits();

    // Empty means the default units.
    std::optional<Units> units() const { return mUnits; }
    void setUnits(const std::optional<Units>& units) { mUnits = units; }
    qint32 style() const { return mStyle; }
    void setStyle(qint32 style) { mStyle = style; }
    // The minimum never exceeds the maximum: raising one above the other moves the other along.
    quint64 minimumNumberOfUnits() const { return mMinimumNumberOfUnits; }
    void setMinimumNumberOfUnits(quint64 count);
    quint64 maximumNumberOfUnits() const { return mMaximumNumberOfUnits; }
    void setMaximumNumberOfUnits(quint64 count);
    QString formatString() const { return mFormatString; }
    void setFormatString(const QString& format) { mFormatString = format; }
    // Frames per second for stringFromFrames; 0 means not set.
    double fps() const { return mFps; }
    void setFps(double fps) { mFps = fps; }

private:
    std::optional<Units> mUnits;
    qint32 mStyle = ShortStyle;
    quint64 mMinimumNumberOfUnits = 1;
    quint64 mMaximumNumberOfUnits = std::numeric_limits<quint64>::max();
    QString mFormatString;
    double mFps = 0;
};
