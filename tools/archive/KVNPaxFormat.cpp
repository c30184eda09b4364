/*
 * Builds and parses the 512-byte header blocks of a pax archive; member data itself never passes
 * through here. On the writing side a record map becomes "length key=value" lines, which are
 * wrapped in a ustar header and, for a member, followed by a second ustar header for the file. On
 * the reading side feed() is a state machine that gathers an extended payload over several calls
 * and keeps its records until the member's ustar header arrives. Both sides let the pax records
 * override the ustar fields, which may hold a shortened name or a zero size.
 */
#include "tools/archive/KVNPaxFormat.h"

#include "tools/common/KVNOutput.h"

#include <cstdio>
#include <cstring>

namespace KVNPax {

namespace {

// A value with too many digits would be cut to its leading ones and read back as a different
// number, so sizes and times go through paxFitsOctal() first.
void paxWriteOctal(char* field, size_t width, uint64_t value)
{
    // width - 1 digits and a terminating zero byte.
    snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
}

bool paxFitsOctal(uint64_t value, size_t width)
{
    // Each octal digit holds three bits: a 12-byte field has 11 digits, so 33 bits, and values
    // below 8589934592 fit. The test for 64 comes first because shifting a 64-bit value by 64 is
    // undefined.
    const unsigned digits = static_cast<unsigned>(width - 1) * 3;
    return digits >= 64 || value < (uint64_t(1) << digits);
}

std::string paxUstarHeader(const std::string& name, uint64_t size, uint32_t mode, int64_t modificationTime,
                           char type)
{
    char header[kRecordSize];
    memset(header, 0, sizeof header);
    // The full name is in the extended header's "path" record; the ustar field keeps its tail.
    const std::string shortName = name.size() < 100 ? name : name.substr(name.size() - 99);
    memcpy(header, shortName.data(), shortName.size());
    paxWriteOctal(header + 100, 8, mode & 07777);
    paxWriteOctal(header + 108, 8, 0);
    paxWriteOctal(header + 116, 8, 0);
    // A size too large for the field is written as 0; the real one is then carried by the "size"
    // record that memberHeader() adds for every member.
    paxWriteOctal(header + 124, 12, paxFitsOctal(size, 12) ? size : 0);
    paxWriteOctal(header + 136, 12, modificationTime > 0 && paxFitsOctal(uint64_t(modificationTime), 12)
                                        ? uint64_t(modificationTime) : 0);
    header[156] = type;
    memcpy(header + 257, "ustar", 6);
    memcpy(header + 263, "00", 2);
    // The checksum is taken with its own field counted as eight spaces, so this must come after
    // all other fields are set and before the sum. Reader::feed() counts the same way.
    memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char byte : header)
        sum += byte;
    snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    return std::string(header, sizeof header);
}

std::string paxRecord(const std::string& key, const std::string& value)
{
    // The length prefix counts its own digits, so it is raised until it agrees with itself. For
    // "path" and "ab" the body is 9: the first try of 10 has two digits, giving 11, which holds,
    // and the record is "11 path=ab\n".
    const size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
    size_t length = body + 1;
    while (std::to_string(length).size() + body != length)
        length = std::to_string(length).size() + body;
    return std::to_string(length) + ' ' + key + '=' + value + '\n';
}

std::string paxExtendedHeader(const std::string& headerName, const Records& records, char type)
{
    std::string payload;
    for (const auto& [key, value] : records)
        payload += paxRecord(key, value);
    // The header states the unpadded payload size, which tells the reader where the records end
    // and the zero padding begins.
    std::string bytes = paxUstarHeader(headerName, payload.size(), 0644, 0, type);
    bytes += payload;
    bytes.resize(kRecordSize + paddedSize(payload.size()), '\0');
    return bytes;
}

// Spaces are skipped, and a zero byte or any other non-octal character ends the number; a field
// without digits yields 0.
uint64_t paxReadOctal(const char* field, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width && field[i]; ++i) {
        if (field[i] == ' ')
            continue;
        if (field[i] < '0' || field[i] > '7')
            break;
        value = value * 8 + uint64_t(field[i] - '0');
    }
    return value;
}

} // namespace

std::string memberHeader(const std::string& name, uint64_t size, uint32_t mode, int64_t modificationTime,
                         const Records& records)
{
    Records all = records;
    // The name and size given as arguments replace any "path" or "size" the caller put in its
    // records.
    all["path"] = name;
    // A name that is not UTF-8 is declared as raw bytes, which tar programs then take as they are
    // instead of refusing to convert it.
    if (!KVNOutput::isValidUtf8(name))
        all["hdrcharset"] = "BINARY";
    all["size"] = std::to_string(size);
    if (modificationTime > 0)
        all["mtime"] = std::to_string(modificationTime);
    return paxExtendedHeader("PaxHeaders/" + name, all, 'x') + paxUstarHeader(name, size, mode, modificationTime, '0');
}

