/*
 * Decides which log entries belong to which clips and which clips duplicate one another. Two pair
 * tests, clipMatchesCandidate() and clipsAreDuplicates(), define the answer. The bulk methods
 * first narrow the field by one enabled criterion, taking file name before timecode before date,
 * using a hash or a sorted key list, and then run the pair test on what remains; only duplicates
 * by name alone skip that test. A narrowing step must therefore never drop a pair that the test
 * would accept. Everything is static and keeps no state between calls.
 */
#include "app/ingest/KXClipMatcher.h"

#include "extensions/foundation/KUDateExtensions.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {
bool kxAnyRule(const KXClipMatchRules& rules)
{
    return rules.fileName != KXClipMatchRules::FileName::Off || rules.timecode || rules.date;
}

// The limit itself is outside: with a window of 30, a gap of 29 seconds passes and 30 does not. A
// window of zero or less accepts nothing, not even equal values.
bool kxWithinWindow(qint64 a, qint64 b, double window)
{
    return double(std::llabs(a - b)) < window;
}

// Both ends count as inside. A clip lacking either end contains no frame, and neither does one
// whose start lies after its end.
bool kxInRange(const KXClipMatchKeys& clip, qint64 frame)
{
    return clip.startFrame && clip.endFrameInclusive && *clip.startFrame <= frame && frame <= *clip.endFrameInclusive;
}

// Sorted (key, index) pairs for the range searches.
using KXKeyedIndex = std::pair<qint64, qsizetype>;

// Pairs order by key first and then by index, so entries with equal keys stay in index order.
std::vector<KXKeyedIndex> kxSorted(std::vector<KXKeyedIndex> keyed)
{
    std::sort(keyed.begin(), keyed.end());
    return keyed;
}

// The indices whose key lies in [low, high], in index order.
std::vector<qsizetype> kxIndicesInRange(const std::vector<KXKeyedIndex>& sorted, qint64 low, qint64 high)
{
    std::vector<qsizetype> found;
    // The smallest possible index makes the search land on the first entry whose key equals low,
    // ahead of others with the same key. If low exceeds high, the loop ends at once and the result
    // is empty.
    auto first = std::lower_bound(sorted.begin(), sorted.end(), KXKeyedIndex{low, std::numeric_limits<qsizetype>::min()});
    for (auto it = first; it != sorted.end() && it->first <= high; ++it)
        found.push_back(it->second);
    // The entries were collected in key order; callers need index order.
    std::sort(found.begin(), found.end());
    return found;
}

// The widest whole-second range strictly inside the window around a value.
std::pair<qint64, qint64> kxWindowRange(qint64 value, double window)
{
    // Whole seconds that pass kxWithinWindow() reach one below the rounded-up window: 30 gives 29,
    // 2.5 gives 2, and 0.5 gives 0, meaning equal seconds only. For a window of zero or less, -1
    // puts low above high, which kxIndicesInRange() turns into an empty result. Value 100 with
    // window 30 gives 71 to 129.
    const qint64 reach = window <= 0 ? -1 : qint64(std::ceil(window)) - 1;
    return {value - reach, value + reach};
}
} // namespace

// Each enabled criterion can only veto. Data missing on either side fails the criterion that needs
// it, rather than being ignored.
bool KXClipMatcher::clipMatchesCandidate(const KXClipMatchKeys& clip, const KXClipMatchCandidate& candidate,
                                         const KXClipMatchRules& rules)
{
    if (!kxAnyRule(rules))
        return false;
    if (rules.timecode && !(candidate.inFrame && kxInRange(clip, *candidate.inFrame)))
        return false;
    if (rules.fileName != KXClipMatchRules::FileName::Off) {
        const Qt::CaseSensitivity sensitivity =
            rules.fileName == KXClipMatchRules::FileName::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // An empty candidate name is refused outright, even if the clip's list holds an empty
        // string; matches() leaves such names out of its hash to agree with this.
        if (candidate.fileName.isEmpty() || !clip.fileNames.contains(candidate.fileName, sensitivity))
            return false;
    }
    if (rules.date && !(clip.shootingSeconds && candidate.dateSeconds &&
                        kxWithinWindow(*candidate.dateSeconds, *clip.shootingSeconds, rules.dateWindowSeconds)))
        return false;
    return true;
}

// The arguments are not interchangeable once timecode is enabled, because only B's start is
// compared with A's range. With A at 100 to 200 and B at 150 to 300 the start 150 lies inside, but
// swapped, 100 lies outside 150 to 300. B needs no end frame.
bool KXClipMatcher::clipsAreDuplicates(const KXClipMatchKeys& a, const KXClipMatchKeys& b, const KXClipMatchRules& rules)
{
    if (!kxAnyRule(rules))
        return false;
    if (rules.timecode && !(b.startFrame && kxInRange(a, *b.startFrame)))
        return false;
    if (rules.fileName != KXClipMatchRules::FileName::Off) {
        // One common name is enough, however many other names differ.
        bool shared = false;
        for (const QString& name : b.fileNames)
            if (a.fileNames.contains(name, Qt::CaseSensitive)) {
                shared = true;
                break;
            }
        if (!shared)
            return false;
    }
    if (rules.date && !(a.shootingSeconds && b.shootingSeconds &&
                        kxWithinWindow(*a.shootingSeconds, *b.shootingSeconds, rules.dateWindowSeconds)))
        return false;
    return true;
}

