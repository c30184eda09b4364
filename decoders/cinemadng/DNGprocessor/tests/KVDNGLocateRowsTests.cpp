/*
 * Builds DNG files, in memory for the most part and as a clip of 24 files in one test, then checks
 * that the row locator finds the address of each stored row, copies the per-frame metadata and
 * refuses unsuitable input with a fixed text. The clip's tags come first from cd_getDNGParams,
 * configure records them in the locator, and locateRows compares a frame with that record. The
 * resulting access holds pointers into the caller's buffer rather than copies, so the frame bytes
 * have to outlive it. Refusals are thrown as C strings, which is why the tests compare texts.
 */
#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> timeCodeOfFrame(int frame)
{
    // The count starts at 86400, which is 3600 seconds of 24 frames, so frame 0 reads 01:00:00:00
    // and frame 1 is one count later.
    cd_timeCode tc(frame + 86400, 23.976f, 0);
    smpte_timeCode code = tc.smpte();
    return std::vector<uint8_t>(code.bytes, code.bytes + 8);
}

cd_DNGTags clipTags(const std::vector<char>& bytes)
{
    KVDNGCapturedLines lines;
    cd_DNGTags tags;
    cd_getDNGParams params;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that has a result.
    EXPECT_EQ(params.getParamsForImageData(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size()), tags), 0);
    return tags;
}

// Locates one frame against the clip of another; the refusal's text, or empty.
std::string locateAgainst(const std::vector<char>& clip, const std::vector<char>& frame, cd_ScanLineAccess* out = nullptr,
                          unsigned long long size = 0)
{
    cd_DNGTags tags = clipTags(clip);
    KVDNGCapturedLines lines;
    cd_locateRows locator;
    cd_ScanLineAccess rows;
    DynamicMetadata metadata;
    return kvdngThrownText([&] {
        // configure runs inside the caught block as well, so a clip that is refused outright gives
        // its text here in the same way as a refused frame.
        locator.configure(tags);
        // A size of 0 stands for the full buffer, so an empty frame cannot be tested through this
        // helper. The rows handed back through out point into frame, which the caller must keep
        // while using them.
        locator.locateRows(frame.data(), size ? size : frame.size(), out ? *out : rows, metadata);
    });
}

}

