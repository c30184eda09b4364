/*
 * Checks how DNG metadata is read into a cd_DNGTags record, printed from it and turned into
 * decoding geometry. A KVDNGTestWriter builds a small file in memory, a cd_parseTiff is configured
 * on its bytes, and the record's readers pull tags out of that parser and fill defaults for absent
 * ones. cd_DecodeDNGTags then takes a record and writes the clipped active area, crop and camera
 * matrix back into it. KVDNGCapturedLines collects the diagnostic text, so it has to be alive
 * before the call whose output is wanted.
 */
#include "decoders/cinemadng/DNGprocessor/KRXYCoordinate.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

namespace {

// The record readAllTags fills from the writer's file; diagnostic lines are swallowed.
cd_DNGTags readAll(const KVDNGTestWriter& writer, int32_t* status = nullptr)
{
    KVDNGCapturedLines lines;
    // The parser is given a raw pointer and a size, so this buffer has to stay in scope until the
    // reads are done. The record is returned by value and outlives both.
    std::vector<char> bytes = writer.charBytes();
    cd_parseTiff parser;
    parser.configure(bytes.data(), bytes.size());
    cd_DNGTags tags;
    int32_t result = tags.readAllTags(parser, false);
    if (status) {
        *status = result;
    }
    return tags;
}

}

TEST(KVDNGTags, ReadAllTagsFillsTheRecordAndTheDefaults)
{
    KVDNGTestWriter writer(4112, 2176, 12);
    // With 0 the file ends up with a single strip, and rowsPerStrip reads back as the full height
    // of 2176.
    writer.setRowsPerStrip(0);
    // The order is top, left, bottom, right. That gives 2168 - 8 = 2160 rows and 4112 - 16 = 4096
    // columns, which is where the default crop size expected below comes from.
    writer.setActiveArea(8, 16, 2168, 4112);
    writer.setBlackLevel({256});
    writer.setFrameRate(24000, 1001);
    // Two groups of eight bytes that differ in their first byte. The record keeps them as one flat
    // list of 16.
    writer.setTimeCodes({0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0, 0x13, 0x34, 0x56, 0x10, 0, 0, 0, 0});
    writer.setImageNumber(42);
    writer.setAscii(DateTimeOriginal, "2026:12:18 05:00:00", false);
    writer.setColorMatrix1({1, 0, 0, 0, 1, 0, 0, 0, 1});
    writer.setCalibrationIlluminant1(21);
    writer.setAsShotNeutral({0.5, 1, 0.7});
    // Starts at a value other than success, so the check for 0 proves that readAll stored a
    // result.
    int32_t status = -1;
    cd_DNGTags tags = readAll(writer, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tags.imageWidth, 4112u);
    EXPECT_EQ(tags.imageHeight, 2176u);
    EXPECT_EQ(tags.bitsPerSample, 12);
    EXPECT_EQ(tags.compression, 1);
    EXPECT_EQ(tags.photometric, 32803);
    EXPECT_EQ(tags.byteOrder, 0x4949);
    EXPECT_EQ(tags.make, "Korvane");
    EXPECT_EQ(tags.cameraModel, "Korvane Test");
    EXPECT_EQ(tags.dngVersion, (std::vector<uint8_t>{1, 4, 0, 0}));
    EXPECT_EQ(tags.CFAPattern, (std::vector<uint8_t>{0, 1, 1, 2}));
    EXPECT_EQ(tags.CFARepeatPatternDim, (std::vector<uint16_t>{2, 2}));
    EXPECT_EQ(tags.activeArea, (std::vector<uint32_t>{8, 16, 2168, 4112}));
    EXPECT_EQ(tags.defaultCropOrigin, (std::vector<float>{0, 0}));
    // Crop pairs run width first, the reverse of the row-first order in activeArea.
    EXPECT_EQ(tags.defaultCropSize, (std::vector<float>{4096, 2160}));
    EXPECT_EQ(tags.blackLevel, (std::vector<float>{256}));
    EXPECT_EQ(tags.blackLevelRepeatDim, (std::vector<uint16_t>{1, 1}));
    // The writer was given no white level, so this is the default, the largest 12-bit value: 2^12
    // - 1 = 4095.
    EXPECT_EQ(tags.whiteLevel, (std::vector<uint32_t>{4095}));
    EXPECT_EQ(tags.rowsPerStrip, 2176u);
    EXPECT_EQ(tags.stripOffsets.size(), 1u);
    EXPECT_TRUE(tags.hasFrameRate);
    EXPECT_EQ(tags.frameRate.n, 24000);
    EXPECT_EQ(tags.frameRate.d, 1001);
    EXPECT_EQ(tags.timeCodes.size(), 16u);
    EXPECT_EQ(tags.imageNumber, 42u);
    EXPECT_EQ(tags.dateTimeOriginal, "2026:12:18 05:00:00");
    EXPECT_EQ(tags.xyz2rgbMatrix1.size(), 9u);
    EXPECT_FLOAT_EQ(tags.xyz2rgbMatrix1[0], 1.0f);
    EXPECT_TRUE(tags.hasCalibrationIlluminant1);
    EXPECT_EQ(tags.calibrationIlluminant1, 21);
    EXPECT_FALSE(tags.hasCalibrationIlluminant2);
    EXPECT_EQ(tags.asShotNeutral.size(), 3u);
    EXPECT_EQ(tags.orientation, 1u);
    EXPECT_EQ(tags.planarConfig, 1);
    EXPECT_EQ(tags.samplesPerPixel, 1);
    EXPECT_GT(tags.stats().timeDataProcessing, 0.0f);
    // Reading tags leaves this matrix empty; cd_DecodeDNGTags::configure is what fills it.
    EXPECT_EQ(tags.CameraToXYZMtx.size(), 0u);

    // A copy holds every field, the derived ones included.
    tags.CameraToXYZMtx = std::valarray<float>(1.0f, 9);
    tags.inputRows = 5;
    cd_DNGTags copy;
    // Gives the target seven old values while the source has none, so the size of 0 checked below
    // shows that assignment replaces the array and doesn't leave stale contents behind.
    copy.CameraXYZWhitePoint = std::valarray<float>(2.0f, 7);
    copy = tags;
    EXPECT_EQ(copy.CameraToXYZMtx.size(), 9u);
    EXPECT_EQ(copy.CameraXYZWhitePoint.size(), 0u);
    EXPECT_EQ(copy.inputRows, 5);
    EXPECT_EQ(copy.timeCodes, tags.timeCodes);
}

