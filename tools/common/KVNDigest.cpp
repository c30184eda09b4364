/*
 * Computes MD5 and SHA-1 digests through an OpenSSL context that each KVNDigest owns from
 * constructor to destructor. The constructor starts the digest, update feeds it and finishHex ends
 * it, so an object yields one digest and takes no data afterwards. The two text digests run
 * through the same class and differ in how many leading bytes they feed.
 */
#include "tools/common/KVNDigest.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>

struct KVNDigest::Context {
    EVP_MD_CTX* context = nullptr;
};

KVNDigest::KVNDigest(Algorithm algorithm) : mContext(std::make_unique<Context>())
{
    mContext->context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(mContext->context, algorithm == MD5 ? EVP_md5() : EVP_sha1(), nullptr);
}

KVNDigest::~KVNDigest()
{
    EVP_MD_CTX_free(mContext->context);
}

void KVNDigest::update(const void* data, size_t length)
{
    // An empty piece is skipped, so its pointer may be null.
    if (length > 0)
        EVP_DigestUpdate(mContext->context, data, length);
}

std::string KVNDigest::finishHex()
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(mContext->context, bytes, &length);
    return hex(bytes, length);
}

std::string KVNDigest::hex(const unsigned char* bytes, size_t length, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

namespace KVNStringDigests {

// Counts by lead bytes: "aé" is 3 bytes and 2 units, while a 4-byte character counts as 2, a
// surrogate pair.
size_t utf16Length(const std::string& utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        if (lead >= 0xf0 && lead < 0xf8)
            length = 4;
        else if (lead >= 0xe0)
            length = 3;
        else if (lead >= 0xc0)
            length = 2;
        // A sequence cut off by the end counts as a single byte, which keeps i within the text.
        if (length > 1 && i + length > utf8.size())
            length = 1;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

std::string md5(const std::string& utf8)
{
    KVNDigest digest(KVNDigest::MD5);
    digest.update(utf8.data(), strnlen(utf8.data(), utf8.size()));
    std::string text = digest.finishHex();
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string sha1Sum(const std::string& utf8)
{
    KVNDigest digest(KVNDigest::SHA1);
    // For "aé" this feeds 2 of the 3 bytes, the last one being half of the "é".
    digest.update(utf8.data(), std::min(utf16Length(utf8), utf8.size()));
    return digest.finishHex();
}

} // namespace KVNStringDigests
