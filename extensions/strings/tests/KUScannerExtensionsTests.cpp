/*
 * Checks how the scanner extensions read a path in parentheses, the next character and the
 * remaining text. The tests compare the returned text and also the scan location, because later
 * reads continue from there.
 */
#include "extensions/strings/KUScannerExtensions.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include <gtest/gtest.h>

using namespace KUScannerExtensions;

namespace {

TEST(KUScannerExtensions, PathInParentheses)
{
    // The last closing parenthesis ends the path, so inner pairs survive; without one the path is
    // empty. Spaces before the opening parenthesis are skipped, those inside it are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"(a (b) c) rest", "a (b) c"},
        {"(abc", ""},
        {"(x) (y)", "x) (y"},
        {"  (/Volumes/Card 1/A001 (2).mov)", "/Volumes/Card 1/A001 (2).mov"},
        {"( spaced )", " spaced "},
        {"no parentheses) here", "no parentheses"},
    };
    for (const auto& [text, path] : cases) {
        KPScanner scanner(text);
        QString read;
        EXPECT_TRUE(scanPathInParenthesesIntoString(scanner, &read));
        EXPECT_EQ(read, path) << text;
        EXPECT_EQ(scanner.scanLocation(), QString(text).size());
    }

    const QString line = "Copy completed successfully for destination file (/media/dit/A (1)/x.mov)";
    KPScanner scanner(line);
    scanner.scanUpToString("(");
    // Without a target the result is false, yet the scanner still moves to the end.
    EXPECT_FALSE(scanPathInParenthesesIntoString(scanner, nullptr));
    EXPECT_EQ(scanner.scanLocation(), line.size());
}

TEST(KUScannerExtensions, NextCharacterAndRest)
{
    KPScanner scanner(" ab");
    EXPECT_EQ(nextCharacter(scanner), " ");
    // The leading space is still there, so nextCharacter has not moved the scanner.
    EXPECT_EQ(remainingString(scanner), " ab");
    scanner.scanString("a");
    EXPECT_EQ(nextCharacter(scanner), "b");
    EXPECT_EQ(remainingString(scanner), "b");
    scanner.scanString("b");
    EXPECT_EQ(nextCharacter(scanner), std::nullopt);
    EXPECT_EQ(remainingString(scanner), std::nullopt);
}

} // namespace
