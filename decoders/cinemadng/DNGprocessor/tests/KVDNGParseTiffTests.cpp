/*
 * Checks cd_parseTiff against small TIFF files built in memory: header tests, the choice of the
 * main image directory, tag lookup, type conversion and buffer bounds. KVDNGTinyTiff lays out
 * hand-made directories, broken ones included, while KVDNGTestWriter makes complete DNG files. A
 * test holds the bytes in a local, calls configure on them and then reads tags, and the outcome
 * shows as a status number, a thrown text or captured log lines. Those texts and numbers are
 * compared exactly, so rewording a message in the parser means changing it here too.
 */
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTinyTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The given entries become IFD 0, the sole directory. Tests that need SubIFDs fill dirs
// themselves.
KVDNGTinyTiff oneDir(std::vector<KVDNGTinyTiff::Entry> entries, bool big = false)
{
    KVDNGTinyTiff t;
    t.big = big;
    t.dirs.push_back(std::move(entries));
    return t;
}

}

TEST(KVDNGParseTiff, HeaderChecks)
{
    // Header, empty entry list and next-directory offset take 8 + 2 + 4 = 14 bytes, so the builder
    // has to pad to reach 100. That is exactly the smallest size configure accepts, which lets the
    // same bytes serve for both 99 (refused) and 100 (accepted).
    KVDNGTinyTiff t = oneDir({});
    std::string bytes = t.text();
    ASSERT_EQ(bytes.size(), 100u);
    cd_parseTiff parser;
    EXPECT_EQ(kvdngThrownText([&] { parser.configure(nullptr, 1000); }), "cd_parseTiff - the imageBuffer may not be null");
    EXPECT_EQ(kvdngThrownText([&] { parser.configure(bytes.data(), 99); }),
              "cd_parseTiff - the imageBufferSize may not be < 100");
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(parser.configure(bytes.data(), 100), 0);
        EXPECT_EQ(lines.joined(), "No newSubFileType in ifd 0. Assuming ifd 0 is main image\n");
    }
    std::string wrongOrder = bytes;
    // Either letter is legal when doubled, "II" or "MM"; the mixed pair must be refused rather
    // than judged by its first byte.
    wrongOrder[0] = 'I';
    wrongOrder[1] = 'M';
    EXPECT_EQ(kvdngThrownText([&] { parser.configure(wrongOrder.data(), wrongOrder.size()); }),
              "cd_parseTiff - illegal byte order tag");
    std::string version = bytes;
    // Bytes 2 and 3 hold the TIFF number 42, low byte first in this little-endian file, so
    // changing byte 2 alone turns it into 43.
    version[2] = 43;
    EXPECT_EQ(kvdngThrownText([&] { parser.configure(version.data(), version.size()); }),
              "cd_parseTiff - illegal TIFF version");
    // A failed configure leaves no directory of the earlier buffer behind.
    EXPECT_EQ(parser.ifd0, nullptr);
    // With ifd0 null a lookup stops with the text of the failed check, instead of searching the
    // directory of the buffer that was accepted earlier.
    EXPECT_EQ(kvdngThrownText([&] { parser.locateTag(256); }), "ifd0 != NULL");
}

