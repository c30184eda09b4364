/*
 * Finds and reads KLV items at absolute file offsets. KvnFileReader checks a request against the
 * size taken at open, then serves it from one read-ahead buffer or straight from the file.
 * KvnKLVReader uses it to read a key and its BER length and returns the item's place only if the
 * value fits; the KvnKeys tests then classify the key. Failures come back as false or an empty
 * optional. The buffer has no lock, so a reader must not be shared between threads at the same
 * time.
 */
#include "decoders/mxf/klv/KvnKLVReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KvnUL KvnUL::fromBytes(const std::uint8_t* data)
{
    KvnUL ul;
    std::memcpy(ul.bytes.data(), data, 16);
    return ul;
}

KvnUL KvnUL::fromText(const char* text)
{
    KvnUL ul;
    const QByteArray hex = QByteArray(text).replace('.', "");
    const QByteArray raw = QByteArray::fromHex(hex);
    // Text that doesn't give exactly 16 bytes leaves the key at its default value.
    if (raw.size() == 16)
        std::memcpy(ul.bytes.data(), raw.constData(), 16);
    return ul;
}

bool KvnUL::matches(const KvnUL& other) const
{
    // Byte 7 is the registry version, which may differ between files for the same item, so it is
    // not compared.
    for (int i = 0; i < 16; ++i)
        if (i != 7 && bytes[i] != other.bytes[i])
            return false;
    return true;
}

QString KvnUL::text() const
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    // 32 digits and 15 dots.
    out.reserve(47);
    for (int i = 0; i < 16; ++i) {
        if (i)
            out.append(QLatin1Char('.'));
        out.append(QLatin1Char(digits[bytes[i] >> 4]));
        out.append(QLatin1Char(digits[bytes[i] & 0xF]));
    }
    return out;
}

KvnFileReader::~KvnFileReader()
{
    close();
}

bool KvnFileReader::open(const QString& path)
{
    close();
    const QByteArray native = path.toUtf8();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Saved first because ::close may change errno, which callers read after a failed open.
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : error;
        return false;
    }
    mFd = fd;
    // The size is fixed here; bytes added to the file later stay out of reach until it is opened
    // again.
    mSize = std::uint64_t(info.st_size);
    mBufferLength = 0;
    return true;
}

void KvnFileReader::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mSize = 0;
    mBufferLength = 0;
}

namespace {
bool kvnPreadFully(int fd, std::uint64_t offset, std::uint64_t length, std::uint8_t* out)
{
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped, with
        // at most 1 GiB per call. An interrupted call is repeated; a return of 0 means the file
        // ended early and counts as failure.
        const ssize_t got = ::pread(fd, out, size_t(std::min<std::uint64_t>(length, 1u << 30)), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += std::uint64_t(got);
        length -= std::uint64_t(got);
    }
    return true;
}
} // namespace

bool KvnFileReader::read(std::uint64_t offset, std::uint64_t length, void* out)
{
    // Compared by subtraction because offset + length could wrap around for a damaged length.
    if (mFd < 0 || offset > mSize || length > mSize - offset)
        return false;
    auto* dest = static_cast<std::uint8_t*>(out);
    if (length == 0)
        return true;
    // A hit needs the whole range in the buffer. With 4096 bytes buffered from offset 1000, a read
    // at 5000 starts 4000 in, so 96 bytes are served from memory and 97 are not. An empty buffer
    // never hits, as length is at least 1 here.
    if (offset >= mBufferOffset && offset - mBufferOffset <= mBufferLength &&
        length <= mBufferLength - (offset - mBufferOffset)) {
        std::memcpy(dest, mBuffer.data() + (offset - mBufferOffset), size_t(length));
        return true;
    }
    // Large reads go straight to the destination and leave the buffer as it was. What remains is
    // at most half a buffer, so the fill below covers the request.
    if (length > kBufferSize / 2)
        return kvnPreadFully(mFd, offset, length, dest);
    const std::uint64_t fill = std::min<std::uint64_t>(kBufferSize, mSize - offset);
    // Emptied before the refill: a read that fails halfway may have overwritten part of the
    // buffer, and the old range would then vouch for wrong bytes.
    mBufferLength = 0;
    if (!kvnPreadFully(mFd, offset, fill, mBuffer.data()))
        return false;
    mBufferOffset = offset;
    mBufferLength = fill;
    std::memcpy(dest, mBuffer.data(), size_t(length));
    return true;
}

bool KvnFileReader::readDirect(std::uint64_t offset, std::uint64_t length, void* out)
{
    if (mFd < 0 || offset > mSize || length > mSize - offset)
        return false;
    // Neither uses nor changes the buffer, so scattered small reads don't trigger a refill or push
    // out what is buffered.
    return length == 0 || kvnPreadFully(mFd, offset, length, static_cast<std::uint8_t*>(out));
}