// Each case alters one basic 4096 x 2160, 12-bit file through setup, reads it with readAllTags and
// lets check inspect the record. An empty setup means the basic file already lacks the tag in
// question.
TEST(KVDNGTags, DefaultsForAbsentTags)
{
    struct Case
    {
        const char* name;
        std::function<void(KVDNGTestWriter&)> setup;
        std::function<void(const cd_DNGTags&)> check;
    };
    const std::vector<Case> cases = {
        {"no ActiveArea", [](KVDNGTestWriter&) {},
         [](const cd_DNGTags& t) {
             // Without the tag the area spans the whole image, as top 0, left 0, bottom = height,
             // right = width.
             EXPECT_EQ(t.activeArea, (std::vector<uint32_t>{0, 0, 2160, 4096}));
             EXPECT_EQ(t.defaultCropSize, (std::vector<float>{4096, 2160}));
         }},
        {"ActiveArea [8, 16, 1088, 1936]", [](KVDNGTestWriter& w) { w.setActiveArea(8, 16, 1088, 1936); },
         [](const cd_DNGTags& t) {
             // The crop size follows the active area and not the image: 1936 - 16 = 1920 wide,
             // 1088 - 8 = 1080 high.
             EXPECT_EQ(t.defaultCropSize, (std::vector<float>{1920, 1080}));
         }},
        {"crop origin without size",
         [](KVDNGTestWriter& w) {
             w.setActiveArea(8, 16, 1088, 1936);
             w.setTag(DefaultCropOrigin, TIFF_LONG, {4, 2});
         },
         [](const cd_DNGTags& t) {
             // A given origin is taken off the default size: 1920 - 4 = 1916 and 1080 - 2 = 1078.
             EXPECT_EQ(t.defaultCropSize, (std::vector<float>{1916, 1078}));
         }},
        {"no WhiteLevel at 16 bits", [](KVDNGTestWriter& w) { w.setTag(BitsPerSample, TIFF_SHORT, {16}); },
         [](const cd_DNGTags& t) { EXPECT_EQ(t.whiteLevel, (std::vector<uint32_t>{65535})); }},
        {"no WhiteLevel at 32 bits", [](KVDNGTestWriter& w) { w.setTag(BitsPerSample, TIFF_SHORT, {32}); },
         [](const cd_DNGTags& t) { EXPECT_EQ(t.whiteLevel, (std::vector<uint32_t>{4294967295u})); }},
        {"no WhiteLevel at 12 bits", [](KVDNGTestWriter&) {},
         [](const cd_DNGTags& t) { EXPECT_EQ(t.whiteLevel, (std::vector<uint32_t>{4095})); }},
        {"no BitsPerSample", [](KVDNGTestWriter& w) { w.removeTag(BitsPerSample); },
         [](const cd_DNGTags& t) { EXPECT_EQ(t.whiteLevel, (std::vector<uint32_t>{0})); }},
        {"three-value BitsPerSample",
         [](KVDNGTestWriter& w) {
             // A count of three is not accepted for this single-value field. It stays 0, and the
             // white level derived from it becomes 2^0 - 1 = 0.
             w.setTag(BitsPerSample, TIFF_SHORT, {12, 12, 12});
         },
         [](const cd_DNGTags& t) {
             EXPECT_EQ(t.bitsPerSample, 0);
             EXPECT_EQ(t.whiteLevel, (std::vector<uint32_t>{0}));
         }},
        {"RowsPerStrip beyond the height", [](KVDNGTestWriter& w) { w.setTag(RowsPerStrip, TIFF_LONG, {4294967295.0}); },
         [](const cd_DNGTags& t) { EXPECT_EQ(t.rowsPerStrip, 2160u); }},
        {"no Orientation, SamplesPerPixel, PlanarConfiguration",
         [](KVDNGTestWriter& w) {
             w.removeTag(SamplesPerPixel);
             w.removeTag(PlanarConfiguration);
         },
         [](const cd_DNGTags& t) {
             // These defaults belong to readAllTags; readCoreTags on its own leaves an absent
             // samplesPerPixel at 0.
             EXPECT_EQ(t.orientation, 1u);
             EXPECT_EQ(t.samplesPerPixel, 1);
             EXPECT_EQ(t.planarConfig, 1);
         }},
        {"no BlackLevel", [](KVDNGTestWriter&) {},
         [](const cd_DNGTags& t) {
             EXPECT_EQ(t.blackLevel, (std::vector<float>{0}));
             EXPECT_EQ(t.blackLevelRepeatDim, (std::vector<uint16_t>{1, 1}));
         }},
        {"no FrameRate", [](KVDNGTestWriter&) {},
         [](const cd_DNGTags& t) {
             // Callers tell an absent rate by the flag. The stored 0/1 still has a nonzero
             // denominator.
             EXPECT_FALSE(t.hasFrameRate);
             EXPECT_EQ(t.frameRate.n, 0);
             EXPECT_EQ(t.frameRate.d, 1);
         }},
        {"FrameRate with two values",
         [](KVDNGTestWriter& w) {
             // Four numbers form two rationals, 24/1 and 25/1. A rate with more than one value is
             // treated as absent; the first one is not picked.
             w.setTag(FrameRate, TIFF_SRATIONAL, {24, 1, 25, 1}, false);
         },
         [](const cd_DNGTags& t) { EXPECT_FALSE(t.hasFrameRate); }},
        {"black level pattern with deltas",
         [](KVDNGTestWriter& w) {
             w.setBlackLevel({256, 257, 258, 259.5}, 2, 2);
             w.setBlackLevelDeltas({0.5, -0.5}, {1, 2, 3});
         },
         [](const cd_DNGTags& t) {
             // The deltas stay in blackLevelH and blackLevelV and are not added into the pattern,
             // so code using the black level has to combine them itself.
             EXPECT_EQ(t.blackLevel, (std::vector<float>{256, 257, 258, 259.5}));
             EXPECT_EQ(t.blackLevelRepeatDim, (std::vector<uint16_t>{2, 2}));
             EXPECT_EQ(t.blackLevelH, (std::vector<float>{0.5, -0.5}));
             EXPECT_EQ(t.blackLevelV, (std::vector<float>{1, 2, 3}));
         }},
    };
    for (const Case& c : cases) {
        KVDNGTestWriter writer(4096, 2160, 12);
        writer.setRowsPerStrip(0);
        writer.setSamples([](uint32_t, uint32_t) { return 0u; });
        // Runs after the common settings so that a case can override them.
        c.setup(writer);
        // The expectations sit in shared lambdas, so the case name has to be attached to a failure
        // here.
        SCOPED_TRACE(c.name);
        c.check(readAll(writer));
    }
}

