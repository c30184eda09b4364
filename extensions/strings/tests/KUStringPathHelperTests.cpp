/*
 * Tests path helpers that work on the text of a path: keeping or dropping components by count,
 * converting between relative and absolute paths, and small clean-ups of separators. The leading
 * slash counts as a component of its own, which explains many of the expected counts. Functions
 * that may have no answer return an empty optional, and the tests compare it with std::nullopt.
 */
#include "extensions/strings/KUStringPathHelper.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace KUStringPathHelper;

namespace {

// One row for the four counting functions. Depending on the table, n is the number of components
// kept, the number deleted, or the directories kept above the file name.
struct CountCase
{
    const char* path;
    quint64 n;
    const char* expected;
};

TEST(KUStringPathHelper, ComponentCounts)
{
    // "/a/b/c/" has the components "/", "a", "b" and "c". Four of them rebuild the path without
    // its trailing slash; asking for five returns the text as it was.
    const CountCase preserving[] = {
        {"/a/b/c/", 2, "b/c"}, {"/a/b/c/", 4, "/a/b/c"}, {"/a/b/c/", 5, "/a/b/c/"},
        {"/a/b/c", 0, ""},     {"a/b", 1, "b"},
    };
    for (const CountCase& c : preserving)
        EXPECT_EQ(stringByPreservingLastPathComponents(c.path, c.n), c.expected) << c.path << " " << c.n;

    const CountCase deletingFirst[] = {
        {"/a/b/c", 1, "a/b/c"}, {"/a/b/c", 2, "b/c"}, {"/a/b/c", 4, ""}, {"/a/b/c", 9, ""}, {"a/b/", 1, "b"},
    };
    for (const CountCase& c : deletingFirst)
        EXPECT_EQ(stringByDeletingFirstPathComponents(c.path, c.n), c.expected) << c.path << " " << c.n;

    // "/a/b" has three components, so deleting two leaves "/" and deleting three leaves nothing.
    // The largest quint64 must behave like any other count that is too big.
    const CountCase deletingLast[] = {
        {"/a/b", 1, "/a"}, {"/a/b", 2, "/"}, {"/a/b", 3, ""}, {"/a/b", quint64(-1), ""}, {"a/b", 0, "a/b"},
    };
    for (const CountCase& c : deletingLast)
        EXPECT_EQ(stringByDeletingLastPathComponents(c.path, c.n), c.expected) << c.path << " " << c.n;

    // A depth of 0 leaves the bare file name, and a depth beyond the path returns it unchanged.
    const CountCase depth[] = {
        {"a/b/c/d.mov", 2, "b/c/d.mov"}, {"a/b/c/d.mov", 9, "a/b/c/d.mov"}, {"/a/b.mov", 9, "/a/b.mov"},
        {"/a/b/c.mov", 0, "c.mov"},      {"/a/b/c.mov", 1, "b/c.mov"},
    };
    for (const CountCase& c : depth)
        EXPECT_EQ(relativePathByPreservingPathDepth(c.path, c.n), c.expected) << c.path << " " << c.n;
}

TEST(KUStringPathHelper, RelativeAndAbsolute)
{
    const std::tuple<const char*, const char*, const char*> relative[] = {
        {"/a/b/c", "/a/x", "../b/c"},
        {"/a/b/c", "/a/b/c", "."},
        {"/a/b", "/a/b/c/d", "../.."},
        {"/a/b/c", "/a/b/", "../c"},
        {"/x/y", "/a", "../x/y"},
    };
    for (const auto& [path, base, expected] : relative)
        EXPECT_EQ(relativePathFromBaseDirPath(path, base), expected) << path << " from " << base;

    EXPECT_EQ(absolutePathFromBaseDirPath("./x/../y", "/a"), "/a/y");
    // Two steps up from "/a" would climb above the root, which has no answer; one step ends
    // exactly on it.
    EXPECT_EQ(absolutePathFromBaseDirPath("../..", "/a"), std::nullopt);
    EXPECT_EQ(absolutePathFromBaseDirPath("..", "/a"), "/");
    EXPECT_EQ(absolutePathFromBaseDirPath("~/f", "/a"), QDir::homePath() + "/f");
    // A leading slash does not make the path absolute here: it is still joined to the base.
    EXPECT_EQ(absolutePathFromBaseDirPath("/y/z", "/x"), "/x/y/z");
    EXPECT_EQ(absolutePathFromBaseDirPath("y", "~"), QDir::homePath() + "/y");
}

TEST(KUStringPathHelper, SmallForms)
{
    EXPECT_EQ(firstPathComponent(""), std::nullopt);
    EXPECT_EQ(firstPathComponent("/a/b"), "/");
    EXPECT_EQ(firstPathComponent("a/b"), "a");
    EXPECT_EQ(stringWithTrailingSlash("/a"), "/a/");
    EXPECT_EQ(stringWithTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(stringWithTrailingSlash(""), "/");
    EXPECT_EQ(stringByReplacingOccurencesOfFileSystemPathSeparators("A/B:C\\D~E#F"), "A_B_C_D_E_F");
    EXPECT_EQ(stringByReplacingColons("10:20:30"), "10;20;30");
    EXPECT_EQ(stringByReplacingColonsInString("1:2"), "1;2");
}

} // namespace
