/*
 * Computes a file's checksum, compares it with the expected hash and prints both when they differ.
 */
#include "tools/common/KVNVerifyOperation.h"

#include "tools/common/KVNOutput.h"

KVNVerifyOperation::KVNVerifyOperation(const std::string& path, std::string hash, int algorithm, bool verbose)
    : mHash(std::move(hash)),
      mGenerateChecksumOperation(std::make_unique<KVNGenerateChecksumOperation>(path, algorithm, verbose))
{
}

void KVNVerifyOperation::main()
{
    const std::optional<std::string> result = mGenerateChecksumOperation->checksum();
    // A missing digest counts as a failure too, and the message then shows "(none)" in its place.
    mIsFailed = !result || *result != mHash;
    if (mIsFailed)
        KVNOutput::print("INFO: expected hash: %s but got hash: %s.\n", mHash.c_str(),
                         result ? result->c_str() : "(none)");
}
