/*
 * Reads an MXF file in two independent ways: as a nested dictionary of its partition packs and
 * header metadata, and as a table of where each picture lies in the file. Both start from the
 * partition list and open their own reader on the path, while frame data is read through the
 * handle opened in the constructor. The metadata is extracted on first request and kept. The frame
 * table is built by prepareFrameOffsets, which combines index segments with the body partitions of
 * one essence stream; the duration, offsets and frame reads then work from that table.
 */
#include "decoders/mxf/KvnMXFFile.h"

#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/klv/KvnMXFHeaderMetadata.h"
#include "decoders/mxf/klv/KvnMXFIndexTable.h"
#include "decoders/mxf/klv/KvnMXFPartition.h"
#include "extensions/strings/KUStringUnique.h"
#include "logging/KULogger.h"
#include "utilities/reporting/KVTiming.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The platform's perror form: the path and the system's error text on standard error.
void kvnPrintOpenError(const QString& path)
{
    // errno can be 0 when the open failed without a system error, and strerror(0) would then
    // report success.
    const int code = errno ? errno : ENOENT;
    std::fprintf(stderr, "%s: %s\n", path.toUtf8().constData(), std::strerror(code));
}

// Times a scope: the destructor stops the timer on every return path, including the early ones.
// Without a shared timer it does nothing.
struct KvnTimingMark
{
    explicit KvnTimingMark(const QString& name) : name(name)
    {
        if (KVTiming* timer = KVTiming::sharedTimer())
            timer->startTiming(name);
    }
    ~KvnTimingMark()
    {
        if (KVTiming* timer = KVTiming::sharedTimer())
            timer->stopTiming(name);
    }
    QString name;
};

// Deep links (or a file whose strong references form a loop) end the dump's descent here, and
// a file whose sets hold each other many times over (each reference dumps its set again) ends
// it after so many objects.
constexpr int kKvnMaxDumpDepth = 64;
constexpr int kKvnMaxDumpObjects = 500000;

// State shared by one whole descent. The path holds the objects being dumped above the current
// one, so that a link back to one of them is not followed; the budget falls by one for each object
// visited.
struct KvnDumpState
{
    QSet<const KvnMXFObject*> path;
    int budget = kKvnMaxDumpObjects;
};

// Turns an object and what hangs below it into entries of parent. Each link or child is dumped
// into a map of its own, which addDictionary then folds in; a child with just a value thus ends up
// directly under its own name. Debug lines are written on the way when enabled.
void kvnDump(const KvnMXFObject& object, const QString& prefix, QVariantMap& parent, KvnDumpState& state, int depth)
{
    if (depth > kKvnMaxDumpDepth || --state.budget < 0)
        return;
    QSet<const KvnMXFObject*>& path = state.path;
    const QString name = object.name;
    // A resolved reference is replaced by the contents of its target, and its own value is not
    // dumped. Type 1 is followed, type 4 only with FollowGlobals, and other types add nothing. A
    // reference without a link goes on below as an ordinary object.
    if (object.referenceType && object.link) {
        const bool follow = object.referenceType == 1 || (object.referenceType == 4 && KvnMXF::FollowGlobals());
        if (follow && !path.contains(object.link)) {
            path.insert(object.link);
            QVariantMap linked;
            kvnDump(*object.link, prefix + QStringLiteral("  "), linked, state, depth + 1);
            // Removed again after the descent, so the same target can still be dumped through
            // another reference that is not below it.
            path.remove(object.link);
            KvnMXFFile::addDictionary(linked, parent, name);
        }
        return;
    }
    if (KvnMXF::DebugOutput()) {
        QString line;
        if (KvnMXF::DumpLocation())
            line += QString::asprintf("0x%08llx : ", static_cast<unsigned long long>(object.position));
        if (object.modified)
            KvnMXF::debug(line + QStringLiteral("%1%2 is *MODIFIED*").arg(name, prefix));
        else if (object.value)
            KvnMXF::debug(line + QStringLiteral("%1%2 = %3").arg(prefix, name, *object.value));
        else
            KvnMXF::debug(line + prefix + name);
    }
    if (object.value)
        parent.insert(name, *object.value);
    // Children share the budget and the path but get an indented prefix for the debug text.
    for (const auto& child : object.children) {
        QVariantMap entries;
        kvnDump(*child, prefix + QStringLiteral("  "), entries, state, depth + 1);
        KvnMXFFile::addDictionary(entries, parent, name);
    }
}