TEST(KVDNGParseTiff, MainImageDirectoryIsChosenByNewSubFileType)
{
    // NewSubFileType 0 marks the full-size image and 1 a reduced one. The three directories carry
    // widths 10, 20 and 30, so the width read back tells which of them the parser settled on.
    KVDNGTinyTiff lt;
    // IFD 0 says 1 and names SubIFDs A (1) and B (0).
    lt.dirs.resize(3);
    lt.dirs[0] = {lt.entry(254, 4, 1, lt.longs({1})), lt.entry(256, 4, 1, lt.longs({10})),
                  lt.entry(271, 2, 4, {'K', 'V', 'N', 0})};
    // The entry's two values are offsets that are not known until the file is laid out, so its
    // data stays empty and subDirs names the directories by their index in dirs.
    KVDNGTinyTiff::Entry subs = lt.entry(330, 4, 2, {});
    subs.subDirs = {1, 2};
    lt.dirs[0].push_back(subs);
    lt.dirs[1] = {lt.entry(254, 4, 1, lt.longs({1})), lt.entry(256, 4, 1, lt.longs({20}))};
    lt.dirs[2] = {lt.entry(254, 4, 1, lt.longs({0})), lt.entry(256, 4, 1, lt.longs({30}))};
    std::string bytes = lt.text();
    cd_parseTiff parser;
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(parser.configure(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(lines.joined(), "Looking in subIFDs\nnewSubFileType 0 found in a subIFD\n");
    }
    // B holds its own ImageWidth, 30, which wins over the 10 in IFD 0. B has no Make, so that
    // lookup falls back to IFD 0 and finds "KVN".
    uint32_t width = 0;
    EXPECT_EQ(parser.getTag(ImageWidth, &width), 0);
    EXPECT_EQ(width, 30u);
    std::string make;
    EXPECT_EQ(parser.getTag(Make, &make), 0);
    EXPECT_EQ(make, "KVN");

    // A sub-IFD without its own NewSubFileType finds IFD 0's and is passed over.
    lt.dirs[2] = {lt.entry(256, 4, 1, lt.longs({30}))};
    bytes = lt.text();
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(kvdngThrownText([&] { parser.configure(bytes.data(), bytes.size()); }),
                  "cd_parseTiff - newSubFileType must be 0 at the end of parsing");
        EXPECT_EQ(lines.joined(), "Looking in subIFDs\n");
    }
    // No SubIFDs at all leads to the same refusal: IFD 0 says 1 and there is nowhere else to look.
    KVDNGTinyTiff noSubs = oneDir({lt.entry(254, 4, 1, lt.longs({1}))});
    bytes = noSubs.text();
    EXPECT_EQ(kvdngThrownText([&] { parser.configure(bytes.data(), bytes.size()); }),
              "cd_parseTiff - newSubFileType must be 0 at the end of parsing");

    // NewSubFileType 0 in IFD 0: silent, IFD 0 is the main image.
    KVDNGTinyTiff plain = oneDir({lt.entry(254, 4, 1, lt.longs({0}))});
    bytes = plain.text();
    KVDNGCapturedLines lines;
    EXPECT_EQ(parser.configure(bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(lines.lines().empty());
    // A null mainIFD means that IFD 0 itself is the main image. This parser chose sub-IFD B
    // earlier in the test, so the null also shows that configure does not carry the former choice
    // over.
    EXPECT_EQ(parser.mainIFD, nullptr);
    EXPECT_FALSE(parser.swapBytes);

    // Two values: status 1011 and IFD 0 is the main image.
    KVDNGTinyTiff two = oneDir({lt.entry(254, 3, 2, lt.shorts({1, 1}))});
    bytes = two.text();
    EXPECT_EQ(parser.configure(bytes.data(), bytes.size()), 1011);
    EXPECT_EQ(parser.mainIFD, nullptr);
}

// The values are picked so that a wrong swap or a wrong sign shows: 65000 and 4000000000 are above
// the signed 16-bit and 32-bit limits, and the floats are exact in binary, so they can be compared
// for equality.
TEST(KVDNGParseTiff, BigEndianValuesReadInHostForm)
{
    KVDNGTestWriter writer(8, 2, 16);
    writer.setBigEndian(true);
    // Two shorts share the entry's four-byte value field. They have to be swapped one by one;
    // swapping the field as a single long would hand them back as 2, 65000.
    writer.setTag(60001, TIFF_SHORT, {65000, 2});
    writer.setTag(60002, TIFF_LONG, {4000000000.0});
    writer.setTag(60003, TIFF_FLOAT, {1.5, -2.25});
    writer.setTag(60004, TIFF_DOUBLE, {3.141592653589793});
    writer.setTag(60005, TIFF_RATIONAL, {24000, 1001});
    writer.setTag(60006, TIFF_SRATIONAL, {-3, 4});
    std::vector<char> bytes = writer.charBytes();
    ASSERT_EQ(bytes[0], 'M');
    cd_parseTiff parser;
    ASSERT_EQ(parser.configure(bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(parser.swapBytes);
    // 0x4D4D is "MM", two equal bytes, so it reads the same whichever way round the host takes it.
    EXPECT_EQ(parser.byteOrder, 0x4D4D);
    std::vector<uint16_t> shorts;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60001), &shorts), 0);
    EXPECT_EQ(shorts, (std::vector<uint16_t>{65000, 2}));
    uint32_t longValue = 0;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60002), &longValue), 0);
    EXPECT_EQ(longValue, 4000000000u);
    std::vector<float> floats;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60003), &floats), 0);
    EXPECT_EQ(floats, (std::vector<float>{1.5f, -2.25f}));
    double d = 0;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60004), &d), 0);
    EXPECT_EQ(d, 3.141592653589793);
    urational u;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60005), &u), 0);
    EXPECT_EQ(u.n, 24000u);
    EXPECT_EQ(u.d, 1001u);
    srational s;
    EXPECT_EQ(parser.getTag(tiffTagCodes(60006), &s), 0);
    EXPECT_EQ(s.n, -3);
    EXPECT_EQ(s.d, 4);
    uint32_t width = 0;
    EXPECT_EQ(parser.getTag(ImageWidth, &width), 0);
    EXPECT_EQ(width, 8u);
}