TEST(KVDNGLocateRows, MainRoadClipOf24Frames)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> expectedRows;
    for (int i = 0; i < 24; ++i) {
        KVDNGTestWriter writer(4112, 2176, 12);
        // Even frames are a single strip, odd ones have a strip per row. The locator is configured
        // from frame 0 alone and must accept both, so the strip layout may change from frame to
        // frame.
        writer.setRowsPerStrip(i % 2 ? 1 : 0);
        writer.setActiveArea(8, 16, 2168, 4112);
        writer.setBlackLevel({256});
        writer.setFrameRate(24000, 1001);
        writer.setTimeCodes(timeCodeOfFrame(i));
        writer.setImageNumber(uint32_t(i));
        // Samples run from 256 to 4055, which fits 12 bits, and depend on the frame number, so
        // rows of the wrong frame are noticed: the first sample is 256 in frame 0 and 257 in frame
        // 1.
        writer.setSamples([i](uint32_t x, uint32_t y) { return 256 + ((x * 3 + y * 5 + uint32_t(i)) % 3800); });
        char name[32];
        std::snprintf(name, sizeof name, "A001_C001_%06d.dng", i);
        names.push_back(name);
        ASSERT_TRUE(writer.write(folder + name));
        // The rows of frames 0 and 1 cover both strip layouts; keeping those of the other frames
        // would cost about 13 MB for each.
        if (i < 2) {
            for (uint32_t y = 0; y < writer.height; ++y) {
                std::vector<uint8_t> row = writer.rowBytes(y);
                expectedRows.push_back(row);
            }
        }
    }

    cd_CommandLineOptions options;
    // The clip's tags are read from the first file; the later frames are checked against them.
    options.LookFilename = folder + names[0];
    cd_DNGTags tags;
    cd_getDNGParams params;
    ASSERT_EQ(params.getParams(options, tags), 0);
    EXPECT_EQ(tags.imageWidth, 4112u);
    // The active area is given as top, left, bottom, right: 2168 - 8 leaves 2160 rows and 4112 -
    // 16 leaves 4096 columns, while imageWidth stays that of the stored image.
    EXPECT_EQ(tags.inputRows, 2160);
    EXPECT_EQ(tags.inputCols, 4096);
    EXPECT_EQ(tags.outputCols, 4096);
    EXPECT_EQ(tags.blackLevel, (std::vector<float>{256}));
    EXPECT_EQ(tags.frameRate.n, 24000);

    cd_imageLoader loader;
    ASSERT_EQ(loader.configure(folder, names), 0);
    const uint64_t frameBytes = uint64_t(4112) * 12 / 8 * 2176;
    // A row of 4112 samples at 12 bits takes 6168 bytes, so the pixels need 13421568. The buffer
    // must have more than 66000 bytes beyond them, but less than another 32768 on top of that.
    EXPECT_GT(loader.bufferSize, frameBytes + 66000);
    EXPECT_LT(loader.bufferSize, frameBytes + 66000 + 32768);
    cd_locateRows locator;
    ASSERT_EQ(locator.configure(tags), 0);
    uint64_t loaded = 0;
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(loader.getImageObject(i), 0) << i;
        // The sum grows by the size of the file just loaded, so reading a frame twice, or only in
        // part, would break the equality below.
        loaded += loader.currentImageSize;
        EXPECT_EQ(loader.stats().bytesProcessed, loaded) << "one whole read per frame";
        // A fresh access and fresh metadata for each frame keep values left from the frame before
        // from passing the checks.
        cd_ScanLineAccess rows;
        DynamicMetadata metadata;
        ASSERT_EQ(locator.locateRows(loader.currentImage, loader.currentImageSize, rows, metadata), 0) << i;
        EXPECT_EQ(rows.imageHeight, 2176u);
        EXPECT_EQ(metadata.imageNumber, uint32_t(i));
        std::vector<uint8_t> tc = timeCodeOfFrame(i);
        // The eight stored bytes are split in halves: the first four land in timeAndFlags and the
        // last four in userData, byte for byte and without swapping.
        EXPECT_EQ(std::memcmp(&metadata.timeCode.timeAndFlags, tc.data(), 4), 0) << i;
        EXPECT_EQ(std::memcmp(&metadata.timeCode.userData, tc.data() + 4, 4), 0) << i;
        const uint32_t rowBytes = 4112 * 12 / 8;
        // The pixels are the last thing in these files, so the last row has to end exactly where
        // the loaded data ends.
        EXPECT_EQ(rows.getRow(2175) + rowBytes, loader.currentImage + loader.currentImageSize);
        if (i < 2) {
            for (uint32_t y = 0; y < 2176; ++y) {
                // expectedRows holds frame 0 and then frame 1, 2176 rows each: row 5 of frame 1 is
                // entry 2181.
                ASSERT_EQ(std::memcmp(rows.getRow(y), expectedRows[size_t(i) * 2176 + y].data(), rowBytes), 0)
                    << "frame " << i << " row " << y;
            }
        }
    }
    // The locator counts 4 bytes for a located row, not the size of the row itself: 24 frames of
    // 2176 rows give 208896.
    EXPECT_EQ(locator.stats().bytesProcessed, 24u * 4u * 2176u);
    cd_timeCode first(reinterpret_cast<const unsigned char*>(timeCodeOfFrame(0).data()), 23.976f);
    EXPECT_EQ(first.str(), "01:00:00:00");
}

