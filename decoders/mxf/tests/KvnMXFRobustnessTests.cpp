/*
 * Feeds the KLV reader, the partition reader and KvnMXFFile with hand-built and damaged files, and
 * checks what they accept, refuse or still recover. The tests go from the bottom up: keys and
 * lengths, then partition lists, then whole files whose frames are counted and read. Most inputs
 * are written to a temporary directory, but the damaged copies go to a lasting folder, since they
 * also serve as seeds for fuzzing. Expected offsets rest on the builders' 16-byte keys and 4-byte
 * length fields.
 */
#include "decoders/mxf/KvnMXFFile.h"
#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/fuzz/KvnMXFFuzzEntry.h"
#include "decoders/mxf/klv/KvnKLVReader.h"
#include "decoders/mxf/klv/KvnMXFPartition.h"
#include "decoders/mxf/tests/KvnMXFTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace KvnTest;

namespace {

TEST(KvnKLV, KeysMatchWithoutTheVersionByte)
{
    const KvnUL a = KvnUL::fromText("06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.02.02");
    KvnUL b = a;
    b.bytes[7] = 0x05;
    EXPECT_TRUE(a.matches(b));
    EXPECT_FALSE(a == b);
    // Byte 7 still differs from the original but is ignored, so the refusal below comes from byte
    // 6 alone.
    b.bytes[6] = 0x05;
    EXPECT_FALSE(a.matches(b));
    EXPECT_EQ(a.text(), QStringLiteral("06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.02.02"));
}

// Hand-built triplets: the lengths the reader takes and the ones it refuses.
TEST(KvnKLV, BERLengthsAndBounds)
{
    const QByteArray key = ul("06.0E.2B.34.01.01.01.02.03.01.02.10.01.00.00.00");
    // A first byte below 80 is the length itself; otherwise its low seven bits count the length
    // bytes that follow, so 83 00 00 03 means 3. A count of zero or above eight is refused, and so
    // is a value that would run past the end of the file: 83 00 00 10 claims 16 bytes where 3 are
    // left.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool accepted;
        std::uint64_t length;
    } cases[] = {
        {"short form", key + QByteArray::fromHex("03") + "abc", true, 3},
        {"long form", key + QByteArray::fromHex("83000003") + "abc", true, 3},
        {"eight length bytes", key + QByteArray::fromHex("880000000000000002") + "ab", true, 2},
        {"indefinite form", key + QByteArray::fromHex("80") + "abc", false, 0},
        {"nine length bytes", key + QByteArray::fromHex("89000000000000000001") + "a", false, 0},
        {"2^62", key + QByteArray::fromHex("884000000000000000") + "abc", false, 0},
        {"past the end", key + QByteArray::fromHex("83000010") + "abc", false, 0},
        {"length bytes cut", key + QByteArray::fromHex("8400"), false, 0},
        {"key cut", key.left(10), false, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        KvnFileReader file;
        ASSERT_TRUE(file.open(path));
        KvnKLVReader reader(file);
        const auto klv = reader.readKLV(0);
        EXPECT_EQ(bool(klv), c.accepted) << c.name;
        if (klv)
            EXPECT_EQ(klv->length, c.length) << c.name;
        // A limit inside the value refuses it too.
        if (klv)
            EXPECT_FALSE(reader.readKLV(0, klv->end() - 1)) << c.name;
    }
}

// Partition lists from hand-built files: with a good random index pack, without one, with
// one that names no partition, and with partitions whose links are wrong.
TEST(KvnKLV, PartitionsWithAndWithoutARandomIndexPack)
{
    // Builds header, body and footer partitions with correct positions and a footer that links
    // back to the body. A ripOffset of 0 stands for the body's true position; any other value goes
    // into the pack as it is.
    auto build = [](bool rip, std::uint64_t ripOffset, std::uint64_t headerFooterLink) {
        PartitionFields header;
        header.footerPartition = headerFooterLink;
        QByteArray out = partitionPack(header) + fill(200);
        PartitionFields body;
        body.kind = 3;
        body.thisPartition = std::uint64_t(out.size());
        body.bodySID = 1;
        const std::uint64_t bodyAt = body.thisPartition;
        out += partitionPack(body) + klv(ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00"), QByteArray(100, 'x'));
        PartitionFields footer;
        footer.kind = 4;
        footer.thisPartition = std::uint64_t(out.size());
        footer.previousPartition = bodyAt;
        const std::uint64_t footerAt = footer.thisPartition;
        out += partitionPack(footer);
        if (rip)
            out += randomIndexPack({{0, 0}, {1, ripOffset ? ripOffset : bodyAt}, {0, footerAt}});
        return std::make_tuple(out, bodyAt, footerAt);
    };
    // Every case must end with the same three partitions, and fromRIP tells whether the pack was
    // used to find them. Offset 77 falls inside the header's own pack, where no partition starts,
    // so that pack is given up as a whole.
    struct Case
    {
        const char* name;
        bool rip;
        std::uint64_t ripOffset;
        std::uint64_t headerFooterLink;
        bool fromRIP;
    } cases[] = {
        {"good pack", true, 0, 0, true},
        {"no pack", false, 0, 0, false},
        {"pack names no partition", true, 77, 0, false},
        {"header's footer link past the end", false, 0, 1ull << 40, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const auto [bytes, bodyAt, footerAt] = build(c.rip, c.ripOffset, c.headerFooterLink);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, bytes));
        KvnFileReader file;
        ASSERT_TRUE(file.open(path));
        KvnKLVReader reader(file);
        const auto list = kvnReadPartitions(reader);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->fromRandomIndexPack, c.fromRIP) << c.name;
        ASSERT_EQ(list->partitions.size(), 3) << c.name;
        EXPECT_EQ(list->partitions[1].position, bodyAt) << c.name;
        // The body pack takes 124 bytes and the essence follows it directly, with no metadata or
        // index between them.
        EXPECT_EQ(list->partitions[1].essenceStart(), bodyAt + 124) << c.name;
        EXPECT_EQ(list->partitions[1].end, footerAt) << c.name;
        EXPECT_TRUE(list->partitions[2].isFooter()) << c.name;
    }
    // Not an MXF file at all.
    const QString junk = dir.filePath(QStringLiteral("junk"));
    ASSERT_TRUE(writeFile(junk, QByteArray(5000, 'j')));
    KvnFileReader file;
    ASSERT_TRUE(file.open(junk));
    KvnKLVReader reader(file);
    EXPECT_FALSE(kvnReadPartitions(reader));
}

