/*
 * Scans text from a current position, mLocation, which the scan methods share. A scan first steps
 * over skippable characters through skippedLocation(), then works on a local index, and it stores
 * the new location only once it has succeeded, so a failed scan leaves the position where it was
 * and the caller can try another kind. Results go through pointers that may be null, which lets a
 * caller step over text without keeping it. The free functions at the end run a temporary scanner
 * over the start of a string and give 0 where no number is found.
 */
#include "platform/core/KPScanner.h"

#include "platform/core/KPException.h"
#include "platform/core/KPStringCompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

KPScanner::KPScanner(QString string)
    : mString(std::move(string)), mSkip(KPCharacterSet::whitespaceAndNewlineCharacterSet())
{
}

void KPScanner::setScanLocation(qsizetype location)
{
    // A location equal to the size is accepted; it is the end of the text, where the scans fail.
    if (location < 0 || location > mString.size())
        KPException::raise(KPRangeException, QStringLiteral("*** -[NSConcreteScanner setScanLocation:]: Range or index out of bounds"));
    mLocation = location;
}

// Computes where the next scan starts without moving mLocation, so skipped characters stay unread
// until a scan succeeds. With no skip set this is mLocation itself.
qsizetype KPScanner::skippedLocation() const
{
    qsizetype i = mLocation;
    if (mSkip)
        while (i < mString.size() && mSkip->characterIsMember(mString.at(i)))
            ++i;
    return i;
}

// True as well when only skippable characters remain.
bool KPScanner::isAtEnd() const
{
    return skippedLocation() >= mString.size();
}

bool KPScanner::scanString(const QString& string, QString* into)
{
    const qsizetype start = skippedLocation();
    // The length check keeps the loop below from indexing past the end of mString.
    if (string.isEmpty() || mString.size() - start < string.size())
        return false;
    const unsigned options = mCaseSensitive ? 0u : unsigned(KPCaseInsensitiveSearch);
    for (qsizetype k = 0; k < string.size(); ++k)
        if (!kpUnitsMatch(mString.at(start + k), string.at(k), options))
            return false;
    // Hands back the text as spelled in the source, which can differ in case from the string asked
    // for.
    if (into)
        *into = mString.mid(start, string.size());
    mLocation = start + string.size();
    return true;
}

