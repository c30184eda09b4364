/*
 * Checks KUCalc through tables of expressions with their expected results: frame counts, display
 * texts, rewritten expressions and coloured ranges. The helpers evaluate and display turn a Family
 * value into the matching calculator method, so one table can mix the four ways of evaluating. The
 * expression tables give each case a new calculator and set its rate first, so no rate, stack
 * value or cached result passes between cases; the colouring test shares one calculator.
 */
#include "platform/core/KPAttributedString.h"
#include "utilities/timecode/KUCalc.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The lazy families are expected to find an expression inside other text, as in "abc
// 2*00:00:01.00", where PT gives no result for "01:00:00.00 abc".
enum Family { PT, PF, LazyPT, LazyPF };

struct EvalCase
{
    KUCalcRateCode code;
    Family family;
    const char* expression;
    double frames; // NaN: no result
};

QVariant evaluate(KUCalc& calc, Family family, const QString& expression)
{
    switch (family) {
    case PT:
        return calc.evalPTToFrames(expression);
    case PF:
        return calc.evalPFToFrames(expression);
    case LazyPT:
        return calc.lazyevalPTToFrames(expression);
    case LazyPF:
        return calc.lazyevalPFToFrames(expression);
    }
    return QVariant();
}

// A lone number comes back as a text, so texts and numbers are both brought to a double here.
double asDouble(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble() : value.toDouble();
}

// NaN is unequal even to itself, so the test recognises it with std::isnan and not by comparing.
const double kNone = 0.0 / 0.0;

TEST(KUCalcExpressions, EvaluatesToFrameCounts)
{
    // 01:00:00.00|24 is 3600 * 24 = 86400 frames, which PF expects as they are, while PT at code 1
    // expects the same hour at 25, 90000. For drop frame, 00:01:00.02|29d is label 1802 less two
    // skipped labels, frame 1800. 00:10:00.00|29d at code 3 is 18000 labels, scaled to 14400 at 24
    // a second, less two skipped in nine of the ten minutes, 14382. A leading zero separates two
    // forms: "0100" is one second, "100" a hundred frames.
    const EvalCase cases[] = {
        {1, PT, "01:00:00.00", 90000},
        {1, PT, "01:00:00.00+12", 90012}, // a plain number is a frame count
        {1, PT, "01:00:00.00-12", 89988},
        {1, PT, "2*00:00:01.00", 50},
        {1, PT, "2*3*00:00:01.00*4", 600},
        {1, PT, "00:00:10.00/4", 62.5},
        {1, PT, "(00:00:01.00+00:00:01.00)*3", 150},
        {1, PT, " 00:00:01.00 + 00:00:02.00 ", 75},
        {1, PT, "10*2/4", 5},
        {1, PT, "100", 100},
        {1, PT, "1:00", 1500}, // minutes and seconds
        {1, PT, ":10.5", 255},
        // Values at another rate.
        {1, PT, "01:00:00.00|24", 90000},
        {1, PF, "01:00:00.00|24", 86400},
        {1, PT, "100|24", 100.0 * 25 / 24},
        {1, PF, "100|24", 100},
        {1, PT, "00:00:01.00|29n", 30 * 25 / 29.97},
        {0, PT, "00:00:01.00|23n", 24 * 24 / 23.97000000000166},
        {4, PT, "00:01:00.02|29d", 1800},
        {4, PT, "00:01:00.02|25", 1800}, // 1802.4 labels at nominal 30
        {1, PT, "00:01:00.02|29d", 1800 * 25 / 29.97},
        {1, PF, "00:01:00.02|29d", 1800},
        {3, PT, "00:01:00.02|23d", 1440},
        {3, PT, "00:10:00.00|29d", 14382},
        {4, PT, "00:10:00.00|23d", 17982},
        // Short timestamps, HHMMSSFF packed from the right.
        {1, PT, "0100", 25},
        {1, PT, "01000000|25", 90000},
        {1, PT, "01000000|24", 90000},
        {1, PF, "01000000|24", 86400},
        {1, PT, "0100+0100", 50},
        // Drop frame: timestamps are labels.
        {4, PT, "00:01:00.02", 1800},
        {4, PF, "00:01:00.02", 1800},
        {4, PF, "01:00:00.00|25", 90000},
        // Not matched, or matched only in part.
        {1, PT, "0", kNone},
        {1, PT, "", kNone},
        {1, PT, "01:00:00.00 abc", kNone},
        {1, PT, "01:00:00.00|50", kNone}, // rates 50 and above take no suffix
        {1, PT, "abc", kNone},
        {1, LazyPT, "01:00:00.00 abc", 90000},
        {1, LazyPF, "abc 2*00:00:01.00", 50},
        {1, LazyPT, "abc", kNone},
    };
    for (const auto& c : cases) {
        KUCalc calc;
        calc.setFps(c.code);
        const QVariant result = evaluate(calc, c.family, QString::fromUtf8(c.expression));
        if (std::isnan(c.frames)) {
            EXPECT_FALSE(result.isValid()) << c.expression;
        } else {
            ASSERT_TRUE(result.isValid()) << c.expression;
            // Compares within a few units in the last place, since values such as 100 * 25 / 24
            // are not exact.
            EXPECT_DOUBLE_EQ(asDouble(result), c.frames) << c.expression << " at code " << c.code;
        }
        // An evaluation has to leave the stack empty, also when the expression did not match.
        EXPECT_FALSE(calc.pop().isValid()) << "stack left with values by " << c.expression;
    }
}