// Damaged copies of the fixtures: the frames that are still there, or none, and never a read
// outside the file. They are also the fuzz target's seed corpus, replayed here through the
// fuzz target's own entry point.
TEST(KvnMXFDamaged, DamagedFilesGiveWhatIsLeft)
{
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed for the fixtures";
    const QByteArray good = readFile(gopFixture());
    ASSERT_FALSE(good.isEmpty());
    C300Layout layout;
    layout.frames = mpeg2Frames(12, 3);
    const C300File c300 = buildC300File(layout);

    KvnFileReader probe;
    ASSERT_TRUE(probe.open(gopFixture()));
    KvnKLVReader reader(probe);
    const auto list = kvnReadPartitions(reader);
    ASSERT_TRUE(list && list->fromRandomIndexPack);
    // Positions are taken from the undamaged file, so that the cuts and patches below land on
    // known fields.
    const std::uint64_t footerAt = list->partitions.last().position;

    auto patched = [](QByteArray bytes, qsizetype at, const QByteArray& with) { return bytes.replace(at, with.size(), with); };
    // The footer's index entries: "3F 0A", length, count, size, then 11-byte entries.
    const qsizetype entries = good.indexOf(QByteArray::fromHex("0000001E0000000F"), qsizetype(footerAt)) + 8;
    // A failed search gives -1, which becomes 7 after adding 8 and is caught here. The bytes
    // searched for are the entry count, 30, and the entry size, 15.
    ASSERT_GT(entries, 8);
    // The header pack's FooterPartition, and the RIP gone so that the links are followed.
    const QByteArray noRIP = good.left(qsizetype(list->partitions.last().end));
    // The frame count follows from the damage. The header's footer link lies 24 bytes into the
    // pack's value, after 20 bytes of key and length. Patching the offset in index entry 20, which
    // starts 20 * 15 bytes into the table and has its offset at byte 3, leaves frames 0 to 19.
    // Cutting the footer costs the first fixture all its frames, while the C300 file keeps its 12.
    // A length of FFFFFF on picture 6 leaves the six before it.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::int32_t frames;
    } cases[] = {
        {"rip-removed", noRIP, 30},
        {"footer-cut", good.left(qsizetype(footerAt)), 0},
        {"truncated-in-frame", good.left(qsizetype(footerAt) / 2), 0},
        {"footer-link-past-end", patched(noRIP, 20 + 24, be(1ull << 50, 8)), 30},
        {"index-entry-past-end", patched(good, entries + 20 * 15 + 3, be(1ull << 40, 8)), 20},
        {"c300", c300.bytes, 12},
        {"c300-truncated-in-frame", c300.bytes.left(qsizetype(c300.pictureOffsets[10]) + 10), 10},
        {"c300-no-footer-no-rip", c300.bytes.left(qsizetype(c300.pictureOffsets[11] + c300.pictureLengths[11])), 12},
        {"c300-ber-2-62", patched(c300.bytes, qsizetype(c300.pictureOffsets[6]) - 4, QByteArray::fromHex("83FFFFFF")), 6},
        {"empty", QByteArray(), 0},
        {"header-only", good.left(0x200), 0},
    };
    const QString corpus = fixtureDir() + QStringLiteral("/../fuzz-corpus");
    QDir().mkpath(corpus);
    QStringList errors;
    KvnMXF::setErrorSink([&errors](const QString& m) { errors.append(m); });
    for (const Case& c : cases) {
        const QString path = corpus + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral("01.MXF");
        ASSERT_TRUE(writeFile(path, c.bytes));
        KvnMXFFile file(path);
        file.metadataDictionary();
        file.prepareFrameOffsets();
        EXPECT_EQ(file.duration(), c.frames) << c.name;
        for (std::int32_t i = 0; i < file.duration(); ++i) {
            const auto entry = file.frameEntryForIndex(std::uint32_t(i));
            ASSERT_TRUE(entry);
            // Added in 64 bits, so that a large offset cannot wrap round and pass.
            EXPECT_LE(std::uint64_t(entry->offset) + entry->length, std::uint64_t(c.bytes.size())) << c.name;
        }
        // The last frame still listed is the one nearest to the damage, so it is the one read.
        if (file.duration() > 0)
            EXPECT_TRUE(file.videoDataForIndex(std::uint32_t(file.duration() - 1))) << c.name;
        kvnMXFFuzzFile(path);
    }
    KvnMXF::setErrorSink({});
    // The message holds the path just as it was passed in, so the expected text is built from the
    // same unshortened string.
    EXPECT_TRUE(errors.contains(QStringLiteral("no index table in %1").arg(corpus + QStringLiteral("/footer-cut01.MXF"))))
        << errors.join(QLatin1Char('\n')).toStdString();
}

} // namespace