std::optional<qint64> KXClipMatcher::secondsOfDate(const QDateTime& date)
{
    // An invalid date becomes an absent key instead of some number, and an absent key fails the
    // date criterion.
    if (!date.isValid())
        return std::nullopt;
    return KUDateExtensions::dateUTCByIgnoringTimeZone(date).toSecsSinceEpoch();
}

std::vector<std::vector<qsizetype>> KXClipMatcher::matches(const std::vector<KXClipMatchKeys>& clips,
                                                           const std::vector<KXClipMatchCandidate>& candidates,
                                                           const KXClipMatchRules& rules)
{
    // One list per clip exists from the start, so the early returns and skipped clips still leave
    // a result that lines up with the clips.
    std::vector<std::vector<qsizetype>> result(clips.size());
    if (!kxAnyRule(rules) || candidates.empty())
        return result;
    const qsizetype count = qsizetype(candidates.size());
    if (rules.fileName != KXClipMatchRules::FileName::Off) {
        // Stored names and looked-up names must be folded the same way, or a clip's "A.MOV" would
        // miss a candidate's "a.mov" before the pair test ever saw it.
        const bool folded = rules.fileName == KXClipMatchRules::FileName::IgnoringCase;
        QHash<QString, std::vector<qsizetype>> byName;
        byName.reserve(count);
        for (qsizetype index = 0; index < count; ++index)
            if (!candidates[size_t(index)].fileName.isEmpty())
                byName[folded ? candidates[size_t(index)].fileName.toCaseFolded() : candidates[size_t(index)].fileName].push_back(
                    index);
        for (size_t clip = 0; clip < clips.size(); ++clip) {
            std::vector<qsizetype> found;
            for (const QString& name : clips[clip].fileNames) {
                const auto hit = byName.constFind(folded ? name.toCaseFolded() : name);
                if (hit != byName.cend())
                    found.insert(found.end(), hit->begin(), hit->end());
            }
            // A clip may list a name twice, or two names that fold to the same key, which adds the
            // same candidates again. Sorting restores candidate order and brings repeats together,
            // as std::unique removes only neighbours.
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            // The hash covers only the name; the full test applies timecode and date if they are
            // enabled too.
            for (qsizetype index : found)
                if (clipMatchesCandidate(clips[clip], candidates[size_t(index)], rules))
                    result[clip].push_back(index);
        }
        return result;
    }
    std::vector<KXKeyedIndex> keyed;
    keyed.reserve(candidates.size());
    for (qsizetype index = 0; index < count; ++index) {
        // File name is off here and some rule is on, so without timecode the date must be enabled.
        // With both enabled, timecode narrows and the pair test checks the date. Candidates
        // without the chosen key could not match and are left out.
        const std::optional<qint64> key =
            rules.timecode ? candidates[size_t(index)].inFrame : candidates[size_t(index)].dateSeconds;
        if (key)
            keyed.emplace_back(*key, index);
    }
    const std::vector<KXKeyedIndex> sorted = kxSorted(std::move(keyed));
    for (size_t clip = 0; clip < clips.size(); ++clip) {
        const KXClipMatchKeys& keys = clips[clip];
        std::vector<qsizetype> found;
        if (rules.timecode) {
            if (!keys.startFrame || !keys.endFrameInclusive)
                continue;
            // For a clip at 100 to 200 and candidates starting at 150, 90 and 200, this yields
            // indexes 0 and 2.
            found = kxIndicesInRange(sorted, *keys.startFrame, *keys.endFrameInclusive);
        } else {
            if (!keys.shootingSeconds)
                continue;
            const auto [low, high] = kxWindowRange(*keys.shootingSeconds, rules.dateWindowSeconds);
            found = kxIndicesInRange(sorted, low, high);
        }
        for (qsizetype index : found)
            if (clipMatchesCandidate(keys, candidates[size_t(index)], rules))
                result[clip].push_back(index);
    }
    return result;
}