// The position of each stream offset of one essence stream in the file: the body partitions of
// the stream by their BodyOffset.
struct KvnEssenceMap
{
    struct Range
    {
        std::uint64_t bodyOffset;
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Range> ranges;
    std::uint64_t length = 0;

    // The file position and the end of its partition's essence, or nothing.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> position(std::uint64_t streamOffset) const
    {
        // The range wanted is the last one that starts at or before the offset, one before what
        // upper_bound finds; this needs the ranges sorted by bodyOffset. With ranges at stream
        // offsets 0 and 1000, the second starting at file position 9000, stream offset 1200 gives
        // 200 into it, so 9200.
        auto it = std::upper_bound(ranges.begin(), ranges.end(), streamOffset,
                                   [](std::uint64_t offset, const Range& r) { return offset < r.bodyOffset; });
        if (it == ranges.begin())
            return std::nullopt;
        --it;
        const std::uint64_t into = streamOffset - it->bodyOffset;
        // An offset past the end of its range falls in a gap or after the last partition.
        if (into >= it->end - it->start)
            return std::nullopt;
        return std::make_pair(it->start + into, it->end);
    }
};

} // namespace

KvnMXFFile::KvnMXFFile(const QString& filename) : mFilename(filename)
{
    mFrames->reserve(1000);
    auto handle = std::make_unique<KvnFileReader>();
    // The handle is kept only if the file opened; otherwise it stays null and a frame read reports
    // that there is no handle.
    if (handle->open(filename))
        mFileHandle = std::move(handle);
}

KvnMXFFile::~KvnMXFFile() = default;

void KvnMXFFile::logError(const char* prettyFunction, const QString& message) const
{
    QVariantMap meta;
    meta.insert(QStringLiteral("class"), className());
    meta.insert(QStringLiteral("prettyFunctionOutput"), QString::fromLatin1(prettyFunction));
    meta.insert(QStringLiteral("pointer"), QString::asprintf("%p", static_cast<const void*>(this)));
    KULogger::logMessage(message, 0, QStringLiteral("error"), KvnMXF::logModule(), meta, false);
}

// The result is cached even when it is empty, so a failed extraction is not repeated by the next
// call.
QVariantMap KvnMXFFile::metadataDictionary()
{
    if (!mMetadataDictionary)
        mMetadataDictionary = extractMetadata();
    return *mMetadataDictionary;
}

// Replaces the whole table. On failure mFrames becomes empty, which gives a duration of 0, and the
// last frame size is 0.
void KvnMXFFile::prepareFrameOffsets()
{
    std::uint32_t size = 0;
    mFrames = prepareFrameOffsetsForMXFileAtPath(mFilename, &size);
    mLastFrameSize = std::int32_t(size);
}

std::int32_t KvnMXFFile::duration() const
{
    return mFrames ? std::int32_t(std::min<size_t>(mFrames->size(), INT32_MAX)) : 0;
}

std::optional<QByteArray> KvnMXFFile::videoDataForIndex(std::uint32_t index)
{
    return videoDataForIndex(index, mFileHandle.get(), mFrames);
}

// Returns nothing for a missing table or an index past its end, without logging an error as
// videoDataForIndex does.
std::optional<KvnMXFFrameEntry> KvnMXFFile::frameEntryForIndex(std::uint32_t index) const
{
    if (!mFrames || index >= mFrames->size())
        return std::nullopt;
    return (*mFrames)[index];
}

QStringList KvnMXFFile::streamFilePaths() const
{
    return {mFilename};
}

// Nothing means there is no table; an empty list means a table without frames.
std::optional<std::vector<std::int64_t>> KvnMXFFile::frameOffsets() const
{
    if (!mFrames)
        return std::nullopt;
    std::vector<std::int64_t> offsets;
    offsets.reserve(mFrames->size());
    for (const KvnMXFFrameEntry& frame : *mFrames)
        offsets.push_back(frame.offset);
    return offsets;
}

