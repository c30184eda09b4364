#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// A 16-byte SMPTE universal label (keys of KLV triplets, property and set identifiers).
struct KvnUL
{
    std::array<std::uint8_t, 16> bytes{};

    static KvnUL fromBytes(const std::uint8_t* data);
    // "06.0E.2B.34.…": a UL from its dotted hexadecimal text (an invalid text gives zeros).
    static KvnUL fromText(const char* text);
    bool operator==(const KvnUL& other) const { return bytes == other.bytes; }
    bool operator<(const KvnUL& other) const { return bytes < other.bytes; }
    // Equal but for byte 8, the registry version, which writers set to the registry they used.
    bool matches(const KvnUL& other) const;
    // Dotted upper-case hexadecimal: "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00".
    QString text() const;
    bool isSMPTE() const { return bytes[0] == 0x06 && bytes[1] == 0x0E && bytes[2] == 0x2B && bytes[3] == 0x34; }
};

// Reads a file by position with pread, through a small read-ahead buffer for the many short
// reads of a KLV walk; long reads go straight to the file. Never reads outside the file.
class KvnFileReader
{
public:
    KvnFileReader() = default;
    ~KvnFileReader();
    KvnFileReader(const KvnFileReader&) = delete;
    KvnFileReader& operator=(const KvnFileReader&) = delete;

    // Opens the file read-only; false (with errno set) when it cannot be opened.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return mFd >= 0; }
    std::uint64_t size() const { return mSize; }
    // Exactly length bytes at offset into out; false when they are not all inside the file or
    // the read fails.
    bool read(std::uint64_t offset, std::uint64_t length, void* out);
    // The same without the read-ahead: for a single short read where the bytes after it are not
    // wanted (copying a whole buffer of cold pages would cost more than the read itself).
    bool readDirect(std::uint64_t offset, std::uint64_t length, void* out);
    std::optional<QByteArray> readBytes(std::uint64_t offset, std::uint64_t length);

private:
    int mFd = -1;
    std::uint64_t mSize = 0;
    static constexpr std::uint64_t kBufferSize = 1024;
    std::array<std::uint8_t, kBufferSize> mBuffer{};
    std::uint64_t mBufferOffset = 0;
    std::uint64_t mBufferLength = 0;
};

// One KLV triplet as found in the file: where its key is, its key, where its value starts and
// its length. A triplet is only made when its whole value lies inside the file.
struct KvnKLV
{
    std::uint64_t offset = 0;
    KvnUL key;
    std::uint64_t valueOffset = 0;
    std::uint64_t length = 0;
    std::uint64_t end() const { return valueOffset + length; }
};

// BER lengths: the short form (one byte below 0x80) and the long form with 1 to 8 length
// bytes. The indefinite form (0x80) and longer forms are refused. Returns the length and the
// number of bytes it took, or nothing.
std::optional<std::pair<std::uint64_t, unsigned>> kvnReadBERLength(const std::uint8_t* data, std::uint64_t available);

class KvnKLVReader
{
public:
    explicit KvnKLVReader(KvnFileReader& file) : mFile(file) {}
    KvnFileReader& file() { return mFile; }
    // The triplet whose key starts at offset, when its key, length and whole value lie inside
    // both the file and limit (a position the triplet must not run past; 0 for the file's end).
    std::optional<KvnKLV> readKLV(std::uint64_t offset, std::uint64_t limit = 0, bool readAhead = true);
    std::optional<QByteArray> readValue(const KvnKLV& klv);

private:
    KvnFileReader& mFile;
};

// Keys of the file format that every part of the reader needs.
namespace KvnKeys {
// Fill items (06.0E.2B.34.01.01.01.0x.03.01.02.10.01.00.00.00).
bool isFill(const KvnUL& key);
// Partition packs: 06.0E.2B.34.02.05.01.01.0D.01.02.01.01.kk.ss.00 with kk 02 header, 03 body,
// 04 footer.
bool isPartitionPack(const KvnUL& key);
bool isPrimerPack(const KvnUL& key);
bool isRandomIndexPack(const KvnUL& key);
bool isIndexTableSegment(const KvnUL& key);
// Generic-container essence elements (06.0E.2B.34.01.02.01.xx.0D.01.03.01) and, of those, the
// picture items (item type 0x15 in byte 13).
bool isEssenceElement(const KvnUL& key);
bool isPictureElement(const KvnUL& key);
// Generic-container system items (06.0E.2B.34.02.xx.01.xx.0D.01.03.01, item type 0x04 or 0x14).
bool isSystemItem(const KvnUL& key);
} // namespace KvnKeys
