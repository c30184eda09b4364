/*
 * Covers the helpers around clip and reel names: ordering, digests, identifiers, number texts,
 * stepping a name through a series, escaping, letter case, length-prefixed strings and time of
 * day. Most tests are tables of input and exact expected text, because the output format is what
 * is being pinned. Failure is signalled in three ways: an empty optional, an empty string for some
 * codes, or an exception for a null alternative string.
 */
#include "extensions/strings/KUStringSequenceCompare.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include "platform/core/KPException.h"
#include "platform/core/KPTextEncoding.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>

using namespace KUStringSequenceCompare;

namespace {

TEST(KUStringSequenceCompare, Orderings)
{
    // Digit runs compare as numbers, so 2 comes before 10, although character by character "1"
    // sorts before "2".
    EXPECT_EQ(compareForSequence("a2", "A10"), KPOrderedAscending);
    // Texts that differ just in case are still ordered, and swapping the arguments flips the sign,
    // which a sort needs. caseInsensitiveNumericalCompare calls the same pair equal.
    EXPECT_NE(compareForSequence("a", "A"), KPOrderedSame);
    EXPECT_EQ(compareForSequence("a", "A"), -compareForSequence("A", "a"));
    EXPECT_EQ(compareForSequence("Clip 9", "Clip 10"), KPOrderedAscending);
    EXPECT_EQ(caseInsensitiveNumericalCompare("a", "A"), KPOrderedSame);
    EXPECT_EQ(caseInsensitiveNumericalCompare("take 9", "Take 10"), KPOrderedAscending);
}

TEST(KUStringSequenceCompare, DigestsKeepTheirStoredForms)
{
    // The letter case of the hex digits is part of the result: md5 writes capitals, SHA1Sum small
    // letters.
    EXPECT_EQ(md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(SHA1Sum("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // md5 stops at the first zero byte.
    EXPECT_EQ(md5(QString("abc") + QChar(0) + "def"), md5("abc"));
    // SHA1Sum digests as many bytes as the text has UTF-16 units: "é" is one unit, two bytes, so
    // "aé" (three UTF-8 bytes) digests only "a" and the first byte of "é".
    const QString accented = QStringLiteral("a\u00E9");
    EXPECT_EQ(SHA1Sum(accented), "3745a21049a214470263f1f2641bbaa8c5f556dc");
    EXPECT_EQ(md5(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(KUStringSequenceCompare, Identifiers)
{
    const QString uuid = UUID();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(uuid).hasMatch())
        << uuid.toStdString();
    EXPECT_NE(uuid, UUID());
    // Each of the first sixteen characters is written as the two hex digits of its ASCII code:
    // "3F25" becomes 33 46 32 35. Hyphens count as characters and become 2D, and the text after
    // the sixteenth is ignored.
    EXPECT_EQ(redcineGUID("3F2504E0-4F89-11D3-9A0C"), "33463235-3034-4530-2D34-4638392D3131");
    EXPECT_EQ(redcineGUID("0123456789ABCDEF"), "30313233-3435-3637-3839-414243444546");
    // Five characters are too few to fill the identifier. The next text is long enough but is
    // refused because "é" is not ASCII.
    EXPECT_EQ(redcineGUID("3F25-"), std::nullopt);
    EXPECT_EQ(redcineGUID(QStringLiteral("\u00E90123456789ABCDEF")), std::nullopt);
}

TEST(KUStringSequenceCompare, NumberTexts)
{
    // Just some values have a word: 12 is spelled out, while 0, 13, 41 and 100 stay digits.
    const std::pair<quint64, const char*> spelled[] = {{12, "twelve"}, {13, "13"}, {40, "fourty"},
                                                       {41, "41"},     {0, "0"},   {1, "one"},
                                                       {90, "ninety"}, {100, "100"}};
    for (const auto& [value, text] : spelled)
        EXPECT_EQ(fullySpelledStringForUnsignedInteger(value), text) << value;
    // Groups are counted from the right and the sign is left out of them, so -123456 gets no dot
    // straight after the minus.
    const std::pair<qint64, const char*> dotted[] = {{999, "999"},         {1000, "1.000"},   {0, "0"},
                                                     {1234567, "1.234.567"}, {123456, "123.456"},
                                                     {-123456, "-123.456"}};
    for (const auto& [value, text] : dotted)
        EXPECT_EQ(dotSeparatedInteger(value), text) << value;
    EXPECT_EQ(stringWithFourLetterChar(0x61766331), "avc1");
    EXPECT_EQ(stringWithFourLetterChar(0x00766331), "");
    EXPECT_EQ(stringWithFourLetterChar(0xA96E616D), QStringLiteral("\u00A9nam"));
}

TEST(KUStringSequenceCompare, SeriesSteps)
{
    // A trailing number is stepped as a number and loses its leading zeros: "A007" gives 8 and 6.
    // Without one, the last character moves to its neighbour, "Reel" to "Reem", but Z, A and a
    // stay put where a step would leave the alphabet. Zero does not go negative, and a number too
    // large for 64 bits is held at the signed maximum before stepping. The percent sign must pass
    // through as plain text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // name, next, previous
        {"", "0", "0"},
        {"Reel", "Reem", "Reek"},
        {"Take 9", "Take 10", "Take 8"},
        {"Take 09", "Take 10", "Take 8"},
        {"A007", "A8", "A6"},
        {"Scene Z", "Scene Z", "Scene Y"},
        {"Take 0", "Take 1", "Take 0"},
        {"B", "C", "A"},
        {"a", "b", "a"},
        {"12A", "12B", "12A"},
        {"12Z", "12Z", "12Y"},
        {"Shot-", "Shot.", "Shot,"},
        {"100% Take 5", "100% Take 6", "100% Take 4"},
        {"T99999999999999999999", "T9223372036854775807", "T9223372036854775806"},
    };
    // Both functions start from the original name; the steps are not chained.
    for (const auto& [name, next, previous] : cases) {
        EXPECT_EQ(incrementLastSegment(name), next) << name;
        EXPECT_EQ(decrementLastSegment(name), previous) << name;
    }
}

TEST(KUStringSequenceCompare, EscapingAndReplacing)
{
    // An ampersand is escaped even when it already begins an entity, so "&amp;" turns into
    // "&amp;amp;" and escaping twice changes the text again.
    EXPECT_EQ(stringByEscapingXMLCharacters("<a&b>"), "&lt;a&amp;b&gt;");
    EXPECT_EQ(stringByEscapingXMLCharacters("&amp; \"x\" 'y'"), "&amp;amp; &quot;x&quot; &#x27;y&#x27;");

    // With the last flag set the replacement is escaped, but the alternative, used when there is
    // no replacement, goes in as it stands.
    EXPECT_EQ(stringByReplacingOccurencesOfString("<name/>", "<name/>", QString("R&D"), "none", false, true), "R&amp;D");
    EXPECT_EQ(stringByReplacingOccurencesOfString("<name/>", "<name/>", std::nullopt, "a&b", false, true), "a&b");
    // This flag drops U+0007 and U+FFFF, which XML does not allow, from the result.
    EXPECT_EQ(stringByReplacingOccurencesOfString(QString("x") + QChar(7) + QChar(0xFFFF) + "$v$", "$v$", QString("1"),
                                                  "", true),
              "x1");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("a-a", "a", "<", true), "&lt;-&lt;");
    // An empty search text matches nothing, so no "x" is put between the letters.
    EXPECT_EQ(stringByReplacingOccurrencesOfString("abc", "", "x", false), "abc");
    try {
        stringByReplacingOccurencesOfString("a", "a", std::nullopt, QString(), false);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), "Alternative string must not be nil");
    }
}

TEST(KUStringSequenceCompare, LetterCaseAndTrimming)
{
    // A space goes in where a capital has a small letter on both sides. "aB" ends too early for
    // that, and in "URLPath" the P follows another capital.
    EXPECT_EQ(stringByExpandingCamelCase("aB"), "aB");
    EXPECT_EQ(stringByExpandingCamelCase("aBc"), "a Bc");
    EXPECT_EQ(stringByExpandingCamelCase("fileSizeSummary"), "file Size Summary");
    EXPECT_EQ(stringByExpandingCamelCase("URLPath"), "URLPath");
    EXPECT_EQ(stringWithUpperCaseFirstLetter("clip"), "Clip");
    EXPECT_EQ(stringWithUpperCaseFirstLetter("c"), "C");
    EXPECT_EQ(stringWithUpperCaseFirstLetter(""), "");
    EXPECT_EQ(stringByTrimmingAllWhitespaces(" \t a b \r\n"), "a b");
    EXPECT_EQ(asciiString(QStringLiteral("Caf\u00E9")), "Cafe");
    // The space, tab, line feed and carriage return each become one underscore, and the accent is
    // dropped from the letter.
    EXPECT_EQ(asciiStringWithoutWhitespace(QStringLiteral("A \u00E9\tb\nc\rd")), "A_e_b_c_d");
    EXPECT_EQ(stringOneFolderUp("/Volumes/Card/DCIM/100/A.jpg"), "100");
    EXPECT_EQ(stringTwoFolderUp("/Volumes/Card/DCIM/100/A.jpg"), "DCIM");
    EXPECT_EQ(stringThreeFolderUp("/Volumes/Card/DCIM/100/A.jpg"), "Card");
}

TEST(KUStringSequenceCompare, PascalStringsAndData)
{
    // The first byte is the length in encoded bytes, here 4. The literal is split because C, a and
    // f are hex digits and would otherwise be read as part of the \x04 escape.
    EXPECT_EQ(pascalStringWithEncoding(QStringLiteral("Caf\u00E9"), KPMacOSRomanStringEncoding), QByteArray("\x04" "Caf\x8E"));
    EXPECT_EQ(pascalStringWithEncoding("", KPMacOSRomanStringEncoding), QByteArray(1, '\0'));
    // One length byte can count to 255, so the longest result has 256 bytes and a text of 256
    // characters is refused.
    EXPECT_EQ(pascalStringWithEncoding(QString(255, u'x'), KPASCIIStringEncoding)->size(), 256);
    EXPECT_FALSE(pascalStringWithEncoding(QString(256, u'x'), KPASCIIStringEncoding));
    // Mac OS Roman has no code for this character, so the whole conversion fails instead of
    // substituting another.
    EXPECT_FALSE(pascalStringWithEncoding(QStringLiteral("\u65E5"), KPMacOSRomanStringEncoding));
    EXPECT_EQ(stringWithData("Caf\x8E", KPMacOSRomanStringEncoding), QStringLiteral("Caf\u00E9"));
    EXPECT_FALSE(stringWithData("\xFF\xFE\xFD", KPUTF8StringEncoding));
}

TEST(KUStringSequenceCompare, TimeOfDayAsTimecode)
{
    // Half a second at 25 frames is 12.5 frames and is cut to 12. A rate of 0 leaves the frame
    // field out, while a negative rate or an invalid date gives no text.
    const QDateTime noon(QDate(2013, 5, 1), QTime(12, 0, 0, 500));
    EXPECT_EQ(timecodeStringWithDate(noon, 25), "12:00:00.12");
    EXPECT_EQ(timecodeStringWithDate(noon, 0), "12:00:00");
    EXPECT_EQ(timecodeStringWithDate(QDateTime(QDate(2013, 5, 1), QTime(9, 5, 7, 40)), 25), "09:05:07.01");
    EXPECT_EQ(timecodeStringWithDate(QDateTime(), 25), std::nullopt);
    EXPECT_EQ(timecodeStringWithDate(noon, -25), std::nullopt);
}

} // namespace