TEST(KUCalcExpressions, PlainNumbersStayTexts)
{
    KUCalc calc;
    const QVariant result = calc.evalPTToFrames(QStringLiteral("100"));
    EXPECT_EQ(result.typeId(), QMetaType::QString);
    EXPECT_EQ(result.toString(), QStringLiteral("100"));
}

TEST(KUCalcExpressions, StackKeepsWhatWasThere)
{
    KUCalc calc;
    calc.push(7);
    // No rate is set, so this also fixes the default: one second is 24 frames, plus 1.
    EXPECT_EQ(calc.evalPTToFrames(QStringLiteral("00:00:01.00+1")).toDouble(), 25);
    EXPECT_EQ(calc.pop().toInt(), 7);
    EXPECT_FALSE(calc.pop().isValid());
}

struct DisplayCase
{
    KUCalcRateCode code;
    Family family;
    const char* expression;
    KUCalcDisplayMode mode;
    const char* text; // nullptr: no text
};

QString display(KUCalc& calc, Family family, const QString& expression, KUCalcDisplayMode mode)
{
    switch (family) {
    case PT:
        return calc.evalPT(expression, mode);
    case PF:
        return calc.evalPF(expression, mode);
    case LazyPT:
        return calc.lazyevalPT(expression, mode);
    case LazyPF:
        return calc.lazyevalPF(expression, mode);
    }
    return QString();
}

TEST(KUCalcExpressions, DisplayModes)
{
    // Several cases sit at the steps of a float. Above 2^26 the step is 8: 86400740 becomes
    // 86400736, which is 960 hours and 736 frames, or 29 seconds and 11 frames more at 25. Just
    // below 1e9 the step is 64, so 999999936 is the last float before the "∞" of mode 5. A lone
    // number in the lazy family is expected unchanged even at 1e9, while a product is limited.
    const DisplayCase cases[] = {
        {1, PT, "00:00:10.00/4", 0, "00:00:02.13"}, // 62.5 rounds up to 63 frames
        {1, PT, "00:00:10.00/4", -2, "00:00:02.13"},
        {4, PT, "00:01:00.02", 0, "00:01:00.02"},
        {1, PT, "52", -1, "1.00 m"},
        {1, PT, "52000004", -1, "∞"},
        {1, PT, "51999996", -1, "999998.92 m"},
        {1, PT, "86400751", 0, "∞"},
        {1, PT, "86400740", 0, "960:00:29.11"}, // narrowed to the float 86400736
        {1, PT, "0-86400751", 0, nullptr}, // a number never begins with 0
        {1, PT, "1-86400752", 0, "-∞"},
        {1, PT, "1-5200006", -1, "-∞"},
        {1, PT, "1-5200004", -1, "-99999.96 m"},
        {1, PT, "1000000000", 5, "∞"},
        {1, LazyPT, "1000000000", 5, "1000000000"},
        {1, LazyPT, "10000000000*2", 5, "∞"},
        {1, PT, "999999936", 5, "999999936"},
        {1, PT, "999999999", 5, "∞"}, // narrowed to the float 1e9
        {1, PT, "16777217", 5, "16777216"},    // 2^24 + 1 narrowed to a float
        {1, PT, "00:00:01.00/(2-2)", 0, "∞"},
        {1, PT, "(2-2)/(2-2)", 5, nullptr}, // 0/0 has no text
        {1, PF, "01:00:00.00|24", 0, "00:57:36.00"},
        {1, LazyPF, "x 01:00:00.00|24 y", 5, "86400"},
        {1, PT, "abc", 0, nullptr},
    };
    for (const auto& c : cases) {
        KUCalc calc;
        calc.setFps(c.code);
        const QString text = display(calc, c.family, QString::fromUtf8(c.expression), c.mode);
        // A missing text must be null; an empty string that is not null would fail.
        if (!c.text)
            EXPECT_TRUE(text.isNull()) << c.expression << " gave " << text.toStdString();
        else
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.expression;
    }
}

TEST(KUCalcExpressions, CachedResultsPerFamily)
{
    KUCalc calc;
    calc.setFps(1);
    EXPECT_EQ(calc.cachedResultPT(), 0.0f);
    // The same expression gives 90000 in one family and 86400 in the other, so a cache shared by
    // both would fail the checks.
    calc.evalPT(QStringLiteral("01:00:00.00|24"), 5);
    calc.evalPF(QStringLiteral("01:00:00.00|24"), 5);
    EXPECT_EQ(calc.cachedResultPT(), 90000.0f);
    EXPECT_EQ(calc.cachedResultPF(), 86400.0f);
    calc.evalPT(QStringLiteral("nothing"), 5); // no result, no change
    EXPECT_EQ(calc.cachedResultPT(), 90000.0f);
    calc.evalPTToFrames(QStringLiteral("12")); // without a display mode nothing is stored
    EXPECT_EQ(calc.cachedResultPT(), 90000.0f);
}

