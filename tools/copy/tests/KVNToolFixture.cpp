/*
 * Gives every test a private folder and short ways to fill it, run the tools and read back what
 * they left. SetUp creates the folder and sets mRoot, on which path() and makeFile() build, and
 * TearDown removes it. copy() and verify() pass their arguments to kvnRunTool and return its
 * result unjudged. The free functions need no fixture.
 */
#include "tools/copy/tests/KVNToolFixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

void KVNToolFixture::SetUp()
{
    const char* home = std::getenv("HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/kvntool-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mRoot = pattern;
}

void KVNToolFixture::TearDown()
{
    // With an error code remove_all reports instead of throwing, so a failed cleanup does not fail
    // the test.
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
}

std::string KVNToolFixture::makeFile(const std::string& relative, size_t size, unsigned seed) const
{
    const std::filesystem::path file = mRoot / relative;
    std::filesystem::create_directories(file.parent_path());
    // The generator's sequence is fixed by the C++ standard: the same seed and size give the same
    // bytes on every run, and tests pass other seeds to get other contents.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    writeFile(file.string(), bytes);
    return file.string();
}

std::string KVNToolFixture::readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so a missing copy differs from any source
    // that has content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void KVNToolFixture::writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string KVNToolFixture::opensslDigest(const std::string& algorithm, const std::string& file)
{
    // "-r" prints the digest first, then a space and the file name, so the text up to the first
    // space is the digest.
    const KVNToolResult result = kvnRunTool("/usr/bin/openssl", {"dgst", "-" + algorithm, "-r", file});
    return result.output.substr(0, result.output.find(' '));
}

KVNToolResult KVNToolFixture::copy(const std::vector<std::string>& arguments, const KVNToolLimits& limits) const
{
    return kvnRunTool(kvnToolPath("kvncopy"), arguments, limits);
}

KVNToolResult KVNToolFixture::verify(const std::vector<std::string>& arguments) const
{
    return kvnRunTool(kvnToolPath("kvnverify"), arguments);
}

std::string kvnDigestInList(const std::string& listText, const std::string& type, const std::string& name)
{
    // An entry looks like "SHA1(clip.mov)= " followed by the digest, and the type must match in
    // letter case.
    const std::string key = type + "(" + name + ")= ";
    const size_t found = listText.find(key);
    if (found == std::string::npos)
        return {};
    const size_t start = found + key.size();
    // If the last line has no newline, the count becomes huge and substr stops at the end of the
    // text.
    return listText.substr(start, listText.find('\n', start) - start);
}

void kvnExpectCases(const std::string& tool, const std::vector<KVNToolCase>& cases)
{
    for (const KVNToolCase& c : cases) {
        const KVNToolResult result = kvnRunTool(kvnToolPath(tool), c.arguments);
        // Joined only so that a failure shows which command line it came from.
        std::string joined;
        for (const auto& argument : c.arguments)
            joined += argument + " ";
        EXPECT_EQ(result.status, c.status) << joined << "\n" << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << joined << "\n" << result.output;
        EXPECT_EQ(result.errorOutput, "");
    }
}