TEST(KVDNGParseTiff, LookupStatusesAndValuePlaces)
{
    KVDNGTinyTiff t = oneDir({});
    // A directory entry has 12 bytes: tag 2, type 2, count 4, value 4. Entry 300 fills the value
    // field exactly with two shorts, 301 needs 6 bytes, 302 has no values, 303 has one too many
    // for a single-value read, and 304 and 305 are texts with and without a closing NUL.
    t.dirs[0] = {t.entry(254, 4, 1, t.longs({0})),        t.entry(300, 3, 2, t.shorts({7, 9})),
                 t.entry(301, 3, 3, t.shorts({1, 2, 3})), t.entry(302, 4, 0, {}),
                 t.entry(303, 4, 2, t.longs({5, 6})),     t.entry(304, 2, 4, {'A', 'B', 'C', 0}),
                 t.entry(305, 2, 3, {'X', 'Y', 'Z'})};
    std::string bytes = t.text();
    cd_parseTiff parser;
    ASSERT_EQ(parser.configure(bytes.data(), bytes.size()), 0);

    EXPECT_EQ(parser.getlocalIFDEntry(300), 0);
    EXPECT_EQ(parser.tag.FieldSize, 4u);
    // Four bytes still fit, so pValue points into the entry itself, at 2 + 2 + 4 = 8 bytes from
    // its start. At six bytes the field holds an offset instead and pValue points elsewhere in the
    // buffer.
    EXPECT_EQ(parser.tag.pValue, parser.locateTag(300) + 8);
    EXPECT_EQ(parser.getlocalIFDEntry(301), 0);
    EXPECT_EQ(parser.tag.FieldSize, 6u);
    EXPECT_NE(parser.tag.pValue, parser.locateTag(301) + 8);
    std::vector<uint16_t> three;
    parser.getTag(tiffTagCodes(301), &three);
    EXPECT_EQ(three, (std::vector<uint16_t>{1, 2, 3}));

    // Absent: status 1010, the last entry stays, every output empty or zero, nothing written.
    KVDNGCapturedLines lines;
    EXPECT_EQ(parser.getlocalIFDEntry(999), 1010);
    EXPECT_EQ(parser.tag.Tag, 301);
    // Each output starts with something other than its empty value, so the checks below show that
    // a failed lookup clears it and does not leave the caller with stale data.
    std::vector<uint32_t> u32{1};
    std::vector<float> f{1};
    std::string str = "x";
    uint32_t single = 7;
    srational rational(3, 4);
    EXPECT_EQ(parser.getTag(tiffTagCodes(999), &u32), 1010);
    EXPECT_EQ(parser.getTag(tiffTagCodes(999), &f), 1010);
    EXPECT_EQ(parser.getTag(tiffTagCodes(999), &str), 1010);
    EXPECT_EQ(parser.getTag(tiffTagCodes(999), &single), 1010);
    EXPECT_EQ(parser.getTag(tiffTagCodes(999), &rational), 1010);
    EXPECT_TRUE(u32.empty());
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(str.empty());
    EXPECT_EQ(single, 0u);
    EXPECT_EQ(rational.n, 0);
    // The cleared rational is 0/1 and not 0/0, so a caller may divide by d even after a status of
    // 1010.
    EXPECT_EQ(rational.d, 1);
    EXPECT_TRUE(lines.lines().empty());

    // Set to 7 again because the lookup above left 0. A tag with count 0 answers 1003, which sets
    // it apart from the 1010 of an absent tag, and the output is cleared as well.
    single = 7;
    EXPECT_EQ(parser.getTag(tiffTagCodes(302), &single), 1003);
    EXPECT_EQ(single, 0u);
    EXPECT_EQ(parser.getTag(tiffTagCodes(303), &single), 1011);
    EXPECT_EQ(single, 0u);

    uint64_t before = parser.stats().bytesProcessed;
    EXPECT_EQ(parser.getTag(tiffTagCodes(304), &str), 0);
    EXPECT_EQ(str, "ABC");
    // The count of tag 304 is 4, but the text stops at its NUL, and just the three characters
    // before it are added to bytesProcessed.
    EXPECT_EQ(parser.stats().bytesProcessed, before + 3);
    // A text without a NUL ends at its count.
    EXPECT_EQ(parser.getTag(tiffTagCodes(305), &str), 0);
    EXPECT_EQ(str, "XYZ");
}