TEST(KVDNGLocateRows, StripRules)
{
    struct Case
    {
        const char* name;
        uint32_t rowsPerStrip; // 0: one strip
        // Left empty where the layout chosen by rowsPerStrip is itself the case.
        std::function<void(KVDNGTestWriter&)> setup;
        // Empty when the frame has to be located.
        std::string thrown;
    };
    // The image has 6 rows of 24 samples at 16 bits, so 48 bytes a row. One row short means
    // RowsPerStrip 5 with a single strip; rows shorter than their samples means a byte count of 6
    // * 47 = 282 where 288 are needed. Offsets 7 and 8 lie on the two sides of the lowest accepted
    // value, the length of the TIFF header. RowsPerStrip 4294967295, the largest 32-bit value, is
    // accepted as one strip for the whole image.
    const std::vector<Case> cases = {
        {"one row per strip", 1, {}, ""},
        {"one strip", 0, {}, ""},
        {"RowsPerStrip 4294967295", 0, [](KVDNGTestWriter& w) { w.setTag(RowsPerStrip, TIFF_LONG, {4294967295.0}); }, ""},
        {"strips one row short", 0, [](KVDNGTestWriter& w) { w.setTag(RowsPerStrip, TIFF_LONG, {double(w.height - 1)}); },
         "cd_locateRows - DNG strip setup invalid"},
        {"RowsPerStrip 0", 0, [](KVDNGTestWriter& w) { w.setTag(RowsPerStrip, TIFF_LONG, {0}); },
         "cd_locateRows - DNG strip setup invalid"},
        {"no strip offsets", 0, [](KVDNGTestWriter& w) { w.removeTag(StripOffsets); },
         "cd_locateRows - DNG strip setup invalid"},
        {"no strip byte counts", 0, [](KVDNGTestWriter& w) { w.removeTag(StripByteCounts); },
         "cd_locateRows - DNG strip setup invalid"},
        {"rows shorter than their samples", 0,
         [](KVDNGTestWriter& w) { w.setTag(StripByteCounts, TIFF_LONG, {double(w.height * (w.rowByteCount() - 1))}); },
         "cd_locateRows - DNG strip setup invalid"},
        {"a row at offset 7", 0, [](KVDNGTestWriter& w) { w.setTag(StripOffsets, TIFF_LONG, {7}); },
         "cd_locateRows - DNG row offset error"},
        {"a row at offset 8", 0, [](KVDNGTestWriter& w) { w.setTag(StripOffsets, TIFF_LONG, {8}); }, ""},
        {"a strip past the end", 0, [](KVDNGTestWriter& w) { w.setTag(StripOffsets, TIFF_LONG, {4294967295.0}); },
         "cd_locateRows - DNG row offset error"},
        {"tiled", 0, [](KVDNGTestWriter& w) { w.setTag(TileOffsets, TIFF_LONG, {8}); },
         "cd_locateRows - Tiles are not supported"},
    };
    for (const Case& c : cases) {
        KVDNGTestWriter writer(24, 6, 16);
        writer.setRowsPerStrip(c.rowsPerStrip);
        // Taken before the setup runs, so the clip keeps valid tags and a refusal has to come from
        // the frame, not from configure.
        std::vector<char> clip = writer.charBytes();
        if (c.setup) {
            c.setup(writer);
        }
        std::vector<char> frame = writer.charBytes();
        cd_ScanLineAccess rows;
        EXPECT_EQ(locateAgainst(clip, frame, &rows), c.thrown) << c.name;
        if (c.thrown.empty()) {
            ASSERT_EQ(rows.imageHeight, 6u) << c.name;
            for (uint32_t y = 0; y < 6; ++y) {
                // The offset-8 case overrides the tag itself, so its rows are expected from byte 8
                // and not from where the writer reports its pixels.
                uint64_t start = std::string(c.name) == "a row at offset 8" ? 8 : writer.imageDataOffset();
                // Addresses are compared, not contents, which proves that the rows are found in
                // place and not copied.
                EXPECT_EQ(rows.getRow(y), frame.data() + start + y * writer.rowByteCount()) << c.name << " row " << y;
            }
        } else {
            EXPECT_EQ(rows.imageHeight, 0u) << "a failing frame leaves the access as it was";
        }
    }

    // The last row may end exactly at the buffer's end, not one byte beyond.
    KVDNGTestWriter writer(24, 6, 10);
    // At 10 bits a row of 24 samples is 30 bytes. The clip is read from the full buffer in both
    // calls; only the size passed to locateRows shrinks, which puts the end of row 5 one byte
    // outside.
    std::vector<char> frame = writer.charBytes();
    EXPECT_EQ(locateAgainst(frame, frame), "");
    EXPECT_EQ(locateAgainst(frame, frame, nullptr, frame.size() - 1), "cd_locateRows - DNG row offset error");
}

