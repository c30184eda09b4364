#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Why a hash list could not be read: the file (line 0: it could not be read as UTF-8 text), or
// the first line that does not parse, with its number from 1 and its text.
struct KVNHashListError {
    std::string path;
    unsigned long line = 0;
    std::string text;
    // The tools' message for it, one line.
    std::string message() const;
};

class KVNHashList;
struct KVNHashListReading;

// The entries of one hash list: file name (relative to the hash folder) to hash string
// ("SHA1:" or "MD5:" and the hexadecimal digest).
class KVNHashList {
public:
    KVNHashList() = default;
    // Reads a list strictly: the list, or the error.
    static KVNHashListReading fromFile(const std::string& path);
    // Whether an entry line or the header can carry the text: no line feed, UTF-8 only.
    static bool canCarry(const std::string& text);

    std::optional<std::string> hashStringForFile(const std::string& fileName) const;
    void addHash(const std::string& hexDigest, const std::string& hashType, const std::string& fileName);
    // Written through a temporary file in the same folder that is synced and renamed into place,
    // then the folder is synced, so that a crash never leaves a list that looks complete.
    bool writeToFile(const std::string& path, bool atomically) const;
    std::vector<std::string> filePaths() const;

    const std::optional<std::string>& originalFiles() const { return mOriginalFiles; }
    void setOriginalFiles(const std::string& text) { mOriginalFiles = text; }

    // The text the list's file holds, header and entries.
    std::string fileText() const;
    // One entry line; none when it does not parse.
    static std::optional<std::pair<std::string, std::string>> parseEntryLine(const std::string& line);

private:
    std::map<std::string, std::string> mHashes;
    std::optional<std::map<std::string, std::string>> mHashesMutable;
    std::optional<std::string> mOriginalFiles;
};

struct KVNHashListReading {
    std::optional<KVNHashList> list;
    std::optional<KVNHashListError> error;
};
