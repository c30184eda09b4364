#pragma once

#include <cstddef>
#include <memory>
#include <string>

// MD5 or SHA-1 over OpenSSL, fed piece by piece.
class KVNDigest {
public:
    enum Algorithm { SHA1 = 0, MD5 = 1 };

    explicit KVNDigest(Algorithm algorithm);
    ~KVNDigest();
    KVNDigest(const KVNDigest&) = delete;
    KVNDigest& operator=(const KVNDigest&) = delete;

    void update(const void* data, size_t length);
    // Lower-case hexadecimal, two digits per byte in byte order.
    std::string finishHex();

    static std::string hex(const unsigned char* bytes, size_t length, bool upperCase = false);

private:
    struct Context;
    std::unique_ptr<Context> mContext;
};

// The digests of a text that stand for a symbolic link's target: the MD5 of the bytes up to the
// first zero byte in upper case, and the SHA-1 of as many leading bytes as the text has UTF-16
// code units, in lower case. kvncopy and kvnverify must agree on them to the byte.
namespace KVNStringDigests {

std::string md5(const std::string& utf8);
std::string sha1Sum(const std::string& utf8);
size_t utf16Length(const std::string& utf8);

} // namespace KVNStringDigests
