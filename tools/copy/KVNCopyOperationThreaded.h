#pragma once

#include "tools/copy/KVNCopyBufferManager.h"
#include "tools/common/KVNError.h"
#include "tools/common/KVNTaskGroup.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Copies one source file to every destination at once, reading the source only once: a reader
// fills 2 MiB chunks, a digest thread feeds each chunk to MD5 and SHA-1 side by side, and one
// writer per destination writes it. A symbolic link is recreated as a link at each destination.
class KVNCopyOperationThreaded {
public:
    KVNCopyOperationThreaded(std::string sourcePath, std::vector<std::string> destinationPaths,
                             std::vector<std::string> destinationFilenames, bool forceOverwrite,
                             bool skipVerification);

    void main();

    bool verbose() const { return mVerbose; }
    void setVerbose(bool verbose) { mVerbose = verbose; }
    int algorithm() const { return mAlgorithm; }
    void setAlgorithm(int algorithm) { mAlgorithm = algorithm; }
    long long allFilesSize() const { return mAllFilesSize; }
    void setAllFilesSize(long long size) { mAllFilesSize = size; }
    long long sizeOfAllFilesProcessed() const { return mSizeOfAllFilesProcessed; }
    void setSizeOfAllFilesProcessed(long long size) { mSizeOfAllFilesProcessed = size; }
    long long fileSize() const { return mFileSize; }
    void setFileSize(long long size) { mFileSize = size; }
    // Each writer flushes its copy to the device when it is done; a sequence leaves that to one
    // file-system sync after all its frames.
    void setFlushesEachCopy(bool flushes) { mFlushesEachCopy = flushes; }

    bool isFailed() const { return mIsFailed; }
    const std::optional<KVNError>& error() const { return mError; }
    std::optional<std::string> hash() const;
    void printStatus() const;

    static constexpr size_t kChunkSize = 2 * 1024 * 1024;

private:
    void copySymbolicLink();
    void copyRegularFile();
    void fail(int code, const std::string& description);
    void readThread();
    void digestThread();
    void fakeDigestThread();
    void writeThread(int fd, const std::string& destPath);

    bool mVerbose = false;
    int mAlgorithm = 0;
    std::string mSourcePath;
    int mSourceFH = -1;
    std::vector<std::string> mDestPaths;
    std::vector<std::string> mDestFilenames;
    bool mForceOverwrite;
    bool mSkipVerification;
    bool mFlushesEachCopy = true;
    bool mIsFailed = false;
    std::optional<KVNError> mError;
    std::string mSHA1Digest;
    std::string mMD5Digest;
    long long mFileSize = 0;
    // The source's access and modification times, which every copy takes over when written.
    struct timespec mSourceTimes[2] = {};
    long long mAllFilesSize = 0;
    long long mSizeOfAllFilesProcessed = 0;
    std::unique_ptr<KVNCopyBufferManager> mBufferManager;
    std::mutex mLock;
    int64_t mThreadIndex = 0;
};
