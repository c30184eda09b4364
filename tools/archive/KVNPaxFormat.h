#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The framing of kvnarchive's tape files: POSIX.1-2001 pax archives (ustar headers, each member
// preceded by an extended header 'x'). The tool's own records use keys beginning "KORVANE.",
// which no tar program acts on; the digest of a file follows its data in a global header 'g',
// which extracting programs skip, because the digest is known only once the data has been read.
namespace KVNPax {

inline constexpr size_t kRecordSize = 512;

using Records = std::map<std::string, std::string>;

// The bytes of an extended header ('x' before a member, 'g' for a global header) holding the
// records, padded to whole 512-byte records, followed for 'x' by the member's ustar header.
std::string memberHeader(const std::string& name, uint64_t size, uint32_t mode, int64_t modificationTime,
                         const Records& records);
std::string globalHeader(const std::string& name, const Records& records);
// Two zero records end an archive.
std::string endOfArchive();
inline uint64_t paddedSize(uint64_t size)
{
    return (size + kRecordSize - 1) / kRecordSize * kRecordSize;
}

// Reads the headers of an archive record by record.
class Reader {
public:
    enum class Kind { Member, Global, End, Invalid };
    struct Header {
        Kind kind = Kind::Invalid;
        std::string name;
        uint64_t size = 0;       // bytes of member data that follow (padded to 512 in the stream)
        Records records;         // of the preceding extended header, or of the global header
        std::string error;
    };

    // Feeds one 512-byte record; true when a header is complete (then header() holds it, and
    // for a member the caller reads size bytes of data before the next header).
    bool feed(const char* record);
    const Header& header() const { return mHeader; }
    // The bytes still to be fed for the pending extended header's payload.
    bool isInsideHeader() const { return mPendingPayload > 0 || mHavePendingExtended; }

private:
    Header mHeader;
    Records mPendingRecords;
    std::string mPayload;
    uint64_t mPendingPayload = 0;
    char mPendingType = 0;
    bool mHavePendingExtended = false;
    int mZeroRecords = 0;
};

bool parseRecords(const std::string& payload, Records& records);

} // namespace KVNPax