TEST(KVDNGLocateRows, RefusesFramesThatDoNotMatchTheClip)
{
    // The writers below each depart from this clip in a single property, so the text tells which
    // check fired.
    KVDNGTestWriter writer(24, 6, 12);
    std::vector<char> clip = writer.charBytes();
    KVDNGTestWriter wider(25, 6, 12);
    EXPECT_EQ(locateAgainst(clip, wider.charBytes()), "cd_locateRows - image width invalid");
    KVDNGTestWriter taller(24, 7, 12);
    EXPECT_EQ(locateAgainst(clip, taller.charBytes()), "cd_locateRows - image height invalid");
    KVDNGTestWriter deeper(24, 6, 14);
    // The same text covers a depth that is positive but unlike the clip's, here 14 against 12.
    EXPECT_EQ(locateAgainst(clip, deeper.charBytes()), "cd_locateRows - bitsPerSample <= 0");
    KVDNGTestWriter jpeg(24, 6, 12);
    jpeg.setCompression(7);
    EXPECT_EQ(locateAgainst(clip, jpeg.charBytes()), "cd_locateRows - illegal compression");
    KVDNGTestWriter rgb(24, 6, 12);
    rgb.setTag(PhotometricInterpretation, TIFF_SHORT, {2});
    EXPECT_EQ(locateAgainst(clip, rgb.charBytes()), "cd_locateRows - illegal photometric");
    KVDNGTestWriter big(24, 6, 12);
    big.setBigEndian(true);
    EXPECT_EQ(locateAgainst(clip, big.charBytes()), "cd_locateRows - illegal byteOrder");
    KVDNGTestWriter noWidth(24, 6, 12);
    // A missing width is refused with the same text as a different one.
    noWidth.removeTag(ImageWidth);
    EXPECT_EQ(locateAgainst(clip, noWidth.charBytes()), "cd_locateRows - image width invalid");
    // These bytes start with neither of the TIFF byte order marks, so the parser throws before
    // anything is compared with the clip, and its text passes through the locator unchanged.
    std::vector<char> garbage(200, 'x');
    EXPECT_EQ(locateAgainst(clip, garbage), "cd_parseTiff - illegal byte order tag");
    // A big-endian clip locates its own frames; the rows are not swapped.
    cd_ScanLineAccess rows;
    std::vector<char> bigFrame = big.charBytes();
    EXPECT_EQ(locateAgainst(bigFrame, bigFrame, &rows), "");
    EXPECT_EQ(std::memcmp(rows.getRow(3), big.rowBytes(3).data(), big.rowByteCount()), 0);
}