namespace {

// A constant-byte-count index: the edit units are the essence's bytes by the count, without
// IndexDuration too; a count that claims more edit units than the essence holds costs nothing.
TEST(KvnMXFIndex, ConstantByteCountSegments)
{
    const QByteArray pictureKey = ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00");
    auto build = [&](std::uint32_t byteCount, std::optional<std::uint64_t> duration) {
        QByteArray essence;
        // Each package takes 16 + 4 + 100 = 120 bytes, so the essence is 600 bytes long.
        for (int i = 0; i < 5; ++i)
            essence += klv(pictureKey, QByteArray(100, char('a' + i)));
        // The index and body SIDs, 2 and 1, must agree with those set in the body partition below,
        // which tie the segment to its essence.
        QByteArray items = item(0x3F0B, be(25, 4) + be(1, 4)) + item(0x3F0C, be(0, 8)) + item(0x3F05, be(byteCount, 4)) +
                           item(0x3F06, be(2, 4)) + item(0x3F07, be(1, 4));
        if (duration)
            items += item(0x3F0D, be(*duration, 8));
        const QByteArray segment = klv(ul("06.0E.2B.34.02.53.01.01.0D.01.02.01.01.10.01.00"), items);
        PartitionFields header;
        QByteArray out = partitionPack(header);
        PartitionFields body;
        body.kind = 3;
        body.thisPartition = std::uint64_t(out.size());
        body.indexByteCount = std::uint64_t(segment.size());
        body.indexSID = 2;
        body.bodySID = 1;
        out += partitionPack(body);
        // Both packs are in the output by now, so this is where the first package's key will
        // stand.
        const qsizetype first = out.size() + segment.size();
        out += segment + essence;
        return std::make_pair(out, first);
    };
    // The frame count is the smaller of IndexDuration and what the essence holds: 600 / 120 gives
    // 5, and a duration of 3 limits it to 3. With a count of 17, unit 1 would start at byte 17,
    // inside the first package's length field and not on a key, so one frame is left.
    struct Case
    {
        const char* name;
        std::uint32_t byteCount;
        std::optional<std::uint64_t> duration;
        std::int32_t frames;
    } cases[] = {
        {"without IndexDuration", 120, std::nullopt, 5},
        {"with IndexDuration", 120, 3, 3},
        {"IndexDuration past the essence", 120, 1ull << 40, 5},
        {"a count that splits the packages", 17, 1ull << 62, 1},
    };
    QTemporaryDir dir;
    // Messages are swallowed here, since only the frames are checked.
    KvnMXF::setErrorSink([](const QString&) {});
    for (const Case& c : cases) {
        const auto [bytes, first] = build(c.byteCount, c.duration);
        const QString path = dir.filePath(QStringLiteral("CBR01.MXF"));
        ASSERT_TRUE(writeFile(path, bytes));
        KvnMXFFile file(path);
        file.prepareFrameOffsets();
        EXPECT_EQ(file.duration(), c.frames) << c.name;
        if (file.duration() > 1) {
            // The second package starts 120 bytes after the first, and its data follows 20 bytes
            // of key and length.
            EXPECT_EQ(file.frameEntryForIndex(1)->offset, first + 120 + 20) << c.name;
            EXPECT_EQ(*file.videoDataForIndex(1), QByteArray(100, 'b')) << c.name;
        }
    }
    KvnMXF::setErrorSink({});
}

} // namespace
