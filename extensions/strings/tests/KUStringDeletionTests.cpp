/*
 * Checks removal of prefixes, suffixes and character runs, and replacement by character set or by
 * substring. Calls with wrong arguments go through raisedReason, which turns the thrown exception
 * into its reason text so that one loop can compare the whole misuse table. The copying functions
 * return their result, while deletePrefix, deleteSuffix, clear and replaceOccurrencesOfString
 * change the string they are given.
 */
#include "extensions/strings/KUStringDeletion.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include "platform/core/KPException.h"

#include <functional>
#include <gtest/gtest.h>

using namespace KUStringDeletion;

namespace {

// The reason of the invalid-argument exception the call raises, or "" when it raises none.
QString raisedReason(const std::function<void()>& call)
{
    // An exception of another type is not caught here and fails the test by itself.
    try {
        call();
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        return e.reason();
    }
    // A call that raises nothing gives a null string, which equals none of the expected reasons,
    // so silent acceptance fails the row.
    return QString();
}

TEST(KUStringDeletion, Affixes)
{
    EXPECT_EQ(stringByDeletingPrefix("abc", ""), "abc");
    EXPECT_EQ(stringByDeletingPrefix("abc", "ab"), "c");
    EXPECT_EQ(stringByDeletingSuffix("abc", "bc"), "a");
    EXPECT_EQ(stringByDeletingSuffix("abc", ""), "abc");
    QString mutableString = "abcabc";
    deletePrefix(mutableString, "ab");
    deleteSuffix(mutableString, "bc");
    EXPECT_EQ(mutableString, "ca");
    clear(mutableString);
    EXPECT_TRUE(mutableString.isEmpty());

    // The copying functions accept "" and return the text unchanged, but the in-place ones reject
    // it. The affix opens the message, so an empty one leaves a leading space.
    const std::pair<std::function<void()>, const char*> misuse[] = {
        {[] { stringByDeletingPrefix("abc", QString()); }, "Prefix must not be nil"},
        {[] { stringByDeletingSuffix("abc", QString()); }, "Suffix must not be nil"},
        {[] { stringByDeletingPrefix("abc", "x"); }, "x is not a prefix"},
        {[] { stringByDeletingSuffix("abc", "x"); }, "x is not a suffix"},
        {[] { QString s = "abc"; deletePrefix(s, ""); }, " is not a prefix"},
        {[] { QString s = "abc"; deleteSuffix(s, ""); }, " is not a suffix"},
        {[] { QString s = "abc"; deletePrefix(s, QString()); }, "Prefix must not be nil"},
        {[] { QString s = "abc"; deleteSuffix(s, "ab"); }, "ab is not a suffix"},
    };
    for (const auto& [call, reason] : misuse)
        EXPECT_EQ(raisedReason(call), reason);
}

TEST(KUStringDeletion, RunsAndReplacement)
{
    const std::tuple<const char*, const char*, const char*> suffixes[] = {
        // string, decimalDigitSuffix, nonDecimalDigitSuffix
        {"A001", "001", ""}, {"A", "", "A"}, {"12ab", "", "ab"}, {"", "", ""}, {"12", "12", ""},
    };
    for (const auto& [string, digits, nonDigits] : suffixes) {
        EXPECT_EQ(decimalDigitSuffix(string), digits) << string;
        EXPECT_EQ(nonDecimalDigitSuffix(string), nonDigits) << string;
    }
    // Arabic-Indic digits count as decimal digits too, not just 0 to 9.
    EXPECT_EQ(decimalDigitSuffix(QStringLiteral("x\u0661\u0662")), QStringLiteral("\u0661\u0662"));
    EXPECT_EQ(prefixOfCharactersMemberOfSet("  a ", KPCharacterSet::whitespaceCharacterSet()), "  ");

    const KPCharacterSet vowels = KPCharacterSet::characterSetWithCharactersInString("ae");
    EXPECT_EQ(stringByReplacingCharactersMemberOfSet("banane", vowels, QString("<>")), "b<>n<>n<>");
    EXPECT_EQ(stringByDeletingCharactersMemberOfSet("banane", vowels), "bnn");

    QString text = "aaa-aaa";
    // Matches do not overlap: one is taken at index 0 and one at index 4, and the third "a" of
    // each group stays.
    EXPECT_EQ(replaceOccurrencesOfString(text, "aa", "b"), 2u);
    EXPECT_EQ(text, "ba-ba");
    EXPECT_EQ(replaceOccurrencesOfString(text, "zz", "b"), 0u);
}

} // namespace