std::optional<QByteArray> KvnMXFFile::videoDataForIndex(std::uint32_t index, KvnFileReader* handle,
                                                        const std::optional<KvnMXFFrameEntries>& frames) const
{
    const std::uint64_t count = frames ? frames->size() : 0;
    // Widened to 64 bits so that the largest 32-bit index does not wrap to 0 and pass the test.
    // With 5 frames, index 5 is refused as "index 5 out of bounds (4)".
    if (std::uint64_t(index) + 1 > count) {
        KvnMXF::error(QString::asprintf("index %i out of bounds (%i)", int(index), int(count) - 1));
        return std::nullopt;
    }
    if (!handle) {
        KvnMXF::error(QStringLiteral("no file handle provided"));
        return std::nullopt;
    }
    const KvnMXFFrameEntry& frame = (*frames)[index];
    auto bytes = handle->readBytes(std::uint64_t(frame.offset), frame.length);
    if (!bytes) {
        KvnMXF::error(QString::asprintf("couldn't read from file at position %llu", (unsigned long long)frame.offset));
        return std::nullopt;
    }
    return bytes;
}

QVariantMap KvnMXFFile::extractMetadata()
{
    QVariantMap result;
    int counter = 1;
    for (const QString& path : streamFilePaths()) {
        if (auto file = extractMetadataFromMXFFileAtPath(path))
            result.insert(QString::asprintf("stream%02d", counter), *file);
        else
            logError("-[KvnMXFFile extractMetadata]",
                     QStringLiteral("Couldn't retrieve mxf metadata for file: %1 stream index: %2").arg(path).arg(counter));
        // Counts failed paths too, so "stream02" is the second path even if the first could not be
        // read.
        ++counter;
    }
    return result;
}

// Collects one entry for each partition pack and one for each header metadata found. A partition
// without header metadata still contributes its pack; nothing is returned only when the file can't
// be opened or its partitions can't be listed.
std::optional<QVariantMap> KvnMXFFile::extractMetadataFromMXFFileAtPath(const QString& path) const
{
    KvnTimingMark mark(QStringLiteral("MXFMetadataExtract"));
    KvnFileReader file;
    if (!file.open(path)) {
        kvnPrintOpenError(path);
        return std::nullopt;
    }
    KvnKLVReader reader(file);
    const auto list = kvnReadPartitions(reader);
    if (!list)
        return std::nullopt;
    QVariantMap result;
    const qsizetype count = list->partitions.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = i + 1;
        const KvnMXFPartition& partition = list->partitions[i];
        // Unless FullBody is set, only the first partition and a closing footer are read: of 5
        // partitions, the first and, if it is a footer, the fifth. A sole partition is read
        // whatever its kind.
        if (!KvnMXF::FullBody()) {
            if (n != 1 && n != count)
                continue;
            if (n == count && n != 1 && !partition.isFooter())
                continue;
        }
        QVariantMap pack;
        KvnDumpState packState;
        kvnDump(*kvnPartitionPackObject(partition), QString(), pack, packState, 0);
        addDictionary(pack, result, QStringLiteral("Partition"));
        const auto metadata = KvnMXFHeaderMetadata::read(reader, partition);
        if (!metadata) {
            if (KvnMXF::DebugOutput())
                KvnMXF::debug(QStringLiteral("No header metadata in this partition"));
            continue;
        }
        if (KvnMXF::DebugOutput())
            KvnMXF::debug(QStringLiteral("\nHeader Metadata:"));
        QVariantMap header;
        // One budget serves all sets of this partition, so a large set leaves less for those after
        // it.
        KvnDumpState state;
        for (const KvnMXFObject* set : metadata->topLevelSets()) {
            QVariantMap item;
            // The path restarts with the set itself, so a link back to it from below is not
            // followed.
            state.path = {set};
            kvnDump(*set, QStringLiteral("  "), item, state, 0);
            addDictionary(item, header, QStringLiteral("Header Metadata Item"));
        }
        addDictionary(header, result, QStringLiteral("Header Metadata"));
        if (KvnMXF::DebugOutput())
            KvnMXF::debug(QString());
    }
    return result;
}

