/*
 * Pairs an expected hash with the operation that computes the real one; main runs the comparison
 * and isFailed then holds its outcome.
 */
#pragma once

#include "tools/common/KVNGenerateChecksumOperation.h"

#include <memory>

// Compares the digest of one file with the expected text, exactly (case-sensitive).
class KVNVerifyOperation {
public:
    KVNVerifyOperation(const std::string& path, std::string hash, int algorithm, bool verbose);

    void main();
    // False until main has run, so it means nothing before that.
    bool isFailed() const { return mIsFailed; }
    const std::optional<KVNError>& error() const { return mGenerateChecksumOperation->error(); }
    KVNGenerateChecksumOperation& generateChecksumOperation() { return *mGenerateChecksumOperation; }
    // Must be called before main to have an effect on the result, and not with null, because main
    // and error dereference the pointer. The expected hash stays, and references to the old
    // operation become invalid.
    void setGenerateChecksumOperation(std::unique_ptr<KVNGenerateChecksumOperation> operation)
    {
        mGenerateChecksumOperation = std::move(operation);
    }

private:
    std::string mHash;
    bool mIsFailed = false;
    std::unique_ptr<KVNGenerateChecksumOperation> mGenerateChecksumOperation;
};
