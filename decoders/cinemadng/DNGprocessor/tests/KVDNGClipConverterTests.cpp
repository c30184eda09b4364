/*
 * Runs the frame converter over small 12-bit DNGs made in memory and compares its linearised rows
 * with values computed from the sample formula. Stages ties a loader, a row locator and a
 * linearizer together; configure() takes over these settings, then rawImage must be set before a
 * frame is converted. Further tests cover thread counts, refusals, and whether converting a frame
 * in bands of rows gives the same floats as one thread going row by row.
 */
#include "decoders/cinemadng/DNGprocessor/DynamicMetadata.h"
#include "decoders/cinemadng/DNGprocessor/cd_ClipConverter.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

namespace {

KVDNGTestWriter clipWriter(uint32_t frame)
{
    KVDNGTestWriter w(40, 24, 12);
    // Top, left, bottom, right: the area has 20 rows and 32 columns, and its first sample is x =
    // 4, y = 2 of the image.
    w.setActiveArea(2, 4, 22, 36);
    w.setBlackLevel({64});
    w.setWhiteLevel({4095});
    // x + y * 40 numbers the pixels of the 40-wide image, so within a frame no two samples are
    // equal and a shifted row shows. The frame term separates the frames. Values stay between
    // black, 64, and white, 4095.
    w.setSamples([frame](uint32_t x, uint32_t y) { return 64 + (x + y * 40 + frame * 7) % 4000; });
    return w;
}

// Owns the stages that its meta points to. The pointers lead into the object itself, so it must
// not be copied or moved, and it has to outlive a converter configured from it.
struct Stages
{
    cd_imageLoader loader;
    cd_locateRows locator;
    cd_getLinearRaw linearizer;
    MetaConvertClip meta;
    cd_DNGTags tags;

    explicit Stages(const std::vector<char>& first, int32_t frames, int32_t threads = 8)
    {
        KVDNGCapturedLines quiet;
        cd_getDNGParams params;
        params.getParamsForImageData(reinterpret_cast<const unsigned char*>(first.data()), long(first.size()), tags);
        // Needs the tags already read from the first frame, so it follows the parsing above.
        locator.configure(tags);
        meta.loader = &loader;
        meta.locateRows = &locator;
        meta.linearizer = &linearizer;
        meta.frameCount = frames;
        meta.threadCount = threads;
    }
};

}

TEST(KVDNGClipConverter, ConvertsFramesFromFilesAndFromMemory)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::vector<std::string> names;
    std::vector<cd_dataBlock> blocks;
    for (uint32_t i = 0; i < 3; ++i) {
        names.push_back("f" + std::to_string(i) + ".dng");
        ASSERT_TRUE(clipWriter(i).write(folder + names.back()));
        blocks.push_back(cd_dataBlock::fromBytes(clipWriter(i).charBytes()));
    }
    // Named but not written: the fourth frame is within the clip and its file does not exist.
    names.push_back("missing.dng");
    Stages s(clipWriter(0).charBytes(), 4);
    s.loader.configure(folder, names);
    cd_ClipConverter converter;
    ASSERT_EQ(converter.configure(s.meta, s.tags, false), 0);
    EXPECT_EQ(converter.rawPixels, 20 * 32);
    EXPECT_EQ(converter.rgbValuesPerRow, 32 * 3);
    // Linearised samples are not negative here, so a pixel that was left unwritten would keep -1
    // and fail the comparison.
    std::vector<float> frame(20 * 32, -1.0f);
    converter.rawImage = frame.data();
    for (uint32_t f = 0; f < 3; ++f) {
        ASSERT_EQ(converter.convertImage(int32_t(f)), 0);
        for (int r = 0; r < 20; ++r) {
            for (int c = 0; c < 32; ++c) {
                uint32_t x = uint32_t(c + 4), y = uint32_t(r + 2);
                // Compared exactly, so it must round the same way: the scale 1 / (4095 - 64) is
                // rounded to float first, the product is formed in double and then rounded to
                // float. The first sample of frame 0 is 64 + 84, giving 84 / 4031, about 0.0208.
                float expected = float((double(64 + (x + y * 40 + f * 7) % 4000) - 64.0) * double(1.0f / 4031.0f));
                ASSERT_EQ(frame[size_t(r * 32 + c)], expected) << "frame " << f << " row " << r << " column " << c;
            }
        }
        // Starts at a value that is not expected back, to prove that the call writes the status.
        int32_t handleStatus = -5;
        EXPECT_TRUE(converter.isConversionComplete(converter.conversionHandle, &handleStatus));
        EXPECT_EQ(handleStatus, 0);
        EXPECT_EQ(converter.conversionHandle->frameIndex, int32_t(f));
    }
    EXPECT_EQ(converter.convertImage(3), 1005);

    std::vector<float> fromMemory(frame.size());
    converter.rawImage = fromMemory.data();
    s.loader.setImageBuffersForSequence(blocks);
    ASSERT_EQ(converter.convertImageFromImageDataWithIndex(2), 0);
    converter.rawImage = frame.data();
    // Converts frame 2 from its file again, so the comparison does not depend on what the failed
    // frame 3 left in the buffer.
    converter.convertImage(2);
    EXPECT_EQ(fromMemory, frame);
}

