#pragma once

#include "platform/core/KPCharacterSet.h"

#include <QString>
#include <optional>

// A text scanner with the platform scanner's rules: every scan first skips the characters to be
// skipped (white space and line ends unless changed), a scan that fails leaves the position where
// it was, and string matching ignores letter case unless the scanner is case-sensitive.
class KPScanner
{
public:
    explicit KPScanner(QString string);

    const QString& string() const { return mString; }
    qsizetype scanLocation() const { return mLocation; }
    // Raises a range exception for a location beyond the end.
    void setScanLocation(qsizetype location);
    bool caseSensitive() const { return mCaseSensitive; }
    void setCaseSensitive(bool caseSensitive) { mCaseSensitive = caseSensitive; }
    // No set (std::nullopt) skips nothing.
    const std::optional<KPCharacterSet>& charactersToBeSkipped() const { return mSkip; }
    void setCharactersToBeSkipped(std::optional<KPCharacterSet> set) { mSkip = std::move(set); }

    // True when only characters to be skipped remain.
    bool isAtEnd() const;

    bool scanString(const QString& string, QString* into = nullptr);
    // Reads up to the stop string (or to the end); false when nothing was read.
    bool scanUpToString(const QString& stop, QString* into = nullptr);
    bool scanCharactersFromSet(const KPCharacterSet& set, QString* into = nullptr);
    bool scanUpToCharactersFromSet(const KPCharacterSet& set, QString* into = nullptr);
    // Optional sign, then ASCII digits; a value beyond the type's range saturates.
    bool scanInt(int* value = nullptr);
    bool scanLongLong(qint64* value = nullptr);
    // Optional sign, digits with an optional "." and fraction, optional exponent (C locale).
    bool scanDouble(double* value = nullptr);

private:
    qsizetype skippedLocation() const;
    bool scanWhileMembership(const KPCharacterSet& set, bool member, QString* into);

    QString mString;
    qsizetype mLocation = 0;
    bool mCaseSensitive = false;
    std::optional<KPCharacterSet> mSkip;
};

// The platform's leading-number readings of a text: optional white space and sign, then digits;
// anything else ends the number, no digits give 0, values beyond the range saturate.
int kpIntValue(const QString& text);
qint64 kpLongLongValue(const QString& text);
double kpDoubleValue(const QString& text);
// A real number's integer part (toward zero), 0 for NaN, held within the 64-bit range.
qint64 kpSaturatingInteger(double value);
