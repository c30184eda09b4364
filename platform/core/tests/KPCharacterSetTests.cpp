/*
 * Checks the standard character sets one UTF-16 code unit at a time, then the ways of building new
 * sets from characters, ranges, unions and inversion.
 */
#include "platform/core/KPCharacterSet.h"

#include <gtest/gtest.h>

namespace {

TEST(KPCharacterSet, StandardSetsPerCodeUnit)
{
    // Membership follows the Unicode decimal digit category, so digits of other scripts belong and
    // a superscript does not.
    const KPCharacterSet digits = KPCharacterSet::decimalDigitCharacterSet();
    EXPECT_TRUE(digits.characterIsMember(u'7'));
    EXPECT_TRUE(digits.characterIsMember(char16_t(0x0663))); // ARABIC-INDIC DIGIT THREE
    EXPECT_FALSE(digits.characterIsMember(u'x'));
    EXPECT_FALSE(digits.characterIsMember(char16_t(0x00B2))); // superscript two is not a decimal digit

    const KPCharacterSet white = KPCharacterSet::whitespaceAndNewlineCharacterSet();
    // Includes the no-break space and the line separator, which a test for ASCII blanks would
    // miss.
    for (char16_t u : {u' ', u'\t', u'\n', u'\r', char16_t(0x00A0), char16_t(0x2028)})
        EXPECT_TRUE(white.characterIsMember(u)) << int(u);
    // A newline separates the two whitespace sets: only the one named for newlines holds it.
    EXPECT_FALSE(KPCharacterSet::whitespaceCharacterSet().characterIsMember(u'\n'));

    EXPECT_TRUE(KPCharacterSet::controlCharacterSet().characterIsMember(char16_t(0x0007)));
    // The zero width space is a format character, not a control code in the narrow sense; the set
    // covers both categories.
    EXPECT_TRUE(KPCharacterSet::controlCharacterSet().characterIsMember(char16_t(0x200B)));
    // U+FFFF is permanently a noncharacter in Unicode.
    EXPECT_TRUE(KPCharacterSet::illegalCharacterSet().characterIsMember(char16_t(0xFFFF)));
    EXPECT_FALSE(KPCharacterSet::illegalCharacterSet().characterIsMember(u'a'));
    // Halves of a surrogate pair are tested on their own and are no letters.
    EXPECT_FALSE(KPCharacterSet::letterCharacterSet().characterIsMember(char16_t(0xD835)));
}

TEST(KPCharacterSet, Composition)
{
    const KPCharacterSet abc = KPCharacterSet::characterSetWithCharactersInString("abc");
    EXPECT_TRUE(abc.characterIsMember(u'b'));
    EXPECT_FALSE(abc.characterIsMember(u'd'));
    EXPECT_TRUE(abc.invertedSet().characterIsMember(u'd'));
    EXPECT_FALSE(abc.invertedSet().characterIsMember(u'a'));
    // A range is a first character and a count: 3 from "x" gives x, y and z, so "z" is the last
    // member and tests the upper end.
    const KPCharacterSet both = abc.unionWithSet(KPCharacterSet::characterSetWithRange(u'x', 3));
    EXPECT_TRUE(both.characterIsMember(u'z'));
    EXPECT_TRUE(KPCharacterSet().isEmpty());
}

} // namespace