TEST(KVDNGClipConverter, ConfigureChecks)
{
    std::vector<char> first = clipWriter(0).charBytes();
    {
        Stages s(first, 25, 8);
        cd_ClipConverter converter;
        converter.configure(s.meta, s.tags, false);
        // configure() writes the reduced thread count back into the caller's meta as well as
        // keeping it: 8 requested threads become 3 for 25 frames, and 1 for the single frame
        // below.
        EXPECT_EQ(s.meta.threadCount, 3);
        EXPECT_EQ(converter.threadCount, 3);
    }
    {
        Stages s(first, 1, 8);
        cd_ClipConverter converter;
        converter.configure(s.meta, s.tags, false);
        EXPECT_EQ(converter.threadCount, 1);
    }
    {
        Stages s(first, 5, 0);
        cd_ClipConverter converter;
        EXPECT_EQ(converter.configure(s.meta, s.tags, false), 0);
        std::vector<float> frame(20 * 32);
        converter.rawImage = frame.data();
        s.loader.setImageBuffersForSequence({cd_dataBlock::fromBytes(first)});
        EXPECT_EQ(converter.convertImageFromImageDataWithIndex(0), 0) << "a thread count of 0 converts single frames";
    }
    {
        Stages s(first, 2, 1);
        s.meta.benchmarkRuns = 3;
        cd_ClipConverter converter;
        converter.configure(s.meta, s.tags, false);
        std::vector<float> frame(20 * 32);
        converter.rawImage = frame.data();
        s.loader.setImageBuffersForSequence({cd_dataBlock::fromBytes(first)});
        converter.convertImageFromImageDataWithIndex(0);
        // 3 runs of 20 rows of 32 floats of 4 bytes are 7680 bytes.
        EXPECT_EQ(s.linearizer.stats().bytesProcessed, 3u * 20u * 32u * 4u) << "each frame linearised three times";
    }
    {
        // Before an output buffer is set: refused after the frame was loaded and located.
        Stages s(first, 2, 1);
        cd_ClipConverter converter;
        converter.configure(s.meta, s.tags, false);
        s.loader.setImageBuffersForSequence({cd_dataBlock::fromBytes(first)});
        EXPECT_EQ(kvdngThrownText([&] { converter.convertImageFromImageDataWithIndex(0); }),
                  "cd_ClipConverter - the raw image pixel pointer may not be null");
        // Bytes counted by the locator show that the row search ran before the null output pointer
        // was refused.
        EXPECT_GT(s.locator.stats().bytesProcessed, 0u);
        EXPECT_EQ(kvdngThrownText([&] { converter.finishConversion(nullptr); }),
                  "cd_ClipConverter - conversion handle may not be null");
        EXPECT_EQ(kvdngThrownText([&] { converter.isConversionComplete(nullptr, nullptr); }),
                  "cd_ClipConverter - the conversion handle may not be null");
    }
    struct Case
    {
        const char* name;
        std::function<void(MetaConvertClip&, cd_DNGTags&)> change;
        std::string thrown;
    };
    // Each entry spoils one value of an otherwise valid setup. 7000 × 7200 is 50,400,000 samples,
    // and 33,334 columns make 100,002 RGB values per row.
    const std::vector<Case> cases = {
        {"no frames", [](MetaConvertClip& m, cd_DNGTags&) { m.frameCount = 0; },
         "cd_ClipConverter - clip duration may not be < 0"},
        {"no input rows", [](MetaConvertClip&, cd_DNGTags& t) { t.inputRows = 0; }, "cd_ClipConverter - input rows invalid"},
        {"no input columns", [](MetaConvertClip&, cd_DNGTags& t) { t.inputCols = 0; }, "cd_ClipConverter - input cols invalid"},
        {"no output rows", [](MetaConvertClip&, cd_DNGTags& t) { t.outputRows = 0; }, "cd_ClipConverter - output rows invalid"},
        {"no output columns", [](MetaConvertClip&, cd_DNGTags& t) { t.outputCols = 0; },
         "cd_ClipConverter - output cols invalid"},
        {"negative threads", [](MetaConvertClip& m, cd_DNGTags&) { m.threadCount = -1; },
         "cd_ClipConverter - number of threads invalid"},
        {"7000 × 7200 samples",
         [](MetaConvertClip&, cd_DNGTags& t) {
             t.inputRows = 7000;
             t.inputCols = 7200;
         },
         "cd_ClipConverter - number of raw pixels invalid"},
        {"33,334 output columns", [](MetaConvertClip&, cd_DNGTags& t) { t.outputCols = 33334; },
         "cd_ClipConverter - number of RGB pixels invalid"},
    };
    for (const Case& c : cases) {
        Stages s(first, 4, 1);
        // Applied after the locator was configured from the unchanged tags, so the refusal comes
        // from the converter's own checks.
        c.change(s.meta, s.tags);
        cd_ClipConverter converter;
        EXPECT_EQ(kvdngThrownText([&] { converter.configure(s.meta, s.tags, false); }), c.thrown) << c.name;
    }
}