std::optional<QByteArray> KvnFileReader::readBytes(std::uint64_t offset, std::uint64_t length)
{
    // The range is checked before memory is allocated, so a false length can't request more than
    // the file holds, nor more than INT32_MAX bytes.
    if (mFd < 0 || offset > mSize || length > mSize - offset || length > std::uint64_t(INT32_MAX))
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!read(offset, length, bytes.data()))
        return std::nullopt;
    return bytes;
}

std::optional<std::pair<std::uint64_t, unsigned>> kvnReadBERLength(const std::uint8_t* data, std::uint64_t available)
{
    if (available < 1)
        return std::nullopt;
    // Below 0x80 the byte is the length itself; otherwise its low 7 bits give the number of
    // big-endian length bytes that follow. 83 00 01 00 gives length 256 in 4 bytes. 0x80, the
    // indefinite form, is refused, as are more than 8 bytes, which wouldn't fit in 64 bits.
    const std::uint8_t first = data[0];
    if (first < 0x80)
        return std::make_pair(std::uint64_t(first), 1u);
    const unsigned count = first & 0x7F;
    if (count == 0 || count > 8 || available < 1 + count)
        return std::nullopt;
    std::uint64_t length = 0;
    for (unsigned i = 1; i <= count; ++i)
        length = (length << 8) | data[i];
    return std::make_pair(length, 1 + count);
}

std::optional<KvnKLV> KvnKLVReader::readKLV(std::uint64_t offset, std::uint64_t limit, bool readAhead)
{
    // A limit of 0, or one past the end of the file, means the end of the file. The smallest item
    // is 17 bytes: a 16-byte key and one length byte.
    const std::uint64_t end = (limit == 0 || limit > mFile.size()) ? mFile.size() : limit;
    if (offset >= end || end - offset < 17)
        return std::nullopt;
    // Room for the largest header: 16 key bytes, 1 count byte and 8 length bytes. Near the end
    // fewer are read, and a length field cut off there is refused by kvnReadBERLength.
    std::uint8_t head[25];
    const std::uint64_t headLength = std::min<std::uint64_t>(sizeof head, end - offset);
    if (!(readAhead ? mFile.read(offset, headLength, head) : mFile.readDirect(offset, headLength, head)))
        return std::nullopt;
    KvnKLV klv;
    klv.offset = offset;
    klv.key = KvnUL::fromBytes(head);
    const auto ber = kvnReadBERLength(head + 16, headLength - 16);
    if (!ber)
        return std::nullopt;
    klv.valueOffset = offset + 16 + ber->second;
    klv.length = ber->first;
    // The first test keeps the subtraction in the second from wrapping. An item that passes lies
    // wholly before end.
    if (klv.valueOffset > end || klv.length > end - klv.valueOffset)
        return std::nullopt;
    return klv;
}

std::optional<QByteArray> KvnKLVReader::readValue(const KvnKLV& klv)
{
    return mFile.readBytes(klv.valueOffset, klv.length);
}

namespace KvnKeys {
namespace {
// A negative entry accepts any byte, used below for the version byte. Only the leading bytes given
// are compared, so a pattern may be shorter than a key but not longer than 16.
bool prefix(const KvnUL& key, std::initializer_list<int> pattern)
{
    int i = 0;
    for (int byte : pattern) {
        if (byte >= 0 && key.bytes[i] != byte)
            return false;
        ++i;
    }
    return true;
}
} // namespace

bool isFill(const KvnUL& key)
{
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, -1, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00});
}

bool isPartitionPack(const KvnUL& key)
{
    // Byte 13 tells header, body and footer partitions apart, and byte 14 gives their open or
    // closed, complete or incomplete state.
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, -1, 0x0D, 0x01, 0x02, 0x01, 0x01}) &&
           key.bytes[13] >= 0x02 && key.bytes[13] <= 0x04 && key.bytes[14] >= 0x01 && key.bytes[14] <= 0x04;
}

bool isPrimerPack(const KvnUL& key)
{
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, -1, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01});
}

bool isRandomIndexPack(const KvnUL& key)
{
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, -1, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01});
}

bool isIndexTableSegment(const KvnUL& key)
{
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, -1, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01});
}

bool isEssenceElement(const KvnUL& key)
{
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, -1, 0x0D, 0x01, 0x03, 0x01});
}

bool isPictureElement(const KvnUL& key)
{
    return isEssenceElement(key) && key.bytes[12] == 0x15;
}

bool isSystemItem(const KvnUL& key)
{
    // Byte 5 is left open as well as byte 7, so the package key of the C300 reader, with 0x43
    // there and 0x04 at byte 12, passes.
    return prefix(key, {0x06, 0x0E, 0x2B, 0x34, 0x02, -1, 0x01, -1, 0x0D, 0x01, 0x03, 0x01}) &&
           (key.bytes[12] == 0x04 || key.bytes[12] == 0x14);
}
} // namespace KvnKeys