// Flags are only ever raised, so testing a pair more than once does no harm, and a row with
// several partners needs just one of them.
std::vector<bool> KXClipMatcher::duplicates(const std::vector<KXClipMatchKeys>& rows, const KXClipMatchRules& rules)
{
    std::vector<bool> flags(rows.size(), false);
    if (!kxAnyRule(rules))
        return flags;
    const qsizetype count = qsizetype(rows.size());
    // Candidate partners of each row from the first enabled criterion, tested by the full rule.
    auto test = [&](qsizetype i, qsizetype j) {
        // i < j: the later row's clip comes first.
        if (clipsAreDuplicates(rows[size_t(j)], rows[size_t(i)], rules)) {
            flags[size_t(i)] = true;
            flags[size_t(j)] = true;
        }
    };
    if (rules.fileName != KXClipMatchRules::FileName::Off) {
        QHash<QString, std::vector<qsizetype>> byName;
        for (qsizetype row = 0; row < count; ++row) {
            QStringList names = rows[size_t(row)].fileNames;
            // Without this, a row listing one name twice would enter the same group twice, and the
            // group of two would flag the row as a duplicate of itself.
            names.removeDuplicates();
            for (const QString& name : names)
                byName[name].push_back(row);
        }
        // Sharing an exact name is then the whole rule, so a group of two or more can be flagged
        // directly, without going through its pairs.
        const bool nameAlone = !rules.timecode && !rules.date;
        for (const std::vector<qsizetype>& group : std::as_const(byName)) {
            if (group.size() < 2)
                continue;
            if (nameAlone) {
                for (qsizetype row : group)
                    flags[size_t(row)] = true;
                continue;
            }
            // Rows entered each group in ascending order, so group[a] is below group[b], as test()
            // requires. Two rows sharing several names are tested once per shared name.
            for (size_t a = 0; a < group.size(); ++a)
                for (size_t b = a + 1; b < group.size(); ++b)
                    test(group[a], group[b]);
        }
        return flags;
    }
    if (rules.timecode) {
        // Only a start is needed to be listed: a row without an end can still be the earlier
        // partner, though it cannot take the role of row j below.
        std::vector<KXKeyedIndex> keyed;
        for (qsizetype row = 0; row < count; ++row)
            if (rows[size_t(row)].startFrame)
                keyed.emplace_back(*rows[size_t(row)].startFrame, row);
        const std::vector<KXKeyedIndex> sorted = kxSorted(std::move(keyed));
        // Row j (later) and every earlier row i whose start lies in j's range.
        for (qsizetype j = 0; j < count; ++j) {
            const KXClipMatchKeys& a = rows[size_t(j)];
            if (!a.startFrame || !a.endFrameInclusive)
                continue;
            auto first = std::lower_bound(sorted.begin(), sorted.end(),
                                          KXKeyedIndex{*a.startFrame, std::numeric_limits<qsizetype>::min()});
            // The index check skips the row itself and keeps the direction of the rule. With row 0
            // at 150 to 300 and row 1 at 100 to 200, row 1 finds start 150 and both are flagged.
            // With the ranges exchanged, row 1 does not reach start 100, and row 0 finds 150 but
            // skips it as a later row, so neither is flagged.
            for (auto it = first; it != sorted.end() && it->first <= *a.endFrameInclusive; ++it)
                if (it->second < j)
                    test(it->second, j);
        }
        return flags;
    }
    // Date is the only criterion left at this point, and its comparison gives the same answer in
    // either direction.
    std::vector<KXKeyedIndex> keyed;
    for (qsizetype row = 0; row < count; ++row)
        if (rows[size_t(row)].shootingSeconds)
            keyed.emplace_back(*rows[size_t(row)].shootingSeconds, row);
    const std::vector<KXKeyedIndex> sorted = kxSorted(std::move(keyed));
    // Looking forward is enough, since a pair is met from its earlier date; the lower bound is
    // therefore not needed. With dates 0, 20 and 45 and a window of 30, 0 pairs with 20 and 20
    // with 45, so the three rows are flagged although 0 and 45 are too far apart. Sorting by date
    // loses row order, so the smaller index is put first for test().
    for (size_t position = 0; position < sorted.size(); ++position) {
        const auto [low, high] = kxWindowRange(sorted[position].first, rules.dateWindowSeconds);
        Q_UNUSED(low);
        for (size_t next = position + 1; next < sorted.size() && sorted[next].first <= high; ++next)
            test(std::min(sorted[position].second, sorted[next].second),
                 std::max(sorted[position].second, sorted[next].second));
    }
    return flags;
}

// Costs clips times candidates pair tests. The inner loop runs upwards, which gives the same
// candidate order as matches() and lets the two results be compared directly.
std::vector<std::vector<qsizetype>> KXClipMatcher::matchesAllPairs(const std::vector<KXClipMatchKeys>& clips,
                                                                   const std::vector<KXClipMatchCandidate>& candidates,
                                                                   const KXClipMatchRules& rules)
{
    std::vector<std::vector<qsizetype>> result(clips.size());
    for (size_t clip = 0; clip < clips.size(); ++clip)
        for (size_t index = 0; index < candidates.size(); ++index)
            if (clipMatchesCandidate(clips[clip], candidates[index], rules))
                result[clip].push_back(qsizetype(index));
    return result;
}

// The later row is passed first, as in duplicates(); swapping the arguments would change the
// answer for timecode.
std::vector<bool> KXClipMatcher::duplicatesAllPairs(const std::vector<KXClipMatchKeys>& rows, const KXClipMatchRules& rules)
{
    std::vector<bool> flags(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (clipsAreDuplicates(rows[j], rows[i], rules))
                flags[i] = flags[j] = true;
    return flags;
}
