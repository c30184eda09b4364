/*
 * Checks how DNG bytes get into memory and how their tags reach the caller's record. The loader
 * tests write small files to a temporary folder, configure cd_imageLoader with the folder and file
 * names, then fetch frames by index into its one buffer; a further test serves frames from memory
 * blocks without copying. The parameter test drives cd_getDNGParams through failing look files and
 * then a good one. Some failures are thrown with a text and others come back as a number, and the
 * tests pin down which, along with the state each leaves behind.
 */
#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_directory.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

// The stream closes on return, so the full size is on disk before a test asks for it. An existing
// file is replaced, not appended to.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Growing a file this way fills it with zero bytes, so the 128 MB limits are tested without
// writing that much data.
void resizeFile(const std::string& path, off_t size)
{
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// The trailing slash matters: the loader joins folder and file name as they are.
std::string folderOf(const QTemporaryDir& dir)
{
    return dir.path().toStdString() + "/";
}

// The loader tests' clip: "a.dng" of 1000 bytes, "b.dng" of 3000 and an empty "empty.dng".
void writeFrames(const std::string& folder)
{
    writeFile(folder + "a.dng", std::string(1000, 'a'));
    writeFile(folder + "b.dng", std::string(3000, 'b'));
    writeFile(folder + "empty.dng", "");
}

}

TEST(KVDNGImageLoader, ConfigureSizesOneBufferForTheLargestFile)
{
    QTemporaryDir dir;
    const std::string folder = folderOf(dir);
    writeFrames(folder);
    cd_imageLoader loader;
    EXPECT_EQ(kvdngThrownText([&] { loader.configure("", {"a.dng"}); }),
              "cd_imageLoader - the DNG source folder path is ''");
    EXPECT_EQ(kvdngThrownText([&] { loader.configure(folder, {}); }), "cd_imageLoader - no filenames provided");
    EXPECT_EQ(loader.bufferSize, 0u);
    // The missing and the empty file do not stop configure, because the largest size decides: 3000
    // bytes, plus a fixed 66000 of headroom.
    EXPECT_EQ(loader.configure(folder, {"a.dng", "b.dng", "missing.dng", "empty.dng"}), 0);
    EXPECT_EQ(loader.bufferSize, 3000u + 66000u);
    EXPECT_EQ(loader.currentImage, nullptr);

    // Without the trailing separator no path names a file.
    std::string noSeparator = folder.substr(0, folder.size() - 1);
    // The joined path runs the folder's name and "a.dng" together, so no file is found and the
    // largest size is not above 0. The folder is stored before that check and the buffer replaced
    // after it, hence the mixed state below.
    EXPECT_EQ(kvdngThrownText([&] { loader.configure(noSeparator, {"a.dng"}); }),
              "cd_imageLoader - the file size of the clip's largest file is in an illegal range <= 0");
    EXPECT_EQ(loader.sourceFolderPath, noSeparator) << "the new folder is kept";
    EXPECT_EQ(loader.bufferSize, 3000u + 66000u) << "the previous buffer is kept";

    writeFile(folder + "limit.dng", "");
    // Exactly 128000000 bytes is still accepted and gives 128000000 + 66000 = 128066000; one byte
    // more is refused and leaves that buffer in place.
    resizeFile(folder + "limit.dng", 128000000);
    EXPECT_EQ(loader.configure(folder, {"a.dng", "limit.dng"}), 0);
    EXPECT_EQ(loader.bufferSize, 128066000u);
    resizeFile(folder + "limit.dng", 128000001);
    EXPECT_EQ(kvdngThrownText([&] {
                  loader.configure(folder, {"a.dng", "limit.dng"});
              }),
              "cd_imageLoader - the file size of the clip's largest file is in an illegal range > 128e6");
    EXPECT_EQ(loader.bufferSize, 128066000u);
    EXPECT_EQ(cd_directory::getLargestFileSize(folder, {}), 0);
    EXPECT_EQ(cd_directory::getFileSize(folder + "missing.dng"), -1);
    EXPECT_TRUE(cd_directory::validFileName(folder + "a.dng"));
    EXPECT_FALSE(cd_directory::validFileName(folder + "missing.dng"));
}