// A missing CFAPattern makes readAllTags return 1010 and print one line, yet the remaining tags
// are still read and defaulted. A nonzero status therefore doesn't mean an empty record.
TEST(KVDNGTags, MissingCFAPatternIsReportedAfterAllReads)
{
    KVDNGTestWriter writer(16, 4, 16);
    writer.removeTag(CFAPattern);
    writer.setWhiteLevel({1000});
    std::vector<char> bytes = writer.charBytes();
    cd_parseTiff parser;
    parser.configure(bytes.data(), bytes.size());
    cd_DNGTags tags;
    // Captured here and not through readAll, which would discard the text being compared.
    KVDNGCapturedLines lines;
    EXPECT_EQ(tags.readAllTags(parser, false), 1010);
    EXPECT_EQ(lines.joined(), "CFAPattern read error  1010\n");
    EXPECT_EQ(tags.whiteLevel, (std::vector<uint32_t>{1000}));
    EXPECT_EQ(tags.activeArea, (std::vector<uint32_t>{0, 0, 4, 16}));
}

// One record is reused over two files, as when stepping through frames. The partial readers
// overwrite their own group of fields, leave the rest as they were, and skip the defaults and
// limits that readAllTags applies.
TEST(KVDNGTags, PartialReadersTouchOnlyTheirFields)
{
    KVDNGTestWriter first(16, 4, 16);
    first.setImageNumber(7);
    first.setAscii(DateTimeOriginal, "first", false);
    first.setTimeCodes({1, 2, 3, 4, 5, 6, 7, 8});
    // Deliberately larger than the height of 4. readAllTags would cut it down to the height, while
    // readStorageTags keeps 100.
    first.setTag(RowsPerStrip, TIFF_LONG, {100});
    std::vector<char> a = first.charBytes();
    KVDNGTestWriter second(16, 4, 16);
    second.removeTag(SamplesPerPixel);
    // Both buffers stay alive side by side, because the parser is pointed from one to the other
    // further down.
    std::vector<char> b = second.charBytes();

    cd_parseTiff parser;
    cd_DNGTags tags;
    parser.configure(a.data(), a.size());
    tags.readDynamicMetadataTags(parser);
    tags.readStorageTags(parser);
    EXPECT_EQ(tags.imageNumber, 7u);
    EXPECT_EQ(tags.dateTimeOriginal, "first");
    EXPECT_EQ(tags.timeCodes.size(), 8u);
    EXPECT_EQ(tags.rowsPerStrip, 100u) << "not limited to the height here";

    // Marker values that neither file contains; finding them again after readCoreTags shows it
    // didn't touch these fields.
    tags.CFAPattern = {9};
    tags.whiteLevel = {5};
    parser.configure(b.data(), b.size());
    EXPECT_EQ(tags.readCoreTags(parser), 0);
    EXPECT_EQ(tags.samplesPerPixel, 0) << "no default here";
    EXPECT_EQ(tags.CFAPattern, (std::vector<uint8_t>{9}));
    EXPECT_EQ(tags.whiteLevel, (std::vector<uint32_t>{5}));
    EXPECT_EQ(tags.readDynamicMetadataTags(parser), 0);
    // Dynamic fields absent from the second file are reset, so 7 and "first" from the previous one
    // can't leak into this frame.
    EXPECT_EQ(tags.imageNumber, 0u);
    EXPECT_TRUE(tags.dateTimeOriginal.empty());
    EXPECT_TRUE(tags.timeCodes.empty());
}

