#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kKVNMHLManifestNamespace = "urn:ASC:MHL:v2.0";
inline constexpr const char* kKVNMHLDirectoryNamespace = "urn:ASC:MHL:DIRECTORY:v2.0";

// One generation of a history: its manifest, relative to the ascmhl folder, and the manifest's C4.
struct KVNMHLChainEntry
{
    long long sequence = 0;
    std::string path;
    std::string c4;
};

// The MD5 each file of the folder had when the history first recorded it, kept as digests of
// the paths (16 bytes of SHA-256) beside the binary MD5, so that a history of a large card stays
// small in memory.
class KVNMHLRecordedHashes
{
public:
    struct Record
    {
        std::array<unsigned char, 16> path;
        std::array<unsigned char, 16> md5;
        long long generation;
    };

    // Adds the MD5 values of one generation, read after every earlier one.
    void addGeneration(std::vector<Record>&& records);
    // The earliest record of the path; null when no generation recorded an MD5 for it.
    const Record* find(std::string_view relativePath) const;

    static std::array<unsigned char, 16> pathDigest(std::string_view relativePath);
    // False unless the text is 32 hexadecimal digits.
    static bool parseMD5(std::string_view text, std::array<unsigned char, 16>* md5);
    static std::string md5Text(const std::array<unsigned char, 16>& md5);

private:
    std::vector<Record> mRecords; // sorted by path digest, one per path
};

// A relative path with no empty, "." or ".." component: it stays inside its folder.
bool kvnMHLPathStaysInside(std::string_view path);

// The history of a folder as read before a generation is added.
struct KVNMHLHistoryState
{
    std::vector<KVNMHLChainEntry> chain; // in generation order
    long long highestGeneration = 0;     // of the chain and of every manifest name in the folder
    KVNMHLRecordedHashes hashes;
};

// Reads the history in the ascmhl folder: the chain file, or, when it is missing, the manifests
// present by the generation numbers of their names ("NNNN_...mhl"). Every manifest of the chain
// must be there with the C4 the chain gives it; its MD5 values are read. An empty string on
// success, else the reason the history cannot be extended.
std::string kvnReadMHLHistory(const std::string& historyFolder, const std::string& chainFileName, KVNMHLHistoryState* history);
