/*
 * Finds the partitions of a file and decodes their packs, the random index pack and the primer
 * pack. kvnReadPartitions first locates the header partition, then tries the random index pack,
 * and falls back to walking triplets and following links between packs. Either way kvnFinish
 * completes the list, since a pack read on its own does not know where its content starts or its
 * partition ends. headerEnd and indexEnd depend on those two fields and are meaningful only after
 * that step.
 */
#include "decoders/mxf/klv/KvnMXFPartition.h"

#include <QMap>
#include <QSet>
#include <algorithm>

using KvnBytes::be;

// Compares byte counts with the room left instead of adding first, so a huge stored count cannot
// overflow. With contentStart 1000, end 5000 and a count of 9000 the result is 5000.
std::uint64_t KvnMXFPartition::headerEnd() const
{
    const std::uint64_t room = end > contentStart ? end - contentStart : 0;
    return contentStart + std::min(headerByteCount, room);
}

// Index bytes follow directly on the header metadata, so a header count that fills the partition
// leaves an empty index region.
std::uint64_t KvnMXFPartition::indexEnd() const
{
    const std::uint64_t start = headerEnd();
    const std::uint64_t room = end > start ? end - start : 0;
    return start + std::min(indexByteCount, room);
}

// Leaves contentStart and end at 0; kvnFinish sets them once the neighbouring partitions are
// known.
std::optional<KvnMXFPartition> kvnReadPartitionPack(KvnKLVReader& reader, std::uint64_t offset)
{
    const auto klv = reader.readKLV(offset);
    // The fixed fields take 88 bytes: 80 up to the end of the operational pattern, then the 8-byte
    // head of the container batch. Every fixed read below relies on this minimum.
    if (!klv || !KvnKeys::isPartitionPack(klv->key) || klv->length < 88 || klv->length > 65536)
        return std::nullopt;
    const auto value = reader.readValue(*klv);
    if (!value)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(value->constData());
    KvnMXFPartition pack;
    pack.key = klv->key;
    pack.position = offset;
    pack.packEnd = klv->end();
    // Any partition pack key that is neither header nor body here counts as a footer.
    pack.kind = klv->key.bytes[13] == 0x02   ? KvnMXFPartition::Header
                : klv->key.bytes[13] == 0x03 ? KvnMXFPartition::Body
                                             : KvnMXFPartition::Footer;
    // Two independent facts share one byte: 0x02 is closed but incomplete, 0x03 open but complete,
    // 0x04 both. Other values leave both false.
    const std::uint8_t status = klv->key.bytes[14];
    pack.closed = status == 0x02 || status == 0x04;
    pack.complete = status == 0x03 || status == 0x04;
    pack.majorVersion = std::uint16_t(be(p, 2));
    pack.minorVersion = std::uint16_t(be(p + 2, 2));
    pack.kagSize = std::uint32_t(be(p + 4, 4));
    pack.thisPartition = be(p + 8, 8);
    pack.previousPartition = be(p + 16, 8);
    pack.footerPartition = be(p + 24, 8);
    pack.headerByteCount = be(p + 32, 8);
    pack.indexByteCount = be(p + 40, 8);
    pack.indexSID = std::uint32_t(be(p + 48, 4));
    pack.bodyOffset = be(p + 52, 8);
    pack.bodySID = std::uint32_t(be(p + 60, 4));
    pack.operationalPattern = KvnUL::fromBytes(p + 64);
    const std::uint64_t count = be(p + 80, 4);
    const std::uint64_t size = be(p + 84, 4);
    // A batch with another item size or too large a count leaves the container list empty, but the
    // pack is still returned.
    if (size == 16 && count <= (klv->length - 88) / 16)
        for (std::uint64_t i = 0; i < count; ++i)
            pack.essenceContainers.append(KvnUL::fromBytes(p + 88 + 16 * i));
    return pack;
}