TEST(KVDNGTags, DiagnosticPrinters)
{
    cd_DNGTags tags;
    tags.imageWidth = 4096;
    tags.stripOffsets = {8, 16};
    tags.CFAPattern = {0, 1, 1, 2};
    // Array elements print with six significant digits, so 12345678 shows as 1.23457e+07.
    tags.stripByteCounts = {12345678};
    tags.linearizationTable.assign(4096, 3);
    // One byte short of the eight that the tc line needs, so that line is left out.
    tags.timeCodes = {0x12, 0x34, 0x56, 0x10, 0, 0, 0};
    tags.make = "Korvane";
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(tags.debugPrintTags(), 0);
        const std::vector<std::string>& l = lines.lines();
        ASSERT_GT(l.size(), 60u);
        EXPECT_EQ(l[0], "Display of important tags: ");
        // Finds a line by its label, which the printer right-aligns in 24 columns: "imageWidth"
        // has 10 characters and so gets 14 spaces. Comparing the padding too keeps "make" from
        // matching a longer label with the same ending. Labels must not exceed 24 characters, or
        // the subtraction wraps around.
        auto line = [&](const std::string& label) {
            for (const std::string& s : l) {
                if (s.size() >= 24 && s.substr(0, 24) == std::string(24 - label.size(), ' ') + label) {
                    return s;
                }
            }
            return std::string("missing ") + label;
        };
        EXPECT_EQ(line("imageWidth"), std::string(14, ' ') + "imageWidth   = 4096");
        EXPECT_EQ(line("stripOffsets"), std::string(12, ' ') + "stripOffsets[2]={ 8, 16 }");
        EXPECT_EQ(line("stripByteCounts"), std::string(9, ' ') + "stripByteCounts[1]={ 1.23457e+07 }");
        EXPECT_EQ(line("CFAPattern"), std::string(14, ' ') + "CFAPattern[4]={ 0, 1, 1, 2 }");
        EXPECT_EQ(line("linearizationTable"),
                  std::string(6, ' ') + "linearizationTable[4096]={ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 ... }");
        EXPECT_EQ(line("make"), std::string(20, ' ') + "make   = Korvane");
        EXPECT_EQ(line("model"), std::string(19, ' ') + "model   = ");
        EXPECT_EQ(line("subIFDs"), std::string(17, ' ') + "subIFDs[0]={  }");
        EXPECT_EQ(line("frameRate"), std::string(15, ' ') + "frameRate   = 0/1");
        EXPECT_EQ(line("tc"), "missing tc") << "7 bytes of time codes";
        EXPECT_EQ(l.back(), std::string(19, ' ') + "tStop[0]={  }");
    }
    tags.timeCodes.push_back(0);
    tags.frameRate = srational(25, 1);
    std::vector<uint32_t> twenty(20, 1);
    // Exactly 20 entries still print in full; the 21st, added later, brings the trailing dots. The
    // linearization table above is cut after ten.
    tags.stripOffsets = twenty;
    {
        KVDNGCapturedLines lines;
        tags.debugPrintTags();
        const std::vector<std::string>& l = lines.lines();
        size_t tc = 0, rate = 0, codes = 0;
        for (size_t i = 0; i < l.size(); ++i) {
            if (l[i].find("                      tc   = ") == 0) {
                tc = i;
            }
            if (l[i].find("frameRate   = ") != std::string::npos) {
                rate = i;
            }
            if (l[i].find("timeCodes[8]") != std::string::npos) {
                codes = i;
            }
        }
        ASSERT_NE(tc, 0u);
        // The first four bytes are printed in reverse order as hex: 12 34 56 10 becomes
        // 10:56:34:12.
        EXPECT_EQ(l[tc], std::string(22, ' ') + "tc   =  10:56:34:12");
        EXPECT_EQ(codes + 1, tc);
        EXPECT_EQ(tc + 1, rate);
        EXPECT_NE(lines.joined().find("stripOffsets[20]={ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }"),
                  std::string::npos);
    }
    tags.stripOffsets.push_back(1);
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(tags.debugImageTags(), 0);
        const std::vector<std::string>& l = lines.lines();
        ASSERT_EQ(l.size(), 13u);
        EXPECT_EQ(l[0], "Display of image-specific tags: ");
        EXPECT_EQ(l[7], std::string(12, ' ') +
                            "stripOffsets[21]={ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 ... }");
        // The same bytes appear in decimal here, 0x12 as 18. The label has nine characters, so it
        // starts at column 24 - 9 = 15.
        EXPECT_EQ(l[12].find("timeCodes[8]={ 18, 52, 86, 16, 0, 0, 0, 0 }"), 15u);
    }
}