std::string globalHeader(const std::string& name, const Records& records)
{
    return paxExtendedHeader("GlobalHead/" + name, records, 'g');
}

std::string endOfArchive()
{
    return std::string(2 * kRecordSize, '\0');
}

// Adds to the given map, a later record replacing an earlier one with the same key. On false the
// map may already hold the records before the damaged one.
bool parseRecords(const std::string& payload, Records& records)
{
    size_t position = 0;
    while (position < payload.size()) {
        if (payload[position] == '\0')
            break;  // padding
        const size_t space = payload.find(' ', position);
        if (space == std::string::npos)
            return false;
        char* end = nullptr;
        const unsigned long long length = strtoull(payload.c_str() + position, &end, 10);
        // The digits must run right up to the space, and the stated length must end on a newline
        // inside the payload.
        if (end != payload.c_str() + space || length == 0 || position + length > payload.size() ||
            payload[position + length - 1] != '\n')
            return false;
        const std::string record = payload.substr(space + 1, position + length - 1 - (space + 1));
        const size_t equals = record.find('=');
        if (equals == std::string::npos)
            return false;
        records[record.substr(0, equals)] = record.substr(equals + 1);
        position += length;
    }
    return true;
}

bool Reader::feed(const char* record)
{
    // Payload is handled before any other test, since its bytes could otherwise be taken for a
    // header or an end record. With 600 bytes pending, the first call takes 512 and returns false;
    // the second takes 88, drops the padding and parses.
    if (mPendingPayload > 0) {
        const uint64_t take = mPendingPayload < kRecordSize ? mPendingPayload : kRecordSize;
        mPayload.append(record, take);
        mPendingPayload -= take;
        if (mPendingPayload > 0)
            return false;
        Records records;
        if (!parseRecords(mPayload, records)) {
            mHeader = Header{Kind::Invalid, {}, 0, {}, "damaged extended header"};
            return true;
        }
        if (mPendingType == 'g') {
            mHeader = Header{Kind::Global, {}, 0, std::move(records), {}};
            return true;
        }
        // These records describe the next member, so nothing is reported until its ustar header
        // has been read.
        mPendingRecords = std::move(records);
        mHavePendingExtended = true;
        return false;
    }
    bool allZero = true;
    for (size_t i = 0; i < kRecordSize && allZero; ++i)
        allZero = record[i] == '\0';
    // The first zero record already reports the end, without waiting for the second.
    if (allZero) {
        mHeader = Header{Kind::End, {}, 0, {}, {}};
        return true;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < kRecordSize; ++i)
        sum += (i >= 148 && i < 156) ? unsigned(' ') : static_cast<unsigned char>(record[i]);
    if (memcmp(record + 257, "ustar", 5) != 0 || paxReadOctal(record + 148, 8) != sum) {
        mHeader = Header{Kind::Invalid, {}, 0, {}, "no archive header"};
        return true;
    }
    const char type = record[156];
    const uint64_t size = paxReadOctal(record + 124, 12);
    if (type == 'x' || type == 'g') {
        mPendingType = type;
        mPayload.clear();
        mPendingPayload = size;
        if (size == 0 && type == 'g') {
            mHeader = Header{Kind::Global, {}, 0, {}, {}};
            return true;
        }
        // An empty 'x' header has no payload to wait for, but a member must still follow, so
        // isInsideHeader() has to stay true.
        if (size == 0)
            mHavePendingExtended = true;
        return false;
    }
    if (type != '0' && type != '\0') {
        mHeader = Header{Kind::Invalid, {}, 0, {}, "unsupported member type"};
        return true;
    }
    Header header;
    header.kind = Kind::Member;
    header.records = std::move(mPendingRecords);
    // A moved-from map has no guaranteed content; clearing it keeps one member's records from
    // leaking into the next.
    mPendingRecords.clear();
    mHavePendingExtended = false;
    const auto path = header.records.find("path");
    if (path != header.records.end()) {
        header.name = path->second;
    } else {
        // Both fields may be filled to the last byte without a terminating zero, hence the bounded
        // lengths.
        const std::string prefix(record + 345, strnlen(record + 345, 155));
        const std::string name(record, strnlen(record, 100));
        header.name = prefix.empty() ? name : prefix + '/' + name;
    }
    const auto paxSize = header.records.find("size");
    header.size = paxSize != header.records.end() ? strtoull(paxSize->second.c_str(), nullptr, 10) : size;
    mHeader = std::move(header);
    return true;
}

} // namespace KVNPax