// A zero denominator is not a failure: the getter returns status 0, keeps n, sets d to 1 and logs
// the repair. So 5/0 reads as 5/1, 0/0 as 0/1 and the signed -7/0 as -7/1.
TEST(KVDNGParseTiff, MalformedRationalsAreRepairedWithAWarning)
{
    KVDNGTinyTiff t = oneDir({});
    t.dirs[0] = {t.entry(254, 4, 1, t.longs({0})), t.entry(400, 5, 1, t.longs({5, 0})), t.entry(401, 5, 1, t.longs({0, 0})),
                 t.entry(402, 10, 1, t.longs({uint32_t(-7), 0}))};
    std::string bytes = t.text();
    cd_parseTiff parser;
    ASSERT_EQ(parser.configure(bytes.data(), bytes.size()), 0);
    KVDNGCapturedLines lines;
    urational u;
    EXPECT_EQ(parser.getTag(tiffTagCodes(400), &u), 0);
    EXPECT_EQ(u.n, 5u);
    EXPECT_EQ(u.d, 1u);
    ASSERT_EQ(lines.lines().size(), 8u);
    EXPECT_EQ(lines.lines()[0], "");
    EXPECT_EQ(lines.lines()[1], "");
    EXPECT_EQ(lines.lines()[2], " WARNING: ");
    // The line goes on with a pointer, which differs from run to run. So the part before it is
    // matched as a prefix, with rfind at position 0, and the bytes after it are searched for
    // separately.
    EXPECT_EQ(lines.lines()[3].rfind("                     tag   = localIFDEntry< Tag: 400, Type: 5, Count: 1, "
                                     "FieldSize: 8, pValue: ",
                                     0),
              0u)
        << lines.lines()[3];
    EXPECT_NE(lines.lines()[3].find(", first 32 bytes : 5,0,0,0,0,0,0,0"), std::string::npos);
    EXPECT_EQ(lines.lines()[4], " has Malformed Rational Number ");
    EXPECT_EQ(lines.lines()[5], std::string(23, ' ') + "n   = 5");
    EXPECT_EQ(lines.lines()[6], std::string(23, ' ') + "d   = 0");
    EXPECT_EQ(lines.lines()[7], "Setting d to 1... ");
    EXPECT_EQ(parser.getTag(tiffTagCodes(401), &u), 0);
    EXPECT_EQ(u.n, 0u);
    EXPECT_EQ(u.d, 1u);
    // One repair logs eight lines, so two make 16. The third starts at index 16, and its "n" line
    // is the sixth of its block, index 16 + 5 = 21.
    EXPECT_EQ(lines.lines().size(), 16u);
    srational s;
    EXPECT_EQ(parser.getTag(tiffTagCodes(402), &s), 0);
    EXPECT_EQ(s.n, -7);
    EXPECT_EQ(s.d, 1);
    EXPECT_EQ(lines.lines()[21], std::string(23, ' ') + "n   = -7");
}