TEST(KVDNGLocateRows, ConfigureChecksTheClipRecord)
{
    KVDNGTestWriter writer(24, 6, 12);
    cd_DNGTags tags = clipTags(writer.charBytes());
    struct Case
    {
        const char* name;
        std::function<void(cd_DNGTags&)> change;
        std::string thrown;
    };
    // The cases after the first alter one field of a valid record. Photometric 2 is accepted at
    // this stage, although a frame with 2 is refused against a clip that has another value: that
    // match is made in locateRows.
    const std::vector<Case> cases = {
        {"as read", [](cd_DNGTags&) {}, ""},
        {"no width", [](cd_DNGTags& t) { t.imageWidth = 0; }, "cd_locateRows - the DNG image dimensions are invalid."},
        {"no height", [](cd_DNGTags& t) { t.imageHeight = 0; }, "cd_locateRows - the DNG image dimensions are invalid."},
        {"no bits", [](cd_DNGTags& t) { t.bitsPerSample = 0; }, "cd_locateRows - the 'bitsPerSample' tag cannot be 0"},
        {"no compression", [](cd_DNGTags& t) { t.compression = 0; }, "cd_locateRows - illegal compression setting"},
        {"no photometric", [](cd_DNGTags& t) { t.photometric = 0; }, "cd_locateRows - illegal photometric setting"},
        {"no byte order", [](cd_DNGTags& t) { t.byteOrder = 0; }, "cd_locateRows - illegal byteOrder setting"},
        {"photometric 2", [](cd_DNGTags& t) { t.photometric = 2; }, ""},
        {"lossless JPEG", [](cd_DNGTags& t) { t.compression = 7; }, "cd_locateRows - only uncompressed DNG is supported"},
        {"tiled", [](cd_DNGTags& t) { t.tileWidth = 256; }, "cd_locateRows - Tiles are not supported"},
    };
    for (const Case& c : cases) {
        // The change goes to a copy, so the cases do not build on each other.
        cd_DNGTags changed = tags;
        c.change(changed);
        cd_locateRows locator;
        // The inner check runs only when configure returns; after a throw the text alone decides.
        EXPECT_EQ(kvdngThrownText([&] { EXPECT_EQ(locator.configure(changed), 0); }), c.thrown) << c.name;
        // A refused configure therefore still changes the locator.
        EXPECT_EQ(locator.imageWidth, changed.imageWidth) << "recorded before the checks";
    }

    // A lossless-JPEG clip, written with a dummy payload: refused at configure, and a locator
    // whose configure refused it refuses its frames too.
    KVDNGTestWriter jpeg(24, 6, 12);
    jpeg.setCompression(7);
    std::vector<char> jpegBytes = jpeg.charBytes();
    cd_DNGTags jpegTags = clipTags(jpegBytes);
    cd_locateRows locator;
    EXPECT_EQ(kvdngThrownText([&] { locator.configure(jpegTags); }), "cd_locateRows - only uncompressed DNG is supported");
    cd_ScanLineAccess rows;
    DynamicMetadata metadata;
    // The frame is the very one the clip record was read from, so agreeing with the clip is not
    // enough: locateRows has to refuse compressed data by itself.
    EXPECT_EQ(kvdngThrownText([&] { locator.locateRows(jpegBytes.data(), jpegBytes.size(), rows, metadata); }),
              "cd_locateRows - only uncompressed DNG is supported");

    // The pointer and the size are tested even on a locator that was never configured. With both
    // valid the frame then fails on its height, as no clip was recorded.
    cd_locateRows fresh;
    std::vector<char> frame = writer.charBytes();
    EXPECT_EQ(kvdngThrownText([&] { fresh.locateRows(nullptr, 10, rows, metadata); }),
              "cd_locateRows - the input image buffer may not be nil");
    EXPECT_EQ(kvdngThrownText([&] { fresh.locateRows(frame.data(), 0, rows, metadata); }),
              "cd_locateRows - the input image buffer size may not be zero");
    EXPECT_EQ(kvdngThrownText([&] { fresh.locateRows(frame.data(), frame.size(), rows, metadata); }),
              "cd_locateRows - image height invalid");
}

