/*
 * Finds the range before or after a given range, and the first run of set members within one. A
 * range handed in by a caller goes through checkRange first, so the index arithmetic that follows
 * can rely on bounds inside the string. The shorter character searches fill in the whole string
 * and no options and end in the four-argument form.
 */
#include "extensions/strings/KUStringRanges.h"

#include "platform/core/KPException.h"
#include "platform/core/KPStringCompare.h"

namespace KUStringRanges {

namespace {

void checkRange(const QString& string, KPRange range)
{
    if (range.isNotFound())
        KPException::raise(KPRangeException, QStringLiteral("range.location must not be NSNotFound"));
    // The length is compared with the room left after the location because the sum of both could
    // wrap round; the first test keeps that subtraction from going below zero.
    if (range.location > quint64(string.size()) || range.length > quint64(string.size()) - range.location)
        KPException::raise(KPRangeException, QStringLiteral("range lies outside range of receiver"));
}

} // namespace

KPRange rangeBeforeRange(const QString& string, KPRange range)
{
    checkRange(string, range);
    if (range.location == 0)
        return kpNotFoundRange();
    return kpMakeRange(0, range.location);
}

KPRange rangeAfterRange(const QString& string, KPRange range)
{
    checkRange(string, range);
    const quint64 end = range.end();
    if (end == quint64(string.size()))
        return kpNotFoundRange();
    return kpMakeRange(end, quint64(string.size()) - end);
}

KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set, unsigned options, KPRange range)
{
    checkRange(string, range);
    if (range.length == 0)
        return kpNotFoundRange();
    // Signed positions let a backward search step from 0 to -1 and be recognised as outside.
    const qint64 first = qint64(range.location);
    const qint64 last = qint64(range.end()) - 1;
    const bool backwards = options & KPBackwardsSearch;
    const qint64 step = backwards ? -1 : 1;
    auto inside = [&](qint64 i) { return i >= first && i <= last; };
    auto member = [&](qint64 i) { return set.characterIsMember(string.at(qsizetype(i))); };

    qint64 i = backwards ? last : first;
    // An anchored search tests just the starting end, the last unit when backwards, and does not
    // look further.
    if (options & KPAnchoredSearch) {
        if (!member(i))
            return kpNotFoundRange();
    } else {
        while (inside(i) && !member(i))
            i += step;
        if (!inside(i))
            return kpNotFoundRange();
    }
    // The run grows in the search direction: digits sought backwards in "ab12" give i = 3 and j =
    // 2, hence (2, 2).
    qint64 j = i;
    while (inside(j + step) && member(j + step))
        j += step;
    const qint64 low = std::min(i, j);
    const qint64 high = std::max(i, j);
    return kpMakeRange(quint64(low), quint64(high - low + 1));
}

KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set, unsigned options)
{
    return rangeOfCharactersFromSet(string, set, options, kpMakeRange(0, quint64(string.size())));
}

KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set)
{
    return rangeOfCharactersFromSet(string, set, 0);
}

} // namespace KUStringRanges
