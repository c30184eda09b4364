/*
 * Checks searches for runs of digits under the forward, backwards and anchored options, and the
 * ranges that lie before and after a given range. Results are compared as location and length
 * counted from the start of the text, even for backwards searches. Invalid ranges must raise a
 * range exception with a fixed reason from both neighbour functions.
 */
#include "extensions/strings/KUStringRanges.h"

#include "platform/core/KPException.h"
#include "platform/core/KPStringCompare.h"

#include <gtest/gtest.h>

using namespace KUStringRanges;

namespace {

struct SearchCase
{
    const char* text;
    unsigned options;
    KPRange range; // not found: the whole text
    KPRange expected;
};

TEST(KUStringRanges, CharacterRuns)
{
    const KPRange whole = kpNotFoundRange();
    const KPCharacterSet digits = KPCharacterSet::decimalDigitCharacterSet();
    // Anchored runs must touch the start of the text, or its end when combined with backwards, so
    // "ab12" gives nothing forwards and (2, 2) backwards. A search range also cuts the run: six
    // digits searched within (2, 2) give just those two.
    const SearchCase cases[] = {
        {"ab12cd", 0, whole, kpMakeRange(2, 2)},
        {"1ab23", KPBackwardsSearch, whole, kpMakeRange(3, 2)},
        {"abcd", 0, whole, kpNotFoundRange()},
        {"", 0, whole, kpNotFoundRange()},
        {"ab12", KPAnchoredSearch, whole, kpNotFoundRange()},
        {"12ab", KPAnchoredSearch, whole, kpMakeRange(0, 2)},
        {"ab12", KPAnchoredSearch | KPBackwardsSearch, whole, kpMakeRange(2, 2)},
        {"123456", 0, kpMakeRange(2, 2), kpMakeRange(2, 2)},
        {"123456", KPBackwardsSearch, kpMakeRange(1, 3), kpMakeRange(1, 3)},
        {"a1b", 0, kpMakeRange(2, 0), kpNotFoundRange()},
    };
    for (const SearchCase& c : cases) {
        // The overload without a range has to be covered too, so the not-found marker selects it.
        const KPRange found = c.range.isNotFound() ? rangeOfCharactersFromSet(c.text, digits, c.options)
                                                   : rangeOfCharactersFromSet(c.text, digits, c.options, c.range);
        EXPECT_EQ(found, c.expected) << c.text << " options " << c.options;
    }
}

TEST(KUStringRanges, BeforeAndAfter)
{
    // Nothing lies before location 0, and this is reported as not found, not as an empty range.
    EXPECT_EQ(rangeBeforeRange("abcde", kpMakeRange(0, 3)), kpNotFoundRange());
    EXPECT_EQ(rangeBeforeRange("abcde", kpMakeRange(2, 1)), kpMakeRange(0, 2));
    EXPECT_EQ(rangeAfterRange("abcde", kpMakeRange(2, 3)), kpNotFoundRange());
    EXPECT_EQ(rangeAfterRange("abcde", kpMakeRange(1, 1)), kpMakeRange(2, 3));

    // The text has five characters: (3, 3) ends at 6, and (6, 0) is empty but starts past the end.
    // In the last row 1 plus the largest quint64 wraps to 0, so a plain sum compared with the
    // length would let it through.
    const std::pair<KPRange, const char*> misuse[] = {
        {kpNotFoundRange(), "range.location must not be NSNotFound"},
        {kpMakeRange(3, 3), "range lies outside range of receiver"},
        {kpMakeRange(6, 0), "range lies outside range of receiver"},
        {kpMakeRange(1, quint64(-1)), "range lies outside range of receiver"},
    };
    for (const auto& [range, reason] : misuse) {
        // Each bad range goes to both functions. ADD_FAILURE records a missing exception and lets
        // the loop go on, where FAIL would leave the test.
        for (int which = 0; which < 2; ++which) {
            try {
                which ? rangeAfterRange("abcde", range) : rangeBeforeRange("abcde", range);
                ADD_FAILURE() << "no exception for " << reason;
            } catch (const KPException& e) {
                EXPECT_EQ(e.name(), KPRangeException);
                EXPECT_EQ(e.reason().toStdString(), reason);
            }
        }
    }
}

} // namespace
