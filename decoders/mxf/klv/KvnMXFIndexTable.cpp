/*
 * Decodes index table segments from the KLV triplets of a partition and turns them into one run of
 * edit units with stream offsets. Reading is a walk over tagged items in a triplet's value, and a
 * segment whose arrays do not fit is dropped whole. The table keeps segments as they were added;
 * ordering, overlap and gaps are settled anew on each walk in forEachEditUnit. Both editUnits and
 * lookup are visitors on that walk, so they agree on which units exist.
 */
#include "decoders/mxf/klv/KvnMXFIndexTable.h"

#include <algorithm>

using KvnBytes::be;

// Walks items of a 2-byte tag, a 2-byte length and a value. A scalar item with an unexpected
// length leaves its field at the default, while an item or array that overruns its bounds rejects
// the segment.
std::optional<KvnMXFIndexSegment> kvnReadIndexSegment(KvnKLVReader& reader, const KvnKLV& klv)
{
    if (!KvnKeys::isIndexTableSegment(klv.key) || klv.length > (256u << 20))
        return std::nullopt;
    const auto value = reader.readValue(klv);
    if (!value)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(value->constData());
    const std::uint64_t n = std::uint64_t(value->size());
    KvnMXFIndexSegment segment;
    segment.position = klv.offset;
    // The entry array is only remembered here, since its entry size depends on the slice and
    // position table counts, which may come later in the value. The pointer stays good because
    // value lives until the return.
    const std::uint8_t* entries = nullptr;
    std::uint64_t entriesLength = 0;
    std::uint64_t q = 0;
    while (q + 4 <= n) {
        const auto tag = std::uint16_t(be(p + q, 2));
        const std::uint64_t length = be(p + q + 2, 2);
        // The loop condition guarantees q + 4 <= n, so this subtraction cannot wrap.
        if (length > n - q - 4)
            return std::nullopt;
        const std::uint8_t* v = p + q + 4;
        switch (tag) {
        case 0x3F0B:
            if (length == 8) {
                segment.indexEditRateNumerator = std::int32_t(be(v, 4));
                segment.indexEditRateDenominator = std::int32_t(be(v + 4, 4));
            }
            break;
        case 0x3F0C:
            if (length == 8)
                segment.indexStartPosition = std::int64_t(be(v, 8));
            break;
        case 0x3F0D:
            if (length == 8) {
                segment.indexDuration = std::int64_t(be(v, 8));
                segment.hasIndexDuration = true;
            }
            break;
        case 0x3F05:
            if (length == 4)
                segment.editUnitByteCount = std::uint32_t(be(v, 4));
            break;
        case 0x3F06:
            if (length == 4)
                segment.indexSID = std::uint32_t(be(v, 4));
            break;
        case 0x3F07:
            if (length == 4)
                segment.bodySID = std::uint32_t(be(v, 4));
            break;
        case 0x3F08:
            if (length == 1)
                segment.sliceCount = v[0];
            break;
        case 0x3F0E:
            if (length == 1)
                segment.posTableCount = v[0];
            break;
        case 0x3F09:
            if (length >= 8) {
                const std::uint64_t count = be(v, 4);
                const std::uint64_t size = be(v + 4, 4);
                // Dividing instead of multiplying keeps a huge count from overflowing, and the
                // size test comes first so the divisor is never 0. Entries longer than 6 bytes are
                // accepted; i * size steps over the extra bytes.
                if (size < 6 || count > (length - 8) / size)
                    return std::nullopt;
                for (std::uint64_t i = 0; i < count; ++i) {
                    const std::uint8_t* e = v + 8 + i * size;
                    segment.deltaEntries.append({std::int8_t(e[0]), e[1], std::uint32_t(be(e + 2, 4))});
                }
            }
            break;
        case 0x3F0A:
            entries = v;
            entriesLength = length;
            break;
        default:
            break;
        }
        q += 4 + length;
    }
    if (entries) {
        if (entriesLength < 8)
            return std::nullopt;
        const std::uint64_t count = be(entries, 4);
        const std::uint64_t size = be(entries + 4, 4);
        // 11 fixed bytes, then 4 per slice and 8 per position table: one slice and no position
        // table need at least 15 bytes. Only the fixed 11 are kept.
        const std::uint64_t expected = 11 + 4ull * segment.sliceCount + 8ull * segment.posTableCount;
        if (size < expected || count > (entriesLength - 8) / size)
            return std::nullopt;
        segment.entries.reserve(size_t(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries + 8 + i * size;
            segment.entries.push_back({std::int8_t(e[0]), std::int8_t(e[1]), e[2], be(e + 3, 8)});
        }
    }
    // The edit unit arithmetic below counts up from the start position and relies on neither value
    // being negative.
    if (segment.indexDuration < 0 || segment.indexStartPosition < 0)
        return std::nullopt;
    return segment;
}

QList<KvnMXFIndexSegment> kvnReadIndexSegments(KvnKLVReader& reader, const KvnMXFPartition& partition)
{
    QList<KvnMXFIndexSegment> segments;
    const std::uint64_t end = partition.indexEnd();
    std::uint64_t at = partition.headerEnd();
    while (at < end) {
        const auto klv = reader.readKLV(at, end);
        if (!klv)
            break;
        // A triplet that gives no segment is stepped over; only an unreadable triplet ends the
        // walk.
        if (auto segment = kvnReadIndexSegment(reader, *klv))
            segments.append(*segment);
        at = klv->end();
    }
    return segments;
}

// Segments may come in any start order. Among equal starts the one added first takes precedence.
// Adding may move the stored segments, so deltaEntries pointers handed out earlier must not be
// used afterwards.
void KvnMXFIndexTable::addSegment(const KvnMXFIndexSegment& segment)
{
    mSegments.append(segment);
}

std::vector<KvnMXFEditUnit> KvnMXFIndexTable::editUnits(std::uint64_t essenceLength) const
{
    std::vector<KvnMXFEditUnit> units;
    forEachEditUnit(essenceLength, [&units](const KvnMXFEditUnit& unit) {
        units.push_back(unit);
        return true;
    });
    return units;
}

// An empty table counts as a completed walk, because the visitor never asked to stop.
bool KvnMXFIndexTable::forEachEditUnit(std::uint64_t essenceLength, const std::function<bool(const KvnMXFEditUnit&)>& visit) const
{
    if (mSegments.isEmpty())
        return true;
    // The table's own segments in start order (the units point at their delta entries, which
    // must outlive the walk).
    std::vector<const KvnMXFIndexSegment*> sorted;
    for (const KvnMXFIndexSegment& segment : mSegments)
        sorted.push_back(&segment);
    // A stable sort keeps insertion order for equal starts, so the earlier added segment supplies
    // the units both cover.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KvnMXFIndexSegment* a, const KvnMXFIndexSegment* b) {
        return a->indexStartPosition < b->indexStartPosition;
    });
    // The first edit unit not yet visited. Each segment starts its loop here, which skips units
    // that an earlier segment has covered.
    std::int64_t next = sorted.front()->indexStartPosition;
    std::uint64_t cbrBase = 0;
    for (const KvnMXFIndexSegment* each : sorted) {
        const KvnMXFIndexSegment& segment = *each;
        if (segment.indexStartPosition > next)
            break; // a gap: nothing after it can be placed
        std::int64_t count = 0;
        if (segment.isConstantByteCount()) {
            // The essence may be shorter than the bytes already placed, and the unsigned
            // subtraction must not wrap. With 1000 bytes left and 300 per unit, 3 units fit, so a
            // duration of 5 is cut to 3.
            const std::uint64_t room = essenceLength > cbrBase ? essenceLength - cbrBase : 0;
            const std::int64_t fits = std::int64_t(room / segment.editUnitByteCount);
            // A duration of 0 is treated like a missing one.
            count = segment.hasIndexDuration && segment.indexDuration > 0 ? std::min(segment.indexDuration, fits) : fits;
        } else {
            const auto entries = std::int64_t(segment.entries.size());
            count = segment.hasIndexDuration && segment.indexDuration > 0 ? std::min(segment.indexDuration, entries) : entries;
        }
        const std::int64_t end = segment.indexStartPosition + count;
        for (std::int64_t unit = next; unit < end; ++unit) {
            const std::int64_t local = unit - segment.indexStartPosition;
            KvnMXFEditUnit result;
            result.editUnit = unit;
            result.deltaEntries = &segment.deltaEntries;
            if (segment.isConstantByteCount()) {
                result.streamOffset = cbrBase + std::uint64_t(local) * segment.editUnitByteCount;
                // Bits 5 and 4 are clear in this default, so isKeyFrame() holds for units without
                // an entry of their own.
                result.flags = 0x80;
                // Entries are optional with a constant byte count and may be fewer than the units;
                // they refine the flags and offsets but not streamOffset.
                if (!segment.entries.empty() && size_t(local) < segment.entries.size()) {
                    result.temporalOffset = segment.entries[size_t(local)].temporalOffset;
                    result.keyFrameOffset = segment.entries[size_t(local)].keyFrameOffset;
                    result.flags = segment.entries[size_t(local)].flags;
                }
            } else {
                // In range, because count was limited to the number of entries.
                const KvnMXFIndexEntry& entry = segment.entries[size_t(local)];
                result.streamOffset = entry.streamOffset;
                result.temporalOffset = entry.temporalOffset;
                result.keyFrameOffset = entry.keyFrameOffset;
                result.flags = entry.flags;
            }
            if (!visit(result))
                return false;
        }
        // Moves the base past this segment for the next one: after 10 units of 100 bytes from base
        // 0, an adjoining segment begins at 1000. The test needs the old value of next, so it must
        // precede the update below.
        if (segment.isConstantByteCount() && end > next)
            cbrBase += std::uint64_t(end - segment.indexStartPosition) * segment.editUnitByteCount;
        next = std::max(next, end);
    }
    return true;
}

// A linear walk from the first unit, so the cost grows with the distance to editUnit. The result's
// deltaEntries points into this table.
std::optional<KvnMXFEditUnit> KvnMXFIndexTable::lookup(std::int64_t editUnit, std::uint64_t essenceLength) const
{
    std::optional<KvnMXFEditUnit> found;
    forEachEditUnit(essenceLength, [&](const KvnMXFEditUnit& unit) {
        if (unit.editUnit == editUnit)
            found = unit;
        // Units arrive in rising order, so the walk ends at the match, or at the first unit beyond
        // it when editUnit lies before the table's start.
        return unit.editUnit < editUnit;
    });
    return found;
}
