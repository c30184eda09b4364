#pragma once

#include "tools/common/KVNError.h"

#include <optional>
#include <string>

// The digest of one file read from the device in 4 MiB pieces, each read overlapping the digest
// update of the previous piece. A symbolic link is hashed by its target text.
class KVNGenerateChecksumOperation {
public:
    KVNGenerateChecksumOperation(std::string path, int algorithm, bool verbose);

    // The lower-case hexadecimal digest, or none with error() set.
    std::optional<std::string> checksum();
    const std::optional<KVNError>& error() const { return mError; }

    const std::string& path() const { return mPath; }
    void setPath(const std::string& path) { mPath = path; }
    bool verbose() const { return mVerbose; }
    void setVerbose(bool verbose) { mVerbose = verbose; }
    long long fileSize() const { return mFileSize; }
    void setFileSize(long long size) { mFileSize = size; }
    long long allFilesSize() const { return mAllFilesSize; }
    void setAllFilesSize(long long size) { mAllFilesSize = size; }
    long long sizeOfAllFilesProcessed() const { return mSizeOfAllFilesProcessed; }
    void setSizeOfAllFilesProcessed(long long size) { mSizeOfAllFilesProcessed = size; }

    static constexpr size_t kPieceSize = 4 * 1024 * 1024;

private:
    void printProgress(long long bytesRead) const;

    std::string mPath;
    int mAlgorithm;
    bool mVerbose;
    std::optional<KVNError> mError;
    long long mFileSize = 0;
    long long mAllFilesSize = 0;
    long long mSizeOfAllFilesProcessed = 0;
};
