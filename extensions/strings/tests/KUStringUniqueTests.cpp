/*
 * Tests choosing a name that does not clash with its rivals, finding the common beginning of
 * strings, and finding the directory that paths share. Inputs without an answer, such as an empty
 * list, give an empty optional.
 */
#include "extensions/strings/KUStringUnique.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include "platform/core/KPStringCompare.h"

#include <gtest/gtest.h>

using namespace KUStringUnique;

namespace {

// With removing set, the number inside the name is taken out before it is compared with the
// rivals.
struct UniqueCase
{
    const char* name;
    QStringList rivals;
    bool removing;
    const char* expected;
};

TEST(KUStringUnique, NamesAmongRivals)
{
    // The new number is one above the highest in use, so gaps are not filled: 1 and 4 give 5. Case
    // and a leading space in a rival do not matter, but "Clips" and "Clip-2" are other names.
    // "Take 12" is reduced to "Take", and 13 in use leads to 14. Without a clash the name keeps
    // its number.
    const UniqueCase cases[] = {
        {"Clip", {"Clip", "Clip 1", "Clip 4"}, false, "Clip 5"},
        {"Clip", {"Clip"}, false, "Clip 1"},
        {"Clip", {"Clips", "Clip-2"}, false, "Clip"},
        {"Clip", {}, false, "Clip"},
        {"Clip", {" clip 3"}, false, "Clip 4"},
        {"Clip", {"CLIP 2", "Clip -7"}, false, "Clip 3"},
        {"Take 12", {"Take 12", "Take 13"}, true, "Take 14"},
        {"Take 3b", {"Take b"}, true, "Take b 1"},
        {"Grade 12", {}, true, "Grade 12"},
        {"new Grade 3", {"new Grade"}, true, "new Grade 1"},
        {"Clip", {"Clip 9223372036854775807"}, false, "Clip 9223372036854775807"},
    };
    for (const UniqueCase& c : cases)
        EXPECT_EQ(uniqueStringWithRivals(c.name, c.rivals, c.removing), c.expected) << c.name;
}

TEST(KUStringUnique, CommonPrefixesAndFolders)
{
    EXPECT_EQ(commonPrefixOfStrings({}, 0), std::nullopt);
    EXPECT_EQ(commonPrefixOfStrings({"A001C003"}, 0), "A001C003");
    EXPECT_EQ(commonPrefixOfStrings({"A001C003", "A001C004", "A002"}, 0), "A00");
    // Letters match regardless of case, and here the result has the spelling of the second string.
    EXPECT_EQ(commonPrefixOfStrings({"clipA", "CLIPB"}, KPCaseInsensitiveSearch), "CLIP");

    // A lone file path gives its parent directory, while two equal paths give the path itself.
    const std::pair<QStringList, std::optional<QString>> folders[] = {
        {{"/a/b/c.mov", "/a/b/d/e.mov"}, "/a/b"},
        {{"/a", "/b"}, "/"},
        {{"a/x", "b/y"}, std::nullopt},
        {{"/a/b/"}, "/a/b/"},
        {{"/a/b/c.mov"}, "/a/b"},
        {{"/a/b/c.mov", "/a/b/c.mov"}, "/a/b/c.mov"},
        {{"/a/b", "/a/b/c.mov"}, "/a/b"},
        {{}, std::nullopt},
    };
    for (const auto& [paths, expected] : folders)
        EXPECT_EQ(commonAncestorDirectoryFromPaths(paths), expected) << paths.join(' ').toStdString();
}

} // namespace