TEST(KVDNGImageLoader, LoadsFramesIntoTheOneBuffer)
{
    QTemporaryDir dir;
    const std::string folder = folderOf(dir);
    writeFrames(folder);
    cd_imageLoader loader;
    // "grown.dng" does not exist yet but needs its place in the list now, as index 4. The buffer
    // is sized for "b.dng": 69000 bytes.
    loader.configure(folder, {"a.dng", "b.dng", "missing.dng", "empty.dng", "grown.dng"});
    const char* buffer = loader.inputBuffer.get();

    EXPECT_EQ(loader.getImageObject(1), 0);
    EXPECT_EQ(loader.currentImage, buffer);
    EXPECT_EQ(loader.currentImageSize, 3000u);
    EXPECT_EQ(std::string(loader.currentImage, 3000), std::string(3000, 'b'));
    EXPECT_EQ(loader.getImageObject(0), 0);
    EXPECT_EQ(loader.currentImageSize, 1000u);
    EXPECT_EQ(loader.currentImage[0], 'a');
    // The count adds up over successful loads, 3000 + 1000.
    EXPECT_EQ(loader.stats().bytesProcessed, 4000u);

    // A failed open adds nothing and leaves the current image as it was.
    EXPECT_EQ(loader.getImageObject(2), 1005);
    EXPECT_EQ(loader.currentImageSize, 1000u);
    EXPECT_EQ(loader.stats().bytesProcessed, 4000u);

    // An empty file is no error: the call returns 0 with a size of 0.
    EXPECT_EQ(loader.getImageObject(3), 0);
    EXPECT_EQ(loader.currentImageSize, 0u);

    // Five names make 0 to 4 the legal indexes, so these are the nearest values outside on either
    // side. The in-memory call has no blocks here and refuses both as well.
    for (int index : {-1, 5}) {
        EXPECT_EQ(kvdngThrownText([&] { loader.getImageObject(index); }),
                  "cd_imageLoader - imageNumber is not in a legal range");
        EXPECT_EQ(kvdngThrownText([&] { loader.getImageObjectFromDataBuffersWithIndex(index); }),
                  "cd_imageLoader - imageNumber is not in a legal range");
    }

    // A file that grew after configure to the buffer's size or beyond does not fit.
    writeFile(folder + "grown.dng", std::string(loader.bufferSize, 'g'));
    // A file that fills the buffer is refused even when it would just fit: 69000 bytes return 1006
    // and 68999 load. Unlike a failed open, this refusal does change currentImageSize.
    EXPECT_EQ(loader.getImageObject(4), 1006);
    EXPECT_EQ(loader.currentImageSize, loader.bufferSize);
    writeFile(folder + "grown.dng", std::string(loader.bufferSize + 10, 'g'));
    EXPECT_EQ(loader.getImageObject(4), 1006);
    writeFile(folder + "grown.dng", std::string(loader.bufferSize - 1, 'g'));
    EXPECT_EQ(loader.getImageObject(4), 0);
    IOstats stats = loader.stats();
    EXPECT_GE(stats.timeConfigure, 0.0f);
    EXPECT_GE(stats.timeOpen, 0.0f);
    EXPECT_GE(stats.timeDataProcessing, 0.0f);
    EXPECT_GE(stats.timeClose, 0.0f);
}

TEST(KVDNGImageLoader, ServesInMemoryFramesWhereTheyLie)
{
    std::vector<cd_dataBlock> blocks = {cd_dataBlock::fromBytes({'x'}), cd_dataBlock::fromBytes({'y', 'y'}),
                                        cd_dataBlock::fromBytes({'z', 'z', 'z'})};
    // A weak pointer watches the third block's memory without keeping it alive, so the test can
    // tell when the last share goes.
    std::weak_ptr<const void> third = blocks[2].owner;
    {
        cd_imageLoader loader;
        EXPECT_EQ(kvdngThrownText([&] { loader.getImageObjectFromDataBuffersWithIndex(0); }),
                  "cd_imageLoader - imageNumber is not in a legal range");
        loader.setImageBuffersForSequence(blocks);
        loader.getImageObjectFromDataBuffersWithIndex(2);
        EXPECT_EQ(loader.currentImage, blocks[2].bytes);
        EXPECT_EQ(loader.currentImageSize, 3u);
        EXPECT_EQ(kvdngThrownText([&] { loader.getImageObjectFromDataBuffersWithIndex(3); }),
                  "cd_imageLoader - imageNumber is not in a legal range");
        // The frame is used in place, as the equal pointers above show, so nothing counts as read.
        EXPECT_EQ(loader.stats().bytesProcessed, 0u);
        // Drops the test's own shares; from here the loader alone keeps the current frame
        // readable, until the end of this scope releases it.
        blocks.clear();
        EXPECT_FALSE(third.expired()) << "the loader holds its share";
        EXPECT_EQ(loader.currentImage[0], 'z');
    }
    EXPECT_TRUE(third.expired());
}