bool KPScanner::scanUpToString(const QString& stop, QString* into)
{
    const qsizetype start = skippedLocation();
    if (start >= mString.size())
        return false;
    qsizetype found = mString.indexOf(stop, start, mCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // An empty stop string would be found right at start and fail the scan; here it counts as
    // absent, and an absent stop takes the rest of the text.
    if (stop.isEmpty() || found < 0)
        found = mString.size();
    if (found == start)
        return false;
    if (into)
        *into = mString.mid(start, found - start);
    mLocation = found;
    return true;
}

// The skip set is applied before the given set, so leading characters that belong to both are
// passed over and never reach the result.
bool KPScanner::scanWhileMembership(const KPCharacterSet& set, bool member, QString* into)
{
    const qsizetype start = skippedLocation();
    qsizetype i = start;
    while (i < mString.size() && set.characterIsMember(mString.at(i)) == member)
        ++i;
    if (i == start)
        return false;
    if (into)
        *into = mString.mid(start, i - start);
    mLocation = i;
    return true;
}

bool KPScanner::scanCharactersFromSet(const KPCharacterSet& set, QString* into)
{
    return scanWhileMembership(set, true, into);
}

bool KPScanner::scanUpToCharactersFromSet(const KPCharacterSet& set, QString* into)
{
    return scanWhileMembership(set, false, into);
}

bool KPScanner::scanLongLong(qint64* value)
{
    qsizetype i = skippedLocation();
    bool negative = false;
    if (i < mString.size() && (mString.at(i) == u'-' || mString.at(i) == u'+')) {
        negative = mString.at(i) == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    // Accumulated as a negative number so that the smallest value fits.
    qint64 n = 0;
    bool overflow = false;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    while (i < mString.size() && mString.at(i) >= u'0' && mString.at(i) <= u'9') {
        const int d = mString.at(i).unicode() - '0';
        if (!overflow) {
            // Tests n * 10 - d against the minimum without computing it; division truncates toward
            // zero, which makes the bound exact. With n at -922337203685477580, a digit 8 gives
            // exactly the minimum, while a 9 is an overflow.
            if (n < (minimum + d) / 10)
                overflow = true;
            else
                n = n * 10 - d;
        }
        // Digits are consumed even after an overflow, so the location ends up behind the whole
        // number.
        ++i;
    }
    if (i == digitsStart)
        return false;
    qint64 result;
    if (overflow)
        result = negative ? minimum : std::numeric_limits<qint64>::max();
    else if (negative)
        result = n;
    else
        result = n == minimum ? std::numeric_limits<qint64>::max() : -n;
    if (value)
        *value = result;
    mLocation = i;
    return true;
}

bool KPScanner::scanInt(int* value)
{
    const qsizetype start = mLocation;
    qint64 n = 0;
    if (!scanLongLong(&n)) {
        mLocation = start;
        return false;
    }
    // A number beyond int still succeeds: 3000000000 gives 2147483647.
    if (value)
        *value = int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

bool KPScanner::scanDouble(double* value)
{
    qsizetype i = skippedLocation();
    const qsizetype start = i;
    auto isDigit = [this](qsizetype k) { return k < mString.size() && mString.at(k) >= u'0' && mString.at(k) <= u'9'; };
    if (i < mString.size() && (mString.at(i) == u'-' || mString.at(i) == u'+'))
        ++i;
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < mString.size() && mString.at(i) == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    // Digits on either side of the point are enough: ".5" and "5." are numbers, "." and "-" are
    // not.
    if (!digits)
        return false;
    if (i < mString.size() && (mString.at(i) == u'e' || mString.at(i) == u'E')) {
        qsizetype e = i + 1;
        if (e < mString.size() && (mString.at(e) == u'-' || mString.at(e) == u'+'))
            ++e;
        // An exponent counts only when a digit follows; "2em" reads as 2 and leaves the location
        // at the "e".
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            i = e;
        }
    }
    // Parsed in the C locale, whatever the process locale is.
    QByteArray text = mString.mid(start, i - start).toLatin1();
    // The sign is taken off and applied at the end because std::from_chars rejects a leading plus.
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+'))
        text.remove(0, 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), parsed);
    Q_UNUSED(end);
    // std::from_chars leaves its output untouched when out of range, so the value is chosen here:
    // "1e400" becomes infinity and "1e-400" becomes 0.
    if (error == std::errc::result_out_of_range)
        parsed = text.toLower().contains("e-") ? 0.0 : std::numeric_limits<double>::infinity();
    if (value)
        *value = negative ? -parsed : parsed;
    mLocation = i;
    return true;
}

namespace {

KPScanner leadingNumberScanner(const QString& text)
{
    KPScanner scanner(text);
    // Replaces the skip set chosen by the constructor. Text after the number is ignored, so
    // "12abc" gives 12.
    scanner.setCharactersToBeSkipped(KPCharacterSet::whitespaceCharacterSet());
    return scanner;
}

} // namespace

int kpIntValue(const QString& text)
{
    int n = 0;
    return leadingNumberScanner(text).scanInt(&n) ? n : 0;
}

qint64 kpLongLongValue(const QString& text)
{
    qint64 n = 0;
    return leadingNumberScanner(text).scanLongLong(&n) ? n : 0;
}

double kpDoubleValue(const QString& text)
{
    double n = 0;
    return leadingNumberScanner(text).scanDouble(&n) ? n : 0.0;
}

qint64 kpSaturatingInteger(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // This literal rounds to 2^63 as a double, the first value too large for qint64, hence >=
    // rather than >. What passes both bounds is truncated toward zero: -2.7 gives -2.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}
