#pragma once

#include <string>

// The statuses of the mhl tool.
enum KVNMHLStatus {
    KVNMHLStatusWritten = 0,
    KVNMHLStatusBadArguments = 1,
    KVNMHLStatusBadInput = 2,
    KVNMHLStatusBadFile = 3,
    KVNMHLStatusNotWritten = 4,
    KVNMHLStatusHashMismatch = 5,
};

// Adds one generation to the ASC MHL 2.0 history of a folder: the manifest
// "<folder>/ascmhl/NNNN_<folder name>_<yyyy-MM-dd_HHmmss>Z.mhl" with one hash per line of the input
// ("MD5(" absolute path ")= " 32 hexadecimal digits; size and modification date read by lstat, the
// digest taken as given) and the chain file "<folder>/ascmhl/ascmhl_chain.xml" with every
// generation's manifest and its C4 identifier. The existing history is checked first: every
// manifest of the chain must match its C4, and a missing chain is rebuilt from the manifests
// present. A file the history already holds is recorded as verified when its MD5 is the one
// recorded, and fails the run when it is another. Both are streamed to temporary files, synced and
// renamed under an exclusive lock of the ascmhl folder; a failure leaves the history as it was.
struct KVNMHLResult {
    KVNMHLStatus status = KVNMHLStatusWritten;
    std::string error;        // the failure, without the "ERROR: " prefix
    std::string manifestPath; // the written manifest
    std::string manifestC4;
};

KVNMHLResult kvnWriteMHLGeneration(const std::string& inputPath, const std::string& folder);

// "c4" and the SHA-512 digest as a base58 number, left-padded with "1" to 88 digits.
std::string kvnC4IdentifierOfDigest(const unsigned char digest[64]);