// Adds child to parent without losing an entry of the same name. An empty child is dropped, and a
// child with one entry is unwrapped: that entry goes in under its own key and name is not used.
void KvnMXFFile::addDictionary(const QVariantMap& child, QVariantMap& parent, const QString& name)
{
    if (child.isEmpty())
        return;
    QString key = name;
    QVariant value = child;
    if (child.size() == 1) {
        key = child.firstKey();
        value = child.first();
    }
    // The second "Track" renames the first to "Track 0" and becomes "Track 1". A third finds no
    // plain "Track" and gets its key from uniqueStringWithRivals.
    if (parent.contains(key)) {
        parent.insert(key + QStringLiteral(" 0"), parent.take(key));
        parent.insert(key + QStringLiteral(" 1"), value);
        return;
    }
    parent.insert(KUStringUnique::uniqueStringWithRivals(key, parent.keys()), value);
}

// Each call has a fresh budget and an empty path.
void KvnMXFFile::dumpObject(const KvnMXFObject& object, const QString& prefix, QVariantMap& parent)
{
    KvnDumpState state;
    kvnDump(object, prefix, parent, state, 0);
}

// Builds the frame table in stages: choose a stream and gather its index segments, map its body
// partitions, find the picture element of each edit unit, then work out display positions.
// lastFrameSize may be null and is left untouched when no frame is found.
std::optional<KvnMXFFrameEntries> KvnMXFFile::prepareFrameOffsetsForMXFileAtPath(const QString& path,
                                                                                 std::uint32_t* lastFrameSize) const
{
    KvnTimingMark mark(QStringLiteral("C300FrameOffsetExtract"));
    KvnFileReader file;
    if (!file.open(path)) {
        kvnPrintOpenError(path);
        return std::nullopt;
    }
    KvnKLVReader reader(file);
    const auto list = kvnReadPartitions(reader);
    if (!list) {
        logError("-[KvnMXFFile prepareFrameOffsetsForMXFileAtPath:lastFrameSize:]",
                 QStringLiteral("Failed to scan MXF RIP"));
        return std::nullopt;
    }

    // The index of the first indexed essence stream.
    KvnMXFIndexTable table;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> stream; // IndexSID, BodySID
    QSet<std::int64_t> starts;
    for (const KvnMXFPartition& partition : list->partitions)
        for (const KvnMXFIndexSegment& segment : kvnReadIndexSegments(reader, partition)) {
            // The first segment with a nonzero bodySID fixes the stream; segments of other streams
            // are ignored from then on.
            if (!stream && segment.bodySID != 0)
                stream = std::make_pair(segment.indexSID, segment.bodySID);
            // A segment with a start position already seen counts as a repeat, so its edit units
            // are not added twice.
            if (!stream || segment.indexSID != stream->first || segment.bodySID != stream->second ||
                starts.contains(segment.indexStartPosition))
                continue;
            starts.insert(segment.indexStartPosition);
            table.addSegment(segment);
        }
    if (!stream) {
        KvnMXF::error(QStringLiteral("no index table in %1").arg(path));
        return std::nullopt;
    }

    KvnEssenceMap essence;
    for (const KvnMXFPartition& partition : list->partitions) {
        // Partitions without essence are left out, which also keeps end above start in each range,
        // as the unsigned subtraction in position() needs.
        if (partition.bodySID != stream->second || partition.essenceStart() >= partition.end)
            continue;
        essence.ranges.push_back({partition.bodyOffset, partition.essenceStart(), partition.end});
        // The stream ends where its furthest partition does: a body offset of 1000 with 500 bytes
        // gives 1500.
        essence.length = std::max(essence.length, partition.bodyOffset + (partition.end - partition.essenceStart()));
    }
    // position() searches by halves and needs this order, whatever the order of the partitions in
    // the file.
    std::sort(essence.ranges.begin(), essence.ranges.end(),
              [](const KvnEssenceMap::Range& a, const KvnEssenceMap::Range& b) { return a.bodyOffset < b.bodyOffset; });

    KvnMXFFrameEntries frames;
    std::vector<std::int8_t> temporalOffsets;
    // Each edit unit is placed once the next one is known: its content package is walked up to
    // the next package (or its partition's end) for its picture element.
    auto place = [&](const KvnMXFEditUnit& unit, const KvnMXFEditUnit* next) {
        const auto at = essence.position(unit.streamOffset);
        if (!at) {
            KvnMXF::error(QStringLiteral("edit unit %1 of %2 lies outside the essence").arg(unit.editUnit).arg(path));
            return false;
        }
        // The package ends where the next one starts, if that lies further on in the same
        // partition; equal range ends identify the partition. A package at 5000 followed by one at
        // 7000 stops at 7000, otherwise at the partition's end.
        std::uint64_t stop = at->second;
        if (next)
            if (const auto following = essence.position(next->streamOffset);
                following && following->second == at->second && following->first > at->first)
                stop = following->first;
        // The delta entries say where the package's elements start: a picture element there is
        // taken with one short read; otherwise the package is walked from its start.
        std::optional<KvnKLV> picture;
        if (unit.deltaEntries && unit.deltaEntries->size() > 1)
            for (const KvnMXFDeltaEntry& delta : *unit.deltaEntries) {
                // Delta 0 is the start of the package, which the walk below covers; a delta at or
                // past the stop would point outside this package.
                if (delta.elementDelta == 0 || delta.elementDelta >= stop - at->first)
                    continue;
                const auto klv = reader.readKLV(at->first + delta.elementDelta, at->second, false);
                if (klv && KvnKeys::isPictureElement(klv->key)) {
                    picture = klv;
                    break;
                }
            }
        // Runs only if the deltas gave no picture. It steps from element to element and gives up
        // at the first one that can't be read.
        for (std::uint64_t walk = at->first; !picture && walk < stop;) {
            const auto klv = reader.readKLV(walk, at->second);
            if (!klv)
                break;
            if (KvnKeys::isPictureElement(klv->key)) {
                picture = klv;
                break;
            }
            walk = klv->end();
        }
        // The length is stored in 32 bits, so a longer element is refused rather than cut short.
        if (!picture || picture->length > UINT32_MAX) {
            KvnMXF::error(QStringLiteral("no picture element for edit unit %1 of %2").arg(unit.editUnit).arg(path));
            return false;
        }
        // The offset is that of the element's value, past key and length, so videoDataForIndex
        // returns the picture data alone.
        frames.push_back({std::int64_t(picture->valueOffset), std::uint32_t(picture->length), std::int64_t(frames.size()),
                          unit.isKeyFrame()});
        // Pushed together with the frame, so both lists share the same index.
        temporalOffsets.push_back(unit.temporalOffset);
        return true;
    };
    // Holds each unit back until its successor is known. A unit that can't be placed makes the
    // callback return false; the frames found before it are kept and returned.
    std::optional<KvnMXFEditUnit> pending;
    const bool complete = table.forEachEditUnit(essence.length, [&](const KvnMXFEditUnit& unit) {
        if (pending && !place(*pending, &unit))
            return false;
        pending = unit;
        return true;
    });
    // The last unit has no successor and is bounded by its partition's end. It is left out after
    // an incomplete pass.
    if (complete && pending)
        place(*pending, nullptr);

    // Display order: the picture shown at position d is stored at d + its temporal offset.
    std::vector<std::int64_t> display(frames.size(), -1);
    // With temporal offsets 0, 2, -1, -1, positions 0 to 3 are stored at 0, 3, 1, 2, so the stored
    // frames are shown at 0, 2, 3, 1. Offsets that lead outside the table are ignored, and if two
    // positions name the same frame the first one wins.
    for (size_t d = 0; d < frames.size(); ++d) {
        const std::int64_t stored = std::int64_t(d) + temporalOffsets[d];
        if (stored >= 0 && size_t(stored) < frames.size() && display[size_t(stored)] < 0)
            display[size_t(stored)] = std::int64_t(d);
    }
    // A frame that no position points to keeps the displayPosition it already has.
    for (size_t j = 0; j < frames.size(); ++j)
        if (display[j] >= 0)
            frames[j].displayPosition = display[j];

    // The last frame in stored order, not in display order.
    if (lastFrameSize && !frames.empty())
        *lastFrameSize = frames.back().length;
    return frames;
}