TEST(KVDNGGetDNGParams, ReadsTheLookFileIntoTheCallersRecord)
{
    QTemporaryDir dir;
    const std::string folder = folderOf(dir);
    KVDNGTestWriter writer(64, 32, 12);
    writer.setActiveArea(2, 4, 30, 60);
    writer.setDefaultCrop(1, 1, 50, 20);
    writer.setFrameRate(25, 1);
    ASSERT_TRUE(writer.write(folder + "look.dng"));

    cd_CommandLineOptions options;
    cd_getDNGParams params;
    cd_DNGTags tags;
    // Marks the record so that a failed read which touched it would show. The matrix has 4 entries
    // because a successful read gives 9, so a change of size is visible too.
    tags.make = "earlier";
    tags.CameraToXYZMtx = std::valarray<float>(1.0f, 4);
    cd_DNGTags untouched = tags;
    auto unchanged = [&] {
        EXPECT_EQ(tags.make, untouched.make);
        EXPECT_EQ(tags.CameraToXYZMtx.size(), 4u);
        EXPECT_EQ(tags.imageWidth, 0u);
    };

    EXPECT_EQ(kvdngThrownText([&] { params.getParams(options, tags); }),
              "cd_imageLoader - the DNG source folder path is ''");
    unchanged();
    options.LookFilename = folder + "missing.dng";
    EXPECT_EQ(kvdngThrownText([&] { params.getParams(options, tags); }),
              "cd_imageLoader - the file size of the clip's largest file is in an illegal range <= 0");
    unchanged();
    // 500 bytes are above the parser's minimum of 100, so the refusal is about the byte order and
    // not the size.
    writeFile(folder + "text.dng", std::string(500, 't'));
    options.LookFilename = folder + "text.dng";
    EXPECT_EQ(kvdngThrownText([&] { params.getParams(options, tags); }), "cd_parseTiff - illegal byte order tag");
    unchanged();

    KVDNGTestWriter noCFA(16, 8, 16);
    // A missing CFAPattern is returned as 1010, not thrown, and the log line names the step that
    // failed. Two NewSubFileType values below do the same with 1011, from the TIFF reader.
    noCFA.removeTag(CFAPattern);
    noCFA.write(folder + "nocfa.dng");
    options.LookFilename = folder + "nocfa.dng";
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(params.getParams(options, tags), 1010);
        EXPECT_EQ(lines.lines().back(), "error reading tags, dngTags.readAllTags returns 1010");
    }
    unchanged();
    KVDNGTestWriter twoTypes(16, 8, 16);
    twoTypes.setTag(NewSubFileType, TIFF_LONG, {0, 0});
    twoTypes.write(folder + "two.dng");
    options.LookFilename = folder + "two.dng";
    {
        KVDNGCapturedLines lines;
        EXPECT_EQ(params.getParams(options, tags), 1011);
        EXPECT_EQ(lines.lines().back(), "error reading tiff, tiffReader.configure returns 1011");
    }
    unchanged();

    options.LookFilename = folder + "look.dng";
    {
        KVDNGCapturedLines lines;
        options.VerboseMode = true;
        EXPECT_EQ(params.getParams(options, tags), 0);
        EXPECT_EQ(lines.lines().front(), "Display of important tags: ");
    }
    EXPECT_EQ(tags.make, "Korvane");
    EXPECT_EQ(tags.imageWidth, 64u);
    EXPECT_EQ(tags.CameraToXYZMtx.size(), 9u) << "the arrays are copied whole";
    EXPECT_EQ(tags.CameraXYZWhitePoint.size(), 3u);
    std::vector<int32_t> geometry = {tags.activeAreaTop, tags.activeAreaLeft, tags.inputRows,  tags.inputCols,
                                     tags.cropTop,       tags.cropLeft,       tags.outputRows, tags.outputCols};
    // The active area 2, 4, 30, 60 is top, left, bottom and right, so it has 30 - 2 = 28 rows and
    // 60 - 4 = 56 columns. The crop was given as 50 wide and 20 high, and the record lists rows
    // first.
    EXPECT_EQ(geometry, (std::vector<int32_t>{2, 4, 28, 56, 1, 1, 20, 50}));
    EXPECT_EQ(tags.frameRate.n, 25);

    // The largest look file accepted, and one byte more.
    resizeFile(folder + "look.dng", 128000000);
    // The zero bytes added behind the image leave its tags readable, so the padded file still
    // gives a width of 64.
    options.VerboseMode = false;
    cd_DNGTags big;
    EXPECT_EQ(params.getParams(options, big), 0);
    EXPECT_EQ(big.imageWidth, 64u);
    resizeFile(folder + "look.dng", 128000001);
    EXPECT_EQ(kvdngThrownText([&] { params.getParams(options, big); }),
              "cd_imageLoader - the file size of the clip's largest file is in an illegal range > 128e6");

    // These bytes come from the writer, not from the enlarged file on disk. The size parameter is
    // signed, so -1 stays below the minimum and is refused.
    std::vector<uint8_t> bytes = writer.bytes();
    cd_DNGTags fromMemory;
    EXPECT_EQ(params.getParamsForImageData(bytes.data(), long(bytes.size()), fromMemory), 0);
    EXPECT_EQ(fromMemory.outputCols, 50);
    EXPECT_EQ(kvdngThrownText([&] { params.getParamsForImageData(bytes.data(), -1, fromMemory); }),
              "cd_parseTiff - the imageBufferSize may not be < 100");
}