// The record is filled by hand, without a file, so that configure can be given areas and crops of
// any shape. It limits the area to the image, then the crop to the area, and throws when nothing
// is left or the input is malformed.
TEST(KVDNGTags, DecoderDerivesActiveAreaAndCrop)
{
    struct Case
    {
        const char* name;
        uint32_t width, height;
        std::vector<uint32_t> activeArea;
        std::vector<float> origin, size;
        std::vector<int32_t> expected; // top, left, inputRows, inputCols, cropTop, cropLeft, outputRows, outputCols
        // Empty when configure has to succeed, otherwise the complete text of the exception.
        std::string thrown;
    };
    // In "area beyond the image", bottom 60 and right 120 are cut to 50 and 100, leaving 50 - 2 =
    // 48 rows and 100 - 4 = 96 columns, and the 200 x 200 crop shrinks to that. Half-pixel origins
    // round up: 7.5 gives cropTop 8 and 8.5 gives cropLeft 9. "Origin below the image" cuts bottom
    // to 50 under a top of 60, so the row count is negative and fails the same check as an empty
    // area.
    const std::vector<Case> cases = {
        {"whole image", 4096, 2160, {0, 0, 2160, 4096}, {0, 0}, {4096, 2160}, {0, 0, 2160, 4096, 0, 0, 2160, 4096}, ""},
        {"main road", 4112, 2176, {8, 16, 2168, 4112}, {0, 0}, {4096, 2160}, {8, 16, 2160, 4096, 0, 0, 2160, 4096}, ""},
        {"area beyond the image", 100, 50, {2, 4, 60, 120}, {0, 0}, {200, 200}, {2, 4, 48, 96, 0, 0, 48, 96}, ""},
        {"half-pixel origin", 100, 50, {0, 0, 50, 100}, {8.5f, 7.5f}, {80, 40}, {0, 0, 50, 100, 8, 9, 40, 80}, ""},
        {"crop beyond the area", 100, 50, {0, 0, 50, 100}, {10, 10}, {100, 50}, {0, 0, 50, 100, 10, 10, 40, 90}, ""},
        {"three values", 100, 50, {0, 0, 50}, {0, 0}, {100, 50}, {}, "activeArea.size() == 4"},
        {"empty rows", 100, 50, {50, 0, 50, 100}, {0, 0}, {100, 50}, {}, "inputRows > 0"},
        {"origin below the image", 100, 50, {60, 0, 80, 100}, {0, 0}, {100, 50}, {}, "inputRows > 0"},
        {"empty columns", 100, 50, {0, 100, 50, 100}, {0, 0}, {100, 50}, {}, "inputCols > 0"},
        {"crop past the rows", 100, 50, {0, 0, 50, 100}, {0, 50}, {100, 50}, {}, "outputRows > 0"},
        {"crop past the columns", 100, 50, {0, 0, 50, 100}, {100, 0}, {100, 50}, {}, "outputCols > 0"},
        {"negative origin", 100, 50, {0, 0, 50, 100}, {-2, 0}, {100, 50}, {}, "cd_DecodeDNGTags - crop origin outside the active area"},
        {"short crop size", 100, 50, {0, 0, 50, 100}, {0, 0}, {100}, {}, "cd_DecodeDNGTags - default crop needs two values"},
    };
    for (const Case& c : cases) {
        cd_DNGTags tags;
        tags.imageWidth = c.width;
        tags.imageHeight = c.height;
        tags.activeArea = c.activeArea;
        tags.defaultCropOrigin = c.origin;
        tags.defaultCropSize = c.size;
        tags.xyz2rgbMatrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        cd_DecodeDNGTags decoder;
        // configure writes its results into the record passed in, which is why the checks below
        // look at tags and not at the decoder.
        std::string thrown = kvdngThrownText([&] { EXPECT_EQ(decoder.configure(tags, false), 0); });
        EXPECT_EQ(thrown, c.thrown) << c.name;
        if (c.thrown.empty()) {
            std::vector<int32_t> got = {tags.activeAreaTop, tags.activeAreaLeft, tags.inputRows,  tags.inputCols,
                                        tags.cropTop,       tags.cropLeft,       tags.outputRows, tags.outputCols};
            EXPECT_EQ(got, c.expected) << c.name;
            EXPECT_EQ(tags.CameraToXYZMtx.size(), 9u);
        }
    }
    KRXYCoordinate xy = KRXYCoordinateMake(0.3127, 0.329);
    // Compared without tolerance, so the coordinates have to be stored in double precision; 0.3127
    // rounded to float would fail.
    EXPECT_EQ(xy.x, 0.3127);
    EXPECT_EQ(xy.y, 0.329);
}