TEST(KVDNGParseTiff, GettersAcceptTheirTypesAndRefuseOthers)
{
    KVDNGTestWriter writer(4, 2, 8);
    writer.setTag(61000, TIFF_BYTE, {200});
    writer.setTag(61001, TIFF_SHORT, {65535});
    writer.setTag(61002, TIFF_SSHORT, {-1});
    writer.setTag(61003, TIFF_LONG, {7});
    writer.setTag(61004, TIFF_RATIONAL, {1, 3});
    // As a signed rational, 24.0 gets the largest denominator whose numerator still fits 32 signed
    // bits: 2147483647 / 24 gives 89478485, and 89478485 × 24 = 2147483640.
    writer.setTag(61005, TIFF_FLOAT, {24.0});
    writer.setTag(61006, TIFF_DOUBLE, {2.5});
    writer.setTag(61007, TIFF_UNDEFINED, {1, 2});
    writer.setTag(61008, TIFF_IFD, {8});
    writer.setTag(61009, TIFF_SHORT, {8, 16});
    writer.setTag(61010, TIFF_LONG, {3000000000.0});
    // One more than the largest signed 32-bit value, over an odd denominator, so halving both
    // parts cannot bring it into range. Tag 61015 can be halved: 3000000000/6 becomes
    // 1500000000/3, which fits.
    writer.setTag(61011, TIFF_RATIONAL, {2147483648.0, 1});
    writer.setTag(61012, TIFF_FLOAT, {std::nan("")});
    writer.setTag(61013, TIFF_SBYTE, {-5});
    writer.setTag(61014, TIFF_SRATIONAL, {-1, 2});
    writer.setTag(61015, TIFF_RATIONAL, {3000000000.0, 6});
    std::vector<char> bytes = writer.charBytes();
    cd_parseTiff parser;
    ASSERT_EQ(parser.configure(bytes.data(), bytes.size()), 0);

    // Reads one tag and turns the outcome into text, so that values, statuses and refusals fit in
    // one table. The argument list is passed for its type, which selects the getter. The parser
    // throws plain const char* texts; anything else would escape and fail the test.
    auto as = [&](auto list, int code) -> std::string {
        KVDNGCapturedLines quiet;
        try {
            int32_t status = parser.getTag(tiffTagCodes(code), &list);
            if (status != 0) {
                return "status " + std::to_string(status);
            }
        } catch (const char* text) {
            return std::string("throws ") + text;
        }
        std::ostringstream os;
        // 17 digits bring out single-precision rounding: 1/3 prints as 0.3333333432674408 for the
        // double getter too, so the quotient passes through a float.
        os.precision(17);
        for (size_t i = 0; i < list.size(); ++i) {
            os << (i ? "," : "");
            // A uint8_t would be streamed as a character, so it is widened to print as a number.
            if constexpr (std::is_same_v<decltype(list), std::vector<uint8_t>>) {
                os << int(list[i]);
            } else {
                os << list[i];
            }
        }
        return os.str();
    };
    using u32 = std::vector<uint32_t>;
    using u16 = std::vector<uint16_t>;
    using u8 = std::vector<uint8_t>;
    using i16 = std::vector<int16_t>;
    using i32 = std::vector<int32_t>;
    using sr = std::vector<srational>;
    using ur = std::vector<urational>;
    using f32 = std::vector<float>;
    using f64 = std::vector<double>;
    struct Case
    {
        std::string got;
        std::string expected;
    };
    // The reads happen while this table is being built. Acceptance mostly follows the stored type
    // and not the value: a LONG of 7 is refused as int32_t although it would fit, while a SHORT of
    // 65535 is accepted. Signed rationals also depend on the value, as a LONG of 7 gives 7/1 but
    // one of 3000000000 is refused.
    const std::vector<Case> cases = {
        {as(u32(), 61000), "200"},
        {as(u16(), 61000), "200"},
        {as(u8(), 61000), "200"},
        {as(i16(), 61000), "200"},
        {as(i32(), 61000), "200"},
        {as(sr(), 61000), "200/1"},
        {as(ur(), 61000), "200/1"},
        {as(f32(), 61000), "200"},
        {as(i32(), 61001), "65535"},
        {as(i32(), 61002), "-1"},
        {as(i16(), 61002), "-1"},
        {as(f64(), 61002), "-1"},
        {as(u16(), 61002), "throws tag.Type == TIFF_SHORT"},
        {as(i32(), 61003), "throws cd_parseTiff - type of unrecognized tag is not SLONG"},
        {as(i16(), 61003), "throws cd_parseTiff - type of unrecognized tag is not SSHORT"},
        {as(sr(), 61003), "7/1"},
        {as(f64(), 61004), "0.3333333432674408"},
        {as(f32(), 61004), "0.3333333432674408"},
        {as(u32(), 61004), "throws cd_parseTiff - type of unrecognized tag is not LONG"},
        {as(sr(), 61005), "2147483640/89478485"},
        {as(ur(), 61005), "throws cd_parseTiff - type of unrecognized tag is not RATIONAL"},
        {as(sr(), 61006), "throws cd_parseTiff - type of unrecognized tag is not SRATIONAL"},
        {as(f32(), 61006), "2.5"},
        {as(u8(), 61007), "throws tag.Type == TIFF_BYTE"},
        {as(f64(), 61007), "throws cd_parseTiff - type of unrecognized tag is not DOUBLE"},
        {as(f32(), 61007), "throws cd_parseTiff - type of unrecognized tag is not FLOAT"},
        {as(u32(), 61008), "throws cd_parseTiff - type of unrecognized tag is not LONG"},
        {as(u32(), 61009), "8,16"},
        {as(sr(), 61010), "throws cd_parseTiff - tag value outside the signed rational range"},
        {as(sr(), 61011), "throws cd_parseTiff - tag value outside the signed rational range"},
        {as(sr(), 61012), "throws cd_parseTiff - tag value outside the signed rational range"},
        {as(sr(), 61013), "-5/1"},
        {as(f32(), 61013), "-5"},
        {as(ur(), 61014), "throws cd_parseTiff - type of unrecognized tag is not RATIONAL"},
        {as(sr(), 61014), "-1/2"},
        {as(sr(), 61015), "1500000000/3"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
    }
    std::string text;
    EXPECT_EQ(parser.getTag(tiffTagCodes(61000), &text), 0);
    EXPECT_EQ(text, std::string(1, char(200)));

    KVDNGCapturedLines lines;
    std::vector<int32_t> refused;
    EXPECT_THROW(parser.getTag(tiffTagCodes(61003), &refused), const char*);
    // A refusal first logs the tag, its type (4 is LONG) and its count. The names are
    // right-aligned to column 24: 17 + 7, 16 + 8 and 15 + 9 characters.
    EXPECT_EQ(lines.joined(), std::string(17, ' ') + "tag.Tag   = 61003\n" + std::string(16, ' ') + "tag.Type   = 4\n" +
                                  std::string(15, ' ') + "tag.Count   = 1\n");
}

// Offsets, counts and types are corrupted one at a time in 100-byte files. Each must end in a
// thrown text before memory past the buffer is touched.
TEST(KVDNGParseTiff, ReadsNothingOutsideTheBuffer)
{
    KVDNGTinyTiff base;
    auto file = [&](std::vector<KVDNGTinyTiff::Entry> entries) {
        KVDNGTinyTiff t = oneDir(std::move(entries));
        return t.text();
    };
    // Each probe uses a new parser, so no case depends on the one before. Without a read function
    // configure alone is expected to throw; with one, configure has to succeed before the tag is
    // read.
    auto probe = [](std::string bytes, std::function<void(cd_parseTiff&)> read = {}) {
        KVDNGCapturedLines lines;
        return kvdngThrownText([&] {
            cd_parseTiff parser;
            parser.configure(bytes.data(), bytes.size());
            if (read) {
                read(parser);
            }
        });
    };
    const std::string outside = "cd_parseTiff - tag data outside the buffer";
    std::string farIFD = file({});
    // Byte 4 is the low byte of the offset of IFD 0, which turns from 8 into 240 in a file of 100
    // bytes.
    farIFD[4] = char(0xF0);
    EXPECT_EQ(probe(farIFD), outside) << "IFD 0 beyond the end";
    std::string longIFD = file({});
    // IFD 0 starts at byte 8 with its entry count. 255 entries of 12 bytes would need 3060 bytes.
    longIFD[8] = char(0xFF);
    EXPECT_EQ(probe(longIFD), outside) << "entries beyond the end";
    std::string edgeIFD = file({});
    // The two-byte count would take bytes 99 and 100, and 99 is the last one there is.
    edgeIFD[4] = char(99);
    EXPECT_EQ(probe(edgeIFD), outside) << "entry count split by the end";

    auto readLongs = [](cd_parseTiff& p) {
        std::vector<uint32_t> v;
        p.getTag(tiffTagCodes(500), &v);
    };
    // crafted writes the count and value field as given, without providing any data. Two longs at
    // offset 96 would end at 104, past 100. In the overflow cases 0x40000001 × 4 is 4 in 32 bits
    // and 0x20000001 × 8 is 8, both of which would pass a bounds check, so the size has to be
    // worked out in more than 32 bits.
    EXPECT_EQ(probe(file({base.crafted(500, 4, 2, 0xFFFFFFF0)}), readLongs), outside) << "value offset beyond the end";
    EXPECT_EQ(probe(file({base.crafted(500, 4, 2, 96)}), readLongs), outside) << "value running past the end";
    EXPECT_EQ(probe(file({base.crafted(500, 4, 0x40000001, 8)}), readLongs), outside) << "count times size overflows";
    EXPECT_EQ(probe(file({base.crafted(500, 12, 0x20000001, 8)}), readLongs), outside) << "doubles overflow";
    EXPECT_EQ(probe(file({base.crafted(500, 14, 1, 0)}), readLongs), "cd_parseTiff - unknown tag type");
    EXPECT_EQ(probe(file({base.crafted(500, 0xFFFF, 1, 0)}), readLongs), "cd_parseTiff - unknown tag type");
    // NewSubFileType 1 is needed here: it makes configure go on to the SubIFDs, where the bad
    // offset lies.
    EXPECT_EQ(probe(file({base.entry(254, 4, 1, base.longs({1})), base.entry(330, 4, 1, base.longs({5000}))})), outside)
        << "SubIFD beyond the end";
    EXPECT_EQ(probe(file({base.entry(254, 4, 1, base.longs({1})), base.crafted(330, 4, 3, 0x7FFFFFFF)})), outside)
        << "SubIFDs list beyond the end";
    EXPECT_EQ(probe(file({base.entry(254, 13, 1, base.longs({1}))})), "cd_parseTiff - type of unrecognized tag is not LONG")
        << "NewSubFileType of type IFD";
    // A value that ends exactly at the buffer's end is read.
    KVDNGTinyTiff edge = oneDir({base.crafted(500, 4, 2, 92)});
    std::string edgeBytes = edge.text();
    edgeBytes[92] = 1;
    edgeBytes[96] = 2;
    cd_parseTiff parser;
    parser.configure(edgeBytes.data(), edgeBytes.size());
    std::vector<uint32_t> values;
    EXPECT_EQ(parser.getTag(tiffTagCodes(500), &values), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 2}));
}
