#pragma once

#include "decoders/mxf/klv/KvnKLVReader.h"

#include <QHash>
#include <QList>
#include <cstdint>
#include <optional>

// One partition pack with the fields of the file format, where it lies in the file and what
// follows it: its header metadata, then its index table segments, then its essence, up to the
// next partition.
struct KvnMXFPartition
{
    enum Kind { Header, Body, Footer };
    Kind kind = Header;
    bool closed = false;
    bool complete = false;
    KvnUL key;
    std::uint64_t position = 0;
    std::uint64_t packEnd = 0;

    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint32_t kagSize = 0;
    std::uint64_t thisPartition = 0;
    std::uint64_t previousPartition = 0;
    std::uint64_t footerPartition = 0;
    std::uint64_t headerByteCount = 0;
    std::uint64_t indexByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint64_t bodyOffset = 0;
    std::uint32_t bodySID = 0;
    KvnUL operationalPattern;
    QList<KvnUL> essenceContainers;

    // The first byte after the pack and the fill items that follow it, and the end of the
    // partition (the next partition's pack or the end of the file), set by the partition list.
    std::uint64_t contentStart = 0;
    std::uint64_t end = 0;
    // Each region bounded by the partition's end.
    std::uint64_t headerEnd() const;
    std::uint64_t indexEnd() const;
    std::uint64_t essenceStart() const { return indexEnd(); }
    bool isFooter() const { return kind == Footer; }
};

// The pack whose key starts at offset, or nothing when there is none or its value is too short.
std::optional<KvnMXFPartition> kvnReadPartitionPack(KvnKLVReader& reader, std::uint64_t offset);

// One entry of the random index pack.
struct KvnMXFRIPEntry
{
    std::uint32_t bodySID = 0;
    std::uint64_t byteOffset = 0;
};
// The random index pack that ends the file (its length in the last 4 bytes), or nothing.
struct KvnMXFRandomIndexPack
{
    std::uint64_t position = 0;
    QList<KvnMXFRIPEntry> entries;
};
std::optional<KvnMXFRandomIndexPack> kvnReadRandomIndexPack(KvnKLVReader& reader);

// The partitions of the file in file order. Taken from the random index pack when every entry
// names a partition pack at that place; otherwise found by a forward walk of the KLV triplets
// in the first 1,048,576 bytes, then through each pack's FooterPartition and PreviousPartition
// links, and, when that leads to no footer, by walking on to the end of the file. Nothing when
// the file holds no header partition pack within its first 1,048,576 bytes.
struct KvnMXFPartitionList
{
    QList<KvnMXFPartition> partitions;
    bool fromRandomIndexPack = false;
    // Bytes before the header partition (a run-in); partition offsets count from there.
    std::uint64_t runIn = 0;
};
std::optional<KvnMXFPartitionList> kvnReadPartitions(KvnKLVReader& reader);
constexpr std::uint64_t kKvnMXFScanLimit = 1048576;

// The primer pack of a partition's header metadata: local tag → UL.
std::optional<QHash<std::uint16_t, KvnUL>> kvnReadPrimerPack(KvnKLVReader& reader, const KvnKLV& klv);

// Big-endian helpers over bounded byte ranges.
namespace KvnBytes {
inline std::uint64_t be(const std::uint8_t* p, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace KvnBytes