// Works backwards from the last 4 bytes, which give the length of the whole pack including its key
// and themselves. The smallest possible pack is 21 bytes: a 16-byte key, a 1-byte length and those
// 4.
std::optional<KvnMXFRandomIndexPack> kvnReadRandomIndexPack(KvnKLVReader& reader)
{
    const std::uint64_t size = reader.file().size();
    std::uint8_t tail[4];
    if (size < 21 || !reader.file().read(size - 4, 4, tail))
        return std::nullopt;
    const std::uint64_t length = be(tail, 4);
    if (length < 21 || length > size)
        return std::nullopt;
    const auto klv = reader.readKLV(size - length);
    // The triplet must end exactly at the end of the file and hold whole 12-byte entries before
    // the final 4 bytes. A value of 40 bytes gives 3 entries.
    if (!klv || !KvnKeys::isRandomIndexPack(klv->key) || klv->end() != size || klv->length < 4 || (klv->length - 4) % 12 != 0)
        return std::nullopt;
    const auto value = reader.readValue(*klv);
    if (!value)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(value->constData());
    KvnMXFRandomIndexPack pack;
    pack.position = klv->offset;
    for (std::uint64_t at = 0; at + 12 <= klv->length - 4; at += 12)
        pack.entries.append({std::uint32_t(be(p + at, 4)), be(p + at + 4, 8)});
    return pack;
}

namespace {

// The header partition within the first bytes of the file (after a run-in, if any).
std::optional<std::uint64_t> kvnFindHeaderPartition(KvnKLVReader& reader)
{
    // Without a run-in the pack is at offset 0, which saves reading and searching the larger
    // block.
    if (auto pack = kvnReadPartitionPack(reader, 0); pack && pack->kind == KvnMXFPartition::Header)
        return 0;
    const std::uint64_t length = std::min<std::uint64_t>(reader.file().size(), kKvnMXFScanLimit);
    const auto bytes = reader.file().readBytes(0, length);
    if (!bytes)
        return std::nullopt;
    // Only the start of the key is searched for. The bytes may occur by chance in a run-in, so
    // each hit must also read as a header partition pack.
    static const char prefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01};
    qsizetype at = 0;
    while ((at = bytes->indexOf(QByteArrayView(prefix, sizeof prefix), at)) >= 0) {
        if (auto pack = kvnReadPartitionPack(reader, std::uint64_t(at)); pack && pack->kind == KvnMXFPartition::Header)
            return std::uint64_t(at);
        // Steps one byte past a failed hit; without it the same hit would be found forever.
        ++at;
    }
    return std::nullopt;
}

// Needs position and packEnd of each pack. fileEnd closes the last partition, so passing the
// position of the random index pack keeps that pack out of it.
void kvnFinish(KvnKLVReader& reader, QList<KvnMXFPartition>& partitions, std::uint64_t fileEnd)
{
    std::sort(partitions.begin(), partitions.end(),
              [](const KvnMXFPartition& a, const KvnMXFPartition& b) { return a.position < b.position; });
    for (qsizetype i = 0; i < partitions.size(); ++i) {
        KvnMXFPartition& partition = partitions[i];
        // Takes the next pack's position, which is why the list must be sorted first.
        partition.end = i + 1 < partitions.size() ? partitions[i + 1].position : fileEnd;
        std::uint64_t at = partition.packEnd;
        while (at < partition.end) {
            // Skips consecutive fill items and stops at the first other or unreadable triplet,
            // where the content begins.
            const auto klv = reader.readKLV(at, partition.end);
            if (!klv || !KvnKeys::isFill(klv->key))
                break;
            at = klv->end();
        }
        partition.contentStart = std::min(at, partition.end);
    }
}

} // namespace

