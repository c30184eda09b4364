#pragma once

#include "tools/copy/tests/KVNToolRunner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A fresh folder per test, with helpers to make card files and read results.
class KVNToolFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& relative) const { return (mRoot / relative).string(); }
    std::string makeFile(const std::string& relative, size_t size, unsigned seed = 1) const;
    static std::string readFile(const std::string& path);
    static void writeFile(const std::string& path, const std::string& text);
    // The digest openssl prints for a file ("sha1" or "md5"), lower case.
    static std::string opensslDigest(const std::string& algorithm, const std::string& file);

    KVNToolResult copy(const std::vector<std::string>& arguments, const KVNToolLimits& limits = {}) const;
    KVNToolResult verify(const std::vector<std::string>& arguments) const;

    std::filesystem::path mRoot;
};

// One command line with the status it must end with and a text its output must contain.
struct KVNToolCase {
    std::vector<std::string> arguments;
    int status;
    std::string line;
};

// Runs every case with the tool and checks status, output and the empty standard error.
void kvnExpectCases(const std::string& tool, const std::vector<KVNToolCase>& cases);

// True when the text holds the part (a tool's output, a hash list).
inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The digest in a hash list's entry for the name; empty when there is none.
std::string kvnDigestInList(const std::string& listText, const std::string& type, const std::string& name);