TEST(KUCalcExpressions, Beautifies)
{
    struct Case
    {
        KUCalcRateCode code;
        const char* expression;
        const char* beautified;
    };
    // Missing fields become zeros on the left, and the calculator's own rate is written where a
    // timestamp has none. In ":10.5" the 5 means five frames, not half a second, so it becomes
    // ".05"; the plain 12 and the factor 2 get no rate.
    const Case cases[] = {
        {1, "1:2+0100", "00:01:02.00|25+00:00:01.00|25"},
        {1, " 1 : 2 ", "00:01:02.00|25"},
        {1, ":10.5|29d", "00:00:10.05|29d"},
        {4, "01:02:03.04*2", "01:02:03.04|29d*2"},
        {1, "01000000|24-12", "01:00:00.00|24-12"},
        {7, "1:2", "00:01:02.00|50"},
        {1, "01:00:00:00+00:00:01;05", "01:00:00.00|25+00:00:01.05|25"},
        {10, "01:00:00;04", "01:00:00.04|59d"},
    };
    for (const auto& c : cases) {
        KUCalc calc;
        calc.setFps(c.code);
        EXPECT_EQ(calc.beautifyExpression(QString::fromUtf8(c.expression)), QString::fromUtf8(c.beautified))
            << c.expression;
    }
    // At 50 fps the suffix written is one the grammar does not read.
    KUCalc calc;
    calc.setFps(7);
    EXPECT_FALSE(calc.evalPTToFrames(calc.beautifyExpression(QStringLiteral("1:2"))).isValid());
    calc.setFps(1);
    // 62 seconds at 25 are 1550 frames, and "0100" adds one second, 25 more.
    EXPECT_EQ(calc.evalPTToFrames(calc.beautifyExpression(QStringLiteral("1:2+0100"))).toDouble(), 1575);
}

TEST(KUCalcExpressions, NonAsciiTextMapsToTheRightCharacters)
{
    KUCalc calc;
    calc.setFps(1);
    // "é" and "𝄞" take two and four bytes in UTF-8 but one and two UTF-16 units.
    EXPECT_EQ(calc.lazyevalPTToFrames(QStringLiteral("é𝄞 00:00:02.00 é")).toDouble(), 50);
    // The 7 is at UTF-16 index 5 but at byte 9 in UTF-8, so a byte offset used as a string index
    // would miss it.
    EXPECT_EQ(calc.lazyevalPT(QStringLiteral("𝄞𝄞 7 𝄞"), 5), QStringLiteral("7"));
    EXPECT_FALSE(calc.evalPTToFrames(QStringLiteral("00:00:02.00é")).isValid());
    // Digits of other scripts count by their value.
    EXPECT_EQ(calc.evalPTToFrames(QStringLiteral("٠١:٠٠")).toDouble(), 1500);
}

} // namespace

TEST(KUCalc, ColorizesTheFirstTimecodeExpression)
{
    const KPColor red = KPColor::calibratedRGB(1, 0, 0);
    const KPColor black = KPColor::calibratedRGB(0, 0, 0);
    KUCalc calc;
    struct Case
    {
        const char* text;
        // The end is exclusive. With -1 for both, no index lies in the match, so the whole text is
        // expected red.
        qsizetype matchStart, matchEnd; // -1: no match
    };
    // The grammar takes spaces around a timestamp into the match.
    const Case cases[] = {
        {"start at 01:00:00.00+12 please", 8, 24},
        // The frames may follow a colon, a semicolon or a comma, as the evaluation reads them.
        {"01:00:10:12", 0, 11},
        {"01:00:10;12", 0, 11},
        {"01:00:10:12+5", 0, 13},
        {"no timecode here", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        KPAttributedString text = KPAttributedString::withFont(QString::fromLatin1(c.text), QStringLiteral("Helvetica"), 13);
        const KPAttributedString coloured = calc.colorizeLazyEvaluatedString(text);
        // The positions in the table hold only if the colouring leaves the characters alone, so a
        // difference ends the test.
        ASSERT_EQ(coloured.string(), text.string());
        for (qsizetype i = 0; i < text.length(); ++i) {
            const KPTextAttributes attributes = coloured.attributesAt(i);
            const bool inMatch = i >= c.matchStart && i < c.matchEnd;
            EXPECT_EQ(attributes.foregroundColor, inMatch ? black : red) << c.text << " at " << i;
            // Only the colour may change; the font set above has to survive at each position.
            EXPECT_EQ(attributes.font, (KPTextFont{QStringLiteral("Helvetica"), 13})) << c.text;
        }
    }
}