std::optional<KvnMXFPartitionList> kvnReadPartitions(KvnKLVReader& reader)
{
    const auto header = kvnFindHeaderPartition(reader);
    if (!header)
        return std::nullopt;
    KvnMXFPartitionList list;
    list.runIn = *header;
    const std::uint64_t size = reader.file().size();
    // A partition at a stored offset must say that it is there.
    auto packAt = [&](std::uint64_t relative) -> std::optional<KvnMXFPartition> {
        // Stored offsets are relative to the header partition. Checking against the bytes after
        // the run-in also keeps the sum below from wrapping. With a run-in of 100, offset 5000 is
        // read at 5100, and the pack there must state 5000.
        if (relative > size - list.runIn)
            return std::nullopt;
        auto pack = kvnReadPartitionPack(reader, list.runIn + relative);
        if (!pack || pack->thisPartition != relative)
            return std::nullopt;
        return pack;
    };

    const auto rip = kvnReadRandomIndexPack(reader);
    if (rip && !rip->entries.isEmpty()) {
        QList<KvnMXFPartition> partitions;
        QSet<std::uint64_t> seen;
        bool consistent = true;
        for (const KvnMXFRIPEntry& entry : rip->entries) {
            auto pack = packAt(entry.byteOffset);
            // One bad entry discards the whole random index pack, since a partly wrong list could
            // hide partitions. A repeated position counts as bad too, as it would yield an empty
            // partition.
            if (!pack || pack->bodySID != entry.bodySID || seen.contains(pack->position)) {
                consistent = false;
                break;
            }
            seen.insert(pack->position);
            partitions.append(*pack);
        }
        // The first entry must be the header partition already located; otherwise the slower
        // search below decides.
        if (consistent && partitions.first().kind == KvnMXFPartition::Header && partitions.first().position == *header) {
            kvnFinish(reader, partitions, rip->position);
            list.partitions = partitions;
            list.fromRandomIndexPack = true;
            return list;
        }
    }

    // Keyed by absolute position, so a pack reached both by the walk and through a link is kept
    // once, and values() comes out in file order.
    QMap<std::uint64_t, KvnMXFPartition> found;
    std::uint64_t walkEnd = *header;
    std::uint64_t fileEnd = size;
    // Walks the triplets from walkEnd up to limit, keeping every partition pack met.
    auto walk = [&](std::uint64_t limit) {
        std::uint64_t at = walkEnd;
        while (at < limit) {
            const auto klv = reader.readKLV(at);
            if (!klv)
                break;
            if (KvnKeys::isPartitionPack(klv->key)) {
                if (auto pack = kvnReadPartitionPack(reader, at))
                    found.insert(at, *pack);
            } else if (KvnKeys::isRandomIndexPack(klv->key)) {
                fileEnd = std::min(fileEnd, at);
            }
            // The last triplet may reach beyond limit. walkEnd records where it ended, so a second
            // walk resumes on a triplet boundary.
            at = klv->end();
        }
        walkEnd = std::max(walkEnd, at);
    };
    // The limit counts from the header partition, not from the start of the file.
    walk(std::min(size, *header + kKvnMXFScanLimit));
    // Follow the links of every pack found until no new pack turns up.
    QList<std::uint64_t> pending = found.keys();
    while (!pending.isEmpty()) {
        const KvnMXFPartition pack = found.value(pending.takeFirst());
        for (std::uint64_t link : {pack.footerPartition, pack.previousPartition}) {
            // Offset 0 is the header partition, which the walk has already found, so following it
            // would add nothing.
            if (link == 0 && pack.kind != KvnMXFPartition::Header)
                continue;
            const auto linked = packAt(link);
            // Only new packs are queued, so links that form a circle still come to an end.
            if (linked && !found.contains(linked->position)) {
                found.insert(linked->position, *linked);
                pending.append(linked->position);
            }
        }
    }
    const bool hasFooter = std::any_of(found.cbegin(), found.cend(), [](const KvnMXFPartition& p) { return p.isFooter(); });
    // Reading every triplet to the end of the file is the costly last resort. It continues where
    // the first walk stopped.
    if (!hasFooter)
        walk(size);
    list.partitions = found.values();
    kvnFinish(reader, list.partitions, fileEnd);
    return list;
}

std::optional<QHash<std::uint16_t, KvnUL>> kvnReadPrimerPack(KvnKLVReader& reader, const KvnKLV& klv)
{
    if (!KvnKeys::isPrimerPack(klv.key) || klv.length < 8)
        return std::nullopt;
    const auto value = reader.readValue(klv);
    if (!value)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(value->constData());
    const std::uint64_t count = be(p, 4);
    const std::uint64_t size = be(p + 4, 4);
    // Each item is a 2-byte local tag and a 16-byte UL. A value of 44 bytes has room for (44 - 8)
    // / 18 = 2 items; a larger count rejects the primer.
    if (size != 18 || count > (klv.length - 8) / 18)
        return std::nullopt;
    QHash<std::uint16_t, KvnUL> primer;
    // When a tag occurs twice, the later item replaces the earlier one.
    for (std::uint64_t i = 0; i < count; ++i)
        primer.insert(std::uint16_t(be(p + 8 + 18 * i, 2)), KvnUL::fromBytes(p + 10 + 18 * i));
    return primer;
}
