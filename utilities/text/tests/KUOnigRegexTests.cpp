/*
 * Checks the regex wrapper with text whose UTF-8 and UTF-16 lengths differ, so that an offset left
 * in bytes would show up as a wrong range. The tests also cover empty matches, the order of
 * capture-history visits and the behaviour of an object whose pattern failed to compile.
 */
#include "utilities/text/KUOnigRegex.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(KUOnigRegex, RangesCountUtf16Units)
{
    const KUOnigRegex digits(QStringLiteral("\\d+"));
    ASSERT_TRUE(digits.isValid());
    // "é" is two bytes in UTF-8 and "𝄞" four; both count as they do in the string.
    const QString text = QStringLiteral("é𝄞12é34");
    const KUOnigRegex::Range first = digits.firstMatch(text);
    // The digits start at byte 6, after two and four bytes, but at index 3, after one unit and a
    // surrogate pair.
    EXPECT_EQ(first.location, 3);
    EXPECT_EQ(first.length, 2);
    // Continues at index 5, the second "é", which lies at byte 8.
    const KUOnigRegex::Range second = digits.firstMatch(text, first.location + first.length);
    EXPECT_EQ(second.location, 6);
    EXPECT_FALSE(digits.firstMatch(QStringLiteral("none")).isValid());
    EXPECT_EQ(digits.replaceAllMatches(text, [](const QString& m) { return QLatin1Char('<') + m + QLatin1Char('>'); }),
              QStringLiteral("é𝄞<12>é<34>"));
    // Empty matches move on by one character.
    const KUOnigRegex empty(QStringLiteral("x*"));
    // Matches fall at bytes 0, 1 and 5; stepping by single bytes would stop inside the four-byte
    // character.
    EXPECT_EQ(empty.replaceAllMatches(QStringLiteral("a𝄞"), [](const QString&) { return QStringLiteral("-"); }),
              QStringLiteral("-a-𝄞-"));
}

TEST(KUOnigRegex, CaptureHistoryInPostOrder)
{
    const KUOnigRegex grammar(QStringLiteral("(?@<sum>(?@<n>\\d+)\\+(?@<n>\\d+))"), KUOnigRegex::RubyCaptureHistory);
    ASSERT_TRUE(grammar.isValid()) << grammar.errorText().toStdString();
    QStringList visited;
    const auto whole = grammar.visitCaptureHistory(QStringLiteral("é12+3"), false, [&](const auto& node) {
        visited << node.name + QLatin1Char('=') + QStringLiteral("é12+3").mid(node.range.location, node.range.length);
    });
    EXPECT_EQ(whole.location, 1);
    // The last entry has no name because it is the whole match, visited after the group it
    // contains.
    EXPECT_EQ(visited, QStringList({"n=12", "n=3", "sum=12+3", "=12+3"}));
    // The match covers four of the five units, so it is rejected before any node is visited.
    EXPECT_FALSE(grammar.visitCaptureHistory(QStringLiteral("é12+3"), true, [](const auto&) { FAIL(); }).isValid());
}

TEST(KUOnigRegex, BadPatternsReportTheirError)
{
    const KUOnigRegex broken(QStringLiteral("(unclosed"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.errorText().isEmpty());
    // The subject contains the pattern's letters, yet a failed pattern matches nothing.
    EXPECT_FALSE(broken.firstMatch(QStringLiteral("unclosed")).isValid());
    EXPECT_EQ(broken.replaceAllMatches(QStringLiteral("a"), [](const QString&) { return QString(); }),
              QStringLiteral("a"));
}

} // namespace