TEST(KVDNGLocateRows, PerFrameMetadataAndStatistics)
{
    KVDNGTestWriter writer(24, 6, 16);
    std::vector<char> clip = writer.charBytes();
    cd_DNGTags tags = clipTags(clip);
    cd_locateRows locator;
    // One locator serves all frames of this test, so its byte count adds up across them.
    locator.configure(tags);
    struct Case
    {
        std::vector<uint8_t> timeCodes;
        bool copied;
    };
    // Eight bytes make one time code: 3 bytes are ignored, and 16 supply just their first eight.
    const std::vector<Case> cases = {{{}, false},
                                     {{1, 2, 3}, false},
                                     {{1, 2, 3, 4, 5, 6, 7, 8}, true},
                                     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, true}};
    for (const Case& c : cases) {
        KVDNGTestWriter frameWriter(24, 6, 16);
        if (!c.timeCodes.empty()) {
            frameWriter.setTimeCodes(c.timeCodes);
        }
        frameWriter.setImageNumber(9);
        frameWriter.setAscii(DateTimeOriginal, "2026:12:18 06:00:00", false);
        std::vector<char> frame = frameWriter.charBytes();
        cd_ScanLineAccess rows;
        DynamicMetadata metadata;
        // Two recognisable values, so that a time code left alone can be told from one overwritten
        // with zeros.
        metadata.timeCode = timecode(0xAAAAAAAA, 0xBBBBBBBB);
        ASSERT_EQ(locator.locateRows(frame.data(), frame.size(), rows, metadata), 0);
        EXPECT_EQ(metadata.imageNumber, 9u);
        EXPECT_EQ(metadata.dateTime, "2026:12:18 06:00:00");
        if (c.copied) {
            // The bytes 1 2 3 4 form 0x04030201 when the lowest byte comes first. In the 16-byte
            // case the same result shows that the second code is not used.
            EXPECT_EQ(metadata.timeCode.timeAndFlags, 0x04030201u);
            EXPECT_EQ(metadata.timeCode.userData, 0x08070605u);
        } else {
            EXPECT_EQ(metadata.timeCode.timeAndFlags, 0xAAAAAAAAu) << c.timeCodes.size() << " bytes";
        }
    }
    // Four frames of 6 rows at 4 bytes each make 96; the next frame brings the count to 120.
    EXPECT_EQ(locator.stats().bytesProcessed, 4u * 4u * 6u);
    // A frame without any of the three leaves empty values, not the previous frame's.
    cd_ScanLineAccess rows;
    DynamicMetadata metadata;
    ASSERT_EQ(locator.locateRows(clip.data(), clip.size(), rows, metadata), 0);
    EXPECT_EQ(metadata.imageNumber, 0u);
    EXPECT_TRUE(metadata.dateTime.empty());
    EXPECT_EQ(locator.stats().bytesProcessed, 5u * 4u * 6u);
    KVDNGTestWriter wider(25, 6, 16);
    std::vector<char> bad = wider.charBytes();
    // The refusals are plain C strings, so a caller that catches only std::exception would not
    // stop them.
    EXPECT_THROW(locator.locateRows(bad.data(), bad.size(), rows, metadata), const char*);
    EXPECT_EQ(locator.stats().bytesProcessed, 5u * 4u * 6u) << "a failed frame adds nothing";
    // rows was filled by the frame before; a refusal must neither clear it nor leave it half
    // filled.
    EXPECT_EQ(rows.imageHeight, 6u);

    EXPECT_EQ(rows.getRow(5), clip.data() + writer.imageDataOffset() + 5 * writer.rowByteCount());
    // Row numbers run from 0 to 5 here, so 6 is the first one refused.
    EXPECT_EQ(kvdngThrownText([&] { rows.getRow(6); }), "row < imageHeight");
    cd_ScanLineAccess empty;
    EXPECT_EQ(kvdngThrownText([&] { empty.getRow(0); }), "imageHeight > 0");
    std::vector<const char*> table = {clip.data()};
    EXPECT_EQ(empty.configure(table), 0);
    EXPECT_EQ(empty.getRow(0), clip.data());
    // Handing an access its own table must not lose the row, as would happen if configure cleared
    // rowTable before copying from it.
    EXPECT_EQ(empty.configure(empty.rowTable), 0);
    EXPECT_EQ(empty.imageHeight, 1u);
}
