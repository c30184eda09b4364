/*
 * Pins down how paths are split, joined, shortened and standardized as text. The table test sends
 * one path through five functions, so a row shows how their answers differ for the same input,
 * while the other tests cover component lists, appending and the tilde. Expected values are
 * literals except for the home directory, which is asked of Qt.
 */
#include "platform/core/KPPathString.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(KPPathString, Components)
{
    // A leading and a trailing slash each become a component "/", and repeated slashes count once,
    // so "//a//b//" gives "/", "a", "b", "/". The bare root gives a single "/", not one for each
    // end.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {"/", {"/"}},
        {"/a/b", {"/", "a", "b"}},
        {"a/b/", {"a", "b", "/"}},
        {"//a//b//", {"/", "a", "b", "/"}},
        {"a", {"a"}},
    };
    for (const auto& [path, components] : cases)
        EXPECT_EQ(kpPathComponents(path), components) << path;
    EXPECT_EQ(kpPathWithComponents({"/", "a", "b"}), "/a/b");
    EXPECT_EQ(kpPathWithComponents({"..", ".."}), "../..");
}

struct PathCase
{
    const char* path;
    const char* last;
    const char* deletingLast;
    const char* extension;
    const char* deletingExtension;
    const char* standardized;
};

TEST(KPPathString, Table)
{
    // Standardizing is what resolves dots: "/a/./b/../c/" merely loses its last component to
    // become "/a/./b/..", but standardizes to "/a/c", and a ".." above the root is dropped. A
    // leading dot starts no extension, so ".tiff" has none.
    const PathCase cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch", "/tmp/scratch.tiff"},
        {"/tmp/lock/", "lock", "/tmp", "", "/tmp/lock", "/tmp/lock"},
        {"/tmp", "tmp", "/", "", "/tmp", "/tmp"},
        {"/", "/", "/", "", "/", "/"},
        {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch", "scratch.tiff"},
        {"a//b", "b", "a", "", "a/b", "a/b"},
        {".tiff", ".tiff", "", "", ".tiff", ".tiff"},
        {"x.kxdb.zip", "x.kxdb.zip", "", "zip", "x.kxdb", "x.kxdb.zip"},
        {"/a/./b/../c/", "c", "/a/./b/..", "", "/a/./b/../c", "/a/c"},
        {"/../a", "a", "/..", "", "/../a", "/a"},
        {"", "", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(kpLastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(kpStringByDeletingLastPathComponent(c.path), c.deletingLast) << c.path;
        EXPECT_EQ(kpPathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(kpStringByDeletingPathExtension(c.path), c.deletingExtension) << c.path;
        EXPECT_EQ(kpStringByStandardizingPath(c.path), c.standardized) << c.path;
    }
}

TEST(KPPathString, AppendingAndTilde)
{
    EXPECT_EQ(kpStringByAppendingPathComponent("/tmp", "scratch.tiff"), "/tmp/scratch.tiff");
    EXPECT_EQ(kpStringByAppendingPathComponent("/tmp/", "scratch.tiff"), "/tmp/scratch.tiff");
    EXPECT_EQ(kpStringByAppendingPathComponent("/", "scratch.tiff"), "/scratch.tiff");
    EXPECT_EQ(kpStringByAppendingPathComponent("", "scratch.tiff"), "scratch.tiff");
    // Slashes on both sides of the joint collapse into one.
    EXPECT_EQ(kpStringByAppendingPathComponent("/", "/a"), "/a");
    EXPECT_EQ(kpStringByAppendingPathComponent("a", "b/"), "a/b");
    EXPECT_EQ(kpStringByAppendingPathExtension("a/b", "mov"), "a/b.mov");

    const QString home = QDir::homePath();
    EXPECT_EQ(kpStringByExpandingTildeInPath("~"), home);
    EXPECT_EQ(kpStringByExpandingTildeInPath("~/f"), home + "/f");
    EXPECT_EQ(kpStringByExpandingTildeInPath("/x/~"), "/x/~");
    // A user that cannot be found leaves the path as it was.
    EXPECT_EQ(kpStringByExpandingTildeInPath("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_TRUE(kpIsAbsolutePath("~/x"));
    EXPECT_FALSE(kpIsAbsolutePath("x/y"));
}

} // namespace
