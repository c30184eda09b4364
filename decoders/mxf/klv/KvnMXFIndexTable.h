#pragma once

#include "decoders/mxf/klv/KvnMXFPartition.h"

#include <QList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct KvnMXFIndexEntry
{
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    std::uint8_t flags = 0;
    std::uint64_t streamOffset = 0;
};

struct KvnMXFDeltaEntry
{
    std::int8_t posTableIndex = 0;
    std::uint8_t slice = 0;
    std::uint32_t elementDelta = 0;
};

// One index table segment with the fields of the file format.
struct KvnMXFIndexSegment
{
    std::int32_t indexEditRateNumerator = 0;
    std::int32_t indexEditRateDenominator = 0;
    std::int64_t indexStartPosition = 0;
    std::int64_t indexDuration = 0;
    bool hasIndexDuration = false;
    std::uint32_t editUnitByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint32_t bodySID = 0;
    std::uint8_t sliceCount = 0;
    std::uint8_t posTableCount = 0;
    QList<KvnMXFDeltaEntry> deltaEntries;
    std::vector<KvnMXFIndexEntry> entries;
    std::uint64_t position = 0;

    bool isConstantByteCount() const { return editUnitByteCount > 0; }
};

// The segment whose key starts at the triplet, or nothing when it is no index table segment or
// its arrays do not fit the triplet.
std::optional<KvnMXFIndexSegment> kvnReadIndexSegment(KvnKLVReader& reader, const KvnKLV& klv);
// The segments in the partition's index region, in file order.
QList<KvnMXFIndexSegment> kvnReadIndexSegments(KvnKLVReader& reader, const KvnMXFPartition& partition);

// What the index says about one edit unit.
struct KvnMXFEditUnit
{
    std::int64_t editUnit = 0;
    std::uint64_t streamOffset = 0;
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    std::uint8_t flags = 0;
    // The segment's delta entries: where each element of the content package starts (valid while
    // the table lives and is not changed).
    const QList<KvnMXFDeltaEntry>* deltaEntries = nullptr;
    // An intra-coded picture: the picture-type bits (5 and 4) of the flags are 00. The random-access
    // bit alone would leave out the I-pictures of open GOPs, which decoders start from too.
    bool isKeyFrame() const { return (flags & 0x30) == 0; }
};

// The segments of one essence stream, looked up by edit unit across segments. A segment later
// in the file that covers edit units already covered is left out.
class KvnMXFIndexTable
{
public:
    void addSegment(const KvnMXFIndexSegment& segment);
    bool isEmpty() const { return mSegments.isEmpty(); }
    const QList<KvnMXFIndexSegment>& segments() const { return mSegments; }
    // Every edit unit from the first segment's start while the segments follow each other
    // without a gap. A segment counts its IndexDuration (at most its entries for an indexed
    // segment); without one, its entries, or for a constant-byte-count segment the edit units
    // that fit in the essence's remaining bytes.
    std::vector<KvnMXFEditUnit> editUnits(std::uint64_t essenceLength) const;
    // The same one by one, as long as the visitor answers true (nothing is gathered first, so a
    // segment that claims more edit units than the file holds costs nothing); false when the
    // visitor stopped.
    bool forEachEditUnit(std::uint64_t essenceLength, const std::function<bool(const KvnMXFEditUnit&)>& visit) const;
    std::optional<KvnMXFEditUnit> lookup(std::int64_t editUnit, std::uint64_t essenceLength) const;

private:
    QList<KvnMXFIndexSegment> mSegments;
};