TEST(KVDNGClipConverter, BandsOfRowsGiveTheFrameOfOneThread)
{
    // 700 rows: several bands on a machine of several cores, with a black pattern and row deltas
    // so that every row has its own constants.
    KVDNGTestWriter w(300, 700, 12);
    // Leaves 694 rows of 290 samples, which is why there are 694 vertical deltas.
    w.setActiveArea(3, 5, 697, 295);
    w.setBlackLevel({60, 64, 62, 66}, 2, 2);
    std::vector<double> deltaV;
    for (int r = 0; r < 694; ++r) {
        // With the two-row black pattern the row constants repeat every 10 rows, so a band
        // counting its rows from a wrong start gives different floats unless it is off by a
        // multiple of 10.
        deltaV.push_back(double(r % 5));
    }
    w.setBlackLevelDeltas({}, deltaV);
    w.setWhiteLevel({4095});
    // The lowest sample, 70, equals the highest black, 66 plus a delta of 4, so no value falls
    // below its black level. The highest is 3969, under white.
    w.setSamples([](uint32_t x, uint32_t y) { return 70 + (x * 13 + y * 29) % 3900; });
    const std::vector<char> bytes = w.charBytes();
    Stages s(bytes, 1);
    s.loader.setImageBuffersForSequence({cd_dataBlock::fromBytes(bytes)});
    cd_ClipConverter converter;
    ASSERT_EQ(converter.configure(s.meta, s.tags, false), 0);
    std::vector<float> banded(size_t(694) * 290, -1.0f);
    converter.rawImage = banded.data();
    ASSERT_EQ(converter.convertImageFromImageDataWithIndex(0), 0);
    EXPECT_EQ(s.linearizer.stats().bytesProcessed, uint64_t(694) * 290 * 4);

    // The same rows by one stage in one thread.
    cd_ScanLineAccess rows;
    DynamicMetadata metadata;
    ASSERT_EQ(s.locator.locateRows(bytes.data(), bytes.size(), rows, metadata), 0);
    // Filled with -2 where the banded buffer has -1, so a pixel that both paths skipped would
    // still differ.
    std::vector<float> single(banded.size(), -2.0f);
    cd_getLinearRaw stage;
    // Takes over the parameters the converter derived, so the two results can differ only through
    // the way the rows are divided up.
    stage.configure(converter.linearParameters);
    stage.rawImage = single.data();
    for (int32_t r = 0; r < 694; ++r) {
        stage.getRow(rows, r);
    }
    EXPECT_EQ(banded, single);
}
