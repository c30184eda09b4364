/*
 * Runs KVCinemaDNGFileSequence from end to end: frames written by KVDNGTestWriter are opened from
 * paths or from memory, and their linearised samples, metadata and error texts are checked.
 * frameWriter encodes frame, row and column in each sample, and expected computes the matching
 * float, so a wrong file, a shifted crop or a wrong black level shows up as a wrong number. The
 * two must be changed together. Other tests cover black level changes, also from a second thread,
 * clips that must not open, and the value conversion helpers.
 */
#include "decoders/cinemadng/DNGprocessor/KRColorTemperature.h"
#include "decoders/cinemadng/DNGprocessor/KRXYCoordinate.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "decoders/cinemadng/sequence/KVDataTypeConverter.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPClassRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace {

// A 12-bit frame of 20 × 12 stored samples, active 16 × 10 at (1, 3), BlackLevel 256, each sample
// telling its frame, row and column.
KVDNGTestWriter frameWriter(uint32_t frame)
{
    // The active area is given as top, left, bottom, right: rows 1 to 10 and columns 3 to 18,
    // which makes 10 × 16. Up to frame 3 the samples stay below the white level of 4095; the
    // highest there is 300 + 3000 + 11 × 20 + 19 = 3539.
    KVDNGTestWriter w(20, 12, 12);
    w.setActiveArea(1, 3, 11, 19);
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setSamples([frame](uint32_t x, uint32_t y) { return 300 + frame * 1000 + y * 20 + x; });
    w.setFrameRate(24000, 1001);
    return w;
}

// The linear value of a stored sample against black and white.
float linear(uint32_t sample, double black)
{
    // The scale is rounded to float before the multiplication, which is then done in double. The
    // tests compare floats for equality, so this order of rounding has to stay the same as in the
    // decoder; dividing directly could differ in the last bit.
    return float((double(sample) - black) * double(1.0f / float(4095.0 - black)));
}

QString writeFrame(const QString& folder, const QString& name, const KVDNGTestWriter& w)
{
    // Creates the folder if needed, so tests can name subfolders freely. The write is checked with
    // EXPECT because ASSERT macros cannot be used in a function that returns a value.
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    EXPECT_TRUE(w.write(path.toStdString()));
    return path;
}

// The value a frame written by frameWriter(frame) has at active row r and column c.
float expected(uint32_t frame, int r, int c, double black = 256)
{
    // Moves from active to stored coordinates by adding the top and left margins, 1 and 3. For
    // frame 0, row 0, column 0 the sample is 300 + 20 + 3 = 323.
    return linear(300 + frame * 1000 + uint32_t(r + 1) * 20 + uint32_t(c + 3), black);
}

// Opens a clip of one frame from memory. QByteArray copies the bytes, so the local vector may go
// when the function returns. Tests that do not look at the error text pass a null error.
std::shared_ptr<KVCinemaDNGFileSequence> openWith(KVDNGTestWriter w, QString* error)
{
    QList<QByteArray> files;
    const std::vector<char> bytes = w.charBytes();
    files.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    return KVCinemaDNGFileSequence::sequenceWithImageData(files, error);
}

} // namespace

TEST(KVDNGSequence, FramesComeFromTheirOwnPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (uint32_t i = 0; i < 3; ++i) {
        paths << writeFrame(dir.path() + "/A", QStringLiteral("F_%1.dng").arg(i), frameWriter(i));
    }
    // A path in another folder is read from that folder, though the first folder has a file of
    // the same name.
    writeFrame(dir.path() + "/A", "G.dng", frameWriter(7));
    paths << writeFrame(dir.path() + "/B", "G.dng", frameWriter(3));

    QString error;
    auto sequence = KVCinemaDNGFileSequence::sequenceWithFilenames(paths, &error);
    ASSERT_TRUE(sequence) << error.toStdString();
    EXPECT_EQ(sequence->frameCount(), 4);
    // rawImageSize reports the stored 20 × 12 samples, while inputRows and inputCols report the
    // active area, which is also the size of the data returned per frame.
    EXPECT_EQ(sequence->rawImageSize(), QSizeF(20, 12));
    EXPECT_EQ(sequence->inputRows(), 10);
    EXPECT_EQ(sequence->inputCols(), 16);
    // The frames are asked for out of order and across both folders, so a reader that merely steps
    // on to the next file, or keeps the first folder, would give wrong samples.
    for (uint32_t frame : {2u, 0u, 3u, 1u}) {
        const std::optional<std::vector<float>> data = sequence->rawImageDataForIndex(int(frame));
        ASSERT_TRUE(data) << frame;
        // Exactly the active area, nothing left unwritten.
        ASSERT_EQ(data->size(), size_t(10 * 16));
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 16; ++c) {
                ASSERT_EQ((*data)[size_t(r * 16 + c)], expected(frame, r, c)) << frame << " " << r << " " << c;
            }
        }
    }
}

TEST(KVDNGSequence, InMemoryFilesGiveTheSameFrames)
{
    QList<QByteArray> files;
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<char> bytes = frameWriter(i).charBytes();
        files.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    auto sequence = KVCinemaDNGFileSequence::sequenceWithImageData(files);
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->filenames().isEmpty());
    EXPECT_EQ(sequence->imageData().size(), 3);
    // The fill value -5 lies far from what frame 1 can hold, about 0.28 to 0.33, so a sample that
    // was never written cannot pass for a correct one.
    std::vector<float> buffer(size_t(10 * 16), -5.0f);
    ASSERT_TRUE(sequence->writeRawImageDataForIndex(1, buffer.data()));
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 16; ++c) {
            ASSERT_EQ(buffer[size_t(r * 16 + c)], expected(1, r, c));
        }
    }
}

// A failed read must not end the sequence: the caller gets no data, lastError holds the bare text,
// and later frames can still be read.
TEST(KVDNGSequence, AFrameThatCannotBeReadGivesNoneAndItsText)
{
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    QTemporaryDir dir;
    QStringList paths;
    for (uint32_t i = 0; i < 2; ++i) {
        paths << writeFrame(dir.path(), QStringLiteral("F_%1.dng").arg(i), frameWriter(i));
    }
    auto sequence = KVCinemaDNGFileSequence::sequenceWithFilenames(paths);
    ASSERT_TRUE(sequence);
    // With two files the legal indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(sequence->rawImageDataForIndex(2));
    EXPECT_EQ(sequence->lastError(), QStringLiteral("cd_imageLoader - imageNumber is not in a legal range"));
    // The log line wraps the loader's text in a prefix and is matched whole, spelling included.
    // lastError above has the text without the prefix.
    EXPECT_TRUE(appender->receivedLogStatements().contains(
        QStringLiteral("### KVCinemaDNGFileSequence::writeRawImageDataForIndex:intoBuffer: ### an exception occured: "
                       "\n\tcd_imageLoader - imageNumber is not in a legal range")))
        << appender->receivedLogStatements().join("\n").toStdString();

    // A file that went away after opening: none, and the next frame reads again.
    QFile::remove(paths[1]);
    std::vector<float> buffer(size_t(10 * 16));
    EXPECT_FALSE(sequence->writeRawImageDataForIndex(1, buffer.data()));
    EXPECT_FALSE(sequence->lastError().isEmpty());
    // The same buffer is used after the failed read, and its first sample has to be that of frame
    // 0.
    EXPECT_TRUE(sequence->writeRawImageDataForIndex(0, buffer.data()));
    EXPECT_EQ(buffer[0], expected(0, 0, 0));
    KULogger::sharedLogger().unsubscribe(appender);
}

TEST(KVDNGSequence, BlackLevelChangesTheFramesAndTheMetadata)
{
    auto sequence = openWith(frameWriter(0), nullptr);
    ASSERT_TRUE(sequence);
    // The black level is reported as a fraction of the white level, divided in float and then
    // widened, so the expected value must be computed the same way: double(256.0f / 4095.0f).
    EXPECT_EQ(sequence->blackLevel(), double(256.0f / 4095.0f));
    // As long as nothing changes, metadata returns a reference to one and the same map. The copy
    // keeps the old content for comparison, since the map is expected to show 409 after
    // setBlackLevel.
    const QVariantMap* first = &sequence->metadata();
    const QVariantMap copy = *first;
    EXPECT_EQ(&sequence->metadata(), first);
    EXPECT_EQ(sequence->metadata(), copy);
    EXPECT_EQ(copy.value("blackLevel").toList().value(0).toFloat(), 256.0f);

    ASSERT_TRUE(sequence->setBlackLevel(0.1));
    // 0.1 × 4095 = 409.5, truncated.
    EXPECT_EQ(sequence->context()->dngTags()->blackLevel[0], 409.0f);
    EXPECT_EQ(sequence->metadata().value("blackLevel").toList().value(0).toFloat(), 409.0f);
    const std::optional<std::vector<float>> data = sequence->rawImageDataForIndex(0);
    ASSERT_TRUE(data);
    // The stored samples here are 323 and 344, both below the new black level of 409. The expected
    // values are therefore negative, for example (323 - 409) / 3686 for the first, which shows
    // that the result is not clamped at zero.
    EXPECT_EQ((*data)[0], expected(0, 0, 0, 409));
    EXPECT_EQ((*data)[17], expected(0, 1, 1, 409));
}

TEST(KVDNGSequence, BlackLevelChangesWaitForTheRunningFrame)
{
    // One thread reads frames while another switches the black level: every frame is linearised
    // against one black level throughout.
    auto sequence = openWith(frameWriter(0), nullptr);
    ASSERT_TRUE(sequence);
    std::atomic<bool> stop{false};
    // The thread switches between the two levels the check below knows, 409 and 256, until it is
    // told to stop. Another level here would need a matching case there.
    std::thread grader([&] {
        for (int i = 0; !stop; ++i) {
            sequence->setBlackLevel(i % 2 == 0 ? 0.1 : 256.0 / 4095.0);
        }
    });
    // Counts the samples that do not fit the black level of their own frame. It is checked once at
    // the end, after 300 frames of 160 samples, instead of stopping at the first mismatch.
    int mixed = 0;
    for (int i = 0; i < 300; ++i) {
        const std::optional<std::vector<float>> data = sequence->rawImageDataForIndex(0);
        ASSERT_TRUE(data);
        // The first sample decides which level this frame was read with, and the other samples
        // must then agree. Either level is fine; a change halfway through a frame is not.
        const double black = (*data)[0] == expected(0, 0, 0, 409) ? 409 : 256;
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 16; ++c) {
                mixed += (*data)[size_t(r * 16 + c)] != expected(0, r, c, black);
            }
        }
    }
    // The flag has to be set before join, because the loop in the thread has no other way to end.
    stop = true;
    grader.join();
    EXPECT_EQ(mixed, 0);
}

TEST(KVDNGSequence, MetadataKeysAndValues)
{
    KVDNGTestWriter w = frameWriter(0);
    // 0xFF and 0xFE cannot occur in UTF-8. Such a text comes out as an empty string, while its key
    // stays in the map.
    w.setAscii(271, std::string("Bad\xff\xfe"));
    w.setAscii(272, "Model One");
    w.setAscii(50708, "Korvane Camera");
    w.setAscii(50735, "SN 42");
    w.setTag(33434, 5, {1, 48}, false);
    // The crop counts from the corner of the active area and has to lie within its 16 × 10
    // samples: 2 + 12 = 14 columns and 1 + 8 = 9 rows.
    w.setDefaultCrop(2, 1, 12, 8);
    w.setAsShotNeutral({0.5, 1, 0.7});
    w.setColorMatrix1({0.6, -0.1, -0.05, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
    w.setCalibrationIlluminant1(21);
    QString error;
    auto sequence = openWith(w, &error);
    ASSERT_TRUE(sequence) << error.toStdString();
    const QVariantMap m = sequence->metadata();
    EXPECT_EQ(m.value("make").toString(), QString());
    EXPECT_EQ(m.value("model").toString(), QStringLiteral("Model One"));
    EXPECT_EQ(m.value("cameraModel").toString(), QStringLiteral("Korvane Camera"));
    EXPECT_EQ(m.value("cameraNumber").toString(), QStringLiteral("SN 42"));
    EXPECT_EQ(m.value("frameRate").toString(), QStringLiteral("24000/1001"));
    // Rationals are kept as text such as "1/48", so the exact fraction survives. The exposure time
    // is a list even though it holds one value.
    EXPECT_EQ(m.value("exposureTime").toList(), QVariantList{QStringLiteral("1/48")});
    EXPECT_EQ(m.value("defaultCropOrigin").toString(), QStringLiteral("{2, 1}"));
    EXPECT_EQ(m.value("defaultCropSize").toString(), QStringLiteral("{12, 8}"));
    EXPECT_EQ(m.value("bitsPerSample").toUInt(), 12u);
    // The stored type matters as well as the number: toUInt would hide the difference between a
    // 16-bit and a 32-bit value.
    EXPECT_EQ(m.value("bitsPerSample").metaType(), QMetaType::fromType<quint16>());
    EXPECT_EQ(m.value("imageWidth").metaType(), QMetaType::fromType<quint32>());
    EXPECT_EQ(m.value("activeArea").toList(), (QVariantList{quint32(1), quint32(3), quint32(11), quint32(19)}));
    EXPECT_EQ(m.value("whiteLevel").toList(), QVariantList{quint32(4095)});
    EXPECT_EQ(m.value("asShotNeutral").toList().size(), 3);

    // The white balance from the camera's white point, rounded to 50 kelvin; the tint unrounded.
    const cd_DNGTags& t = *sequence->context()->dngTags();
    const matrixOps::floatArray xy = matrixOps::XYZToxy(t.CameraXYZWhitePoint);
    KRColorTemperature temperature(KRXYCoordinateMake(double(xy[0]), double(xy[1])));
    ASSERT_TRUE(m.contains("asShotWhiteBalance"));
    // Rounded to the nearest step of 50: 5230 K would be 104.6 steps, so 105, which gives 5250.
    EXPECT_EQ(m.value("asShotWhiteBalance").toDouble(), std::round(temperature.temperature() / 50.0) * 50.0);
    EXPECT_EQ(std::fmod(m.value("asShotWhiteBalance").toDouble(), 50.0), 0.0);
    EXPECT_EQ(m.value("asShotCCShift").toDouble(), temperature.tint());

    // Every field of the record is there, with or without its tag.
    for (const char* key : {"imageDescription",
                            "make",
                            "model",
                            "orientation",
                            "software",
                            "dateTime",
                            "artist",
                            "copyright",
                            "exposureTime",
                            "FNumber",
                            "timeZoneOffset",
                            "dateTimeOriginal",
                            "shutterSpeedValue",
                            "apertureValue",
                            "lightSource",
                            "focalLength",
                            "imageNumber",
                            "userComment",
                            "byteOrder",
                            "bitsPerSample",
                            "compression",
                            "fillOrder",
                            "photometric",
                            "planarConfig",
                            "samplesPerPixel",
                            "newSubFileType",
                            "imageWidth",
                            "imageHeight",
                            "rowsPerStrip",
                            "tileLength",
                            "tileWidth",
                            "stripByteCounts",
                            "stripOffsets",
                            "subIFDs",
                            "CFAPattern",
                            "CFARepeatPatternDim",
                            "calibrationIlluminant1",
                            "calibrationIlluminant2",
                            "CFALayout",
                            "bayerGreenSplit",
                            "dngVersion",
                            "dngBackVersion",
                            "CFAPlaneColor",
                            "blackLevelRepeatDim",
                            "linearizationTable",
                            "activeArea",
                            "whiteLevel",
                            "defaultCropOrigin",
                            "defaultCropSize",
                            "blackLevel",
                            "blackLevelH",
                            "blackLevelV",
                            "asShotNeutral",
                            "cameraCalibration1",
                            "cameraCalibration2",
                            "xyz2rgbMatrix1",
                            "xyz2rgbMatrix2",
                            "lensInfo",
                            "cameraModel",
                            "cameraNumber",
                            "localizedCameraModel",
                            "timeCodes",
                            "frameRate",
                            "tStop"}) {
        EXPECT_TRUE(m.contains(key)) << key;
    }
    // The 64 names above plus asShotWhiteBalance and asShotCCShift. A new metadata field needs
    // both its name in the list and a higher number here.
    EXPECT_EQ(m.size(), 66);

    // Four AsShotNeutral values: listed, but no white balance.
    KVDNGTestWriter four = frameWriter(0);
    four.setAsShotNeutral({0.5, 1, 0.7, 0.9});
    auto other = openWith(four, &error);
    if (other) {
        EXPECT_EQ(other->metadata().value("asShotNeutral").toList().size(), 4);
        EXPECT_FALSE(other->metadata().contains("asShotWhiteBalance"));
        EXPECT_FALSE(other->metadata().contains("asShotCCShift"));
    } else {
        EXPECT_EQ(error, QStringLiteral("cd_DecodeDNGTags - AsShotNeutral unusable"));
    }
}

// Compares the metadata with what an independent reader finds in the same file, which would reveal
// a mistake that the writer and the decoder have in common. The test is skipped where the program
// is missing.
TEST(KVDNGSequence, MetadataAgainstExiftool)
{
    if (!kvdngHaveProgram("exiftool")) {
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    }
    QTemporaryDir dir;
    KVDNGTestWriter w = frameWriter(0);
    w.setAscii(271, "Korvane");
    w.setAscii(272, "KV-1");
    w.setAscii(305, "Writer 1.0");
    w.setAscii(50708, "Korvane KV-1");
    w.setAscii(50735, "0042");
    w.setBlackLevel({256});
    w.setDefaultCrop(2, 1, 12, 8);
    w.setAsShotNeutral({0.5, 1, 0.7});
    const QString path = writeFrame(dir.path(), "F.dng", w);
    auto sequence = KVCinemaDNGFileSequence::sequenceWithFilenames({path});
    ASSERT_TRUE(sequence);
    const QVariantMap m = sequence->metadata();
    std::map<std::string, std::string> theirs;
    // The option -n asks for plain numbers in place of descriptions, and -s for tag names, which
    // serve as the map keys below. The path is quoted for the shell.
    std::istringstream lines(kvdngRun("exiftool -n -s -DNG:all -EXIF:all '" + path.toStdString() + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first colon, as a value may contain colons itself. The names are padded
        // with blanks, hence the trimming on both sides of the colon.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        key.erase(key.find_last_not_of(" \t") + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        theirs[key] = value;
    }
    auto joined = [](const QVariantList& list) {
        QStringList parts;
        for (const QVariant& v : list) {
            // Seven significant digits hide the float rounding: 0.7 is held as about 0.69999999
            // and still prints as 0.7.
            parts << QString::number(v.toFloat(), 'g', 7);
        }
        return parts.join(' ').toStdString();
    };
    EXPECT_EQ(m.value("make").toString().toStdString(), theirs["Make"]);
    EXPECT_EQ(m.value("model").toString().toStdString(), theirs["Model"]);
    EXPECT_EQ(m.value("software").toString().toStdString(), theirs["Software"]);
    EXPECT_EQ(m.value("cameraModel").toString().toStdString(), theirs["UniqueCameraModel"]);
    EXPECT_EQ(m.value("cameraNumber").toString().toStdString(), theirs["CameraSerialNumber"]);
    EXPECT_EQ(joined(m.value("blackLevel").toList()), theirs["BlackLevel"]);
    EXPECT_EQ(joined(m.value("whiteLevel").toList()), theirs["WhiteLevel"]);
    EXPECT_EQ(joined(m.value("activeArea").toList()), theirs["ActiveArea"]);
    EXPECT_EQ(
        m.value("defaultCropSize").toString().toStdString(), "{" + [&] {
            // The list "12 8" is rewritten into the "{12, 8}" form of the metadata by replacing
            // its first space.
            std::string s = theirs["DefaultCropSize"];
            return s.replace(s.find(' '), 1, ", ");
        }() + "}");
    EXPECT_EQ(joined(m.value("asShotNeutral").toList()), theirs["AsShotNeutral"]);
    // exiftool prints the rational as a decimal; ours keeps the fraction.
    EXPECT_NEAR(24000.0 / 1001.0, std::stod(theirs["FrameRate"]), 1e-3);
    EXPECT_EQ(m.value("frameRate").toString(), QStringLiteral("24000/1001"));
}

TEST(KVDNGSequence, UnusableClipsDoNotOpen)
{
    // One way to spoil a good frame: change alters the writer from frameWriter(0), and text is the
    // exact error expected when the clip is opened.
    struct Case
    {
        const char* name;
        std::function<void(KVDNGTestWriter&)> change;
        QString text;
    };
    const std::vector<Case> cases = {
        {"all-zero AsShotNeutral",
         [](KVDNGTestWriter& w) {
             w.setAsShotNeutral({0, 0, 0});
         },
         "cd_DecodeDNGTags - AsShotNeutral unusable"},
        {"six AsShotNeutral values",
         [](KVDNGTestWriter& w) {
             w.setAsShotNeutral({0.5, 1, 0.7, 0.5, 1, 0.7});
         },
         "cd_DecodeDNGTags - AsShotNeutral unusable"},
        {"negative crop origin",
         [](KVDNGTestWriter& w) {
             w.setTag(50719, 10, {-2, 1, 0, 1}, false);
         },
         "cd_DecodeDNGTags - crop origin outside the active area"},
        {"compressed", [](KVDNGTestWriter& w) { w.setCompression(7); },
         "This CinemaDNG uses compression 7, which is not supported"},
        {"tiled", [](KVDNGTestWriter& w) { w.setTag(322, 4, {16}); }, "cd_locateRows - Tiles are not supported"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh good frame, so its single change is the cause of the
        // refusal. It is then opened both from memory and from a file, and the two ways must give
        // the same text.
        KVDNGTestWriter w = frameWriter(0);
        c.change(w);
        QString error;
        EXPECT_FALSE(openWith(w, &error)) << c.name;
        EXPECT_EQ(error, c.text) << c.name;
        QTemporaryDir dir;
        // Cleared so that the text from the in-memory attempt cannot satisfy the next check.
        error.clear();
        EXPECT_FALSE(KVCinemaDNGFileSequence::sequenceWithFilenames({writeFrame(dir.path(), "F.dng", w)}, &error)) << c.name;
        EXPECT_EQ(error, c.text) << c.name;
    }
    // Tile offsets without a tile size open (the first frame's tags say nothing of tiles), and
    // each frame is refused as it is read.
    {
        KVDNGTestWriter w = frameWriter(0);
        w.setTag(324, 4, {8});
        QTemporaryDir dir;
        auto sequence = KVCinemaDNGFileSequence::sequenceWithFilenames({writeFrame(dir.path(), "F.dng", w)});
        ASSERT_TRUE(sequence);
        EXPECT_FALSE(sequence->rawImageDataForIndex(0));
        EXPECT_EQ(sequence->lastError(), QStringLiteral("cd_locateRows - Tiles are not supported"));
    }
    QString error;
    // An empty list is refused with a text too, so a caller can show a reason even when there is
    // no file to blame.
    EXPECT_FALSE(KVCinemaDNGFileSequence::sequenceWithFilenames({}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(KVCinemaDNGFileSequence::sequenceWithFilenames({"/nonexistent/F.dng"}, &error));
}

TEST(KVDNGSequence, RawSamplesSpreadIntoRGBA)
{
    const float raw[4] = {1, 2, 3, 4};
    const std::vector<float> rgba = KVCinemaDNGFileSequence::rgbBufferFromRawBuffer(raw, QSizeF(2, 2));
    // Each sample lands in the channel its place in the 2 × 2 pattern stands for: green, red, then
    // blue, green. So 1 becomes 0,1,0 and 2 becomes 2,0,0. The other channels stay 0, nothing is
    // interpolated, and alpha is 1.
    EXPECT_EQ(rgba, (std::vector<float>{0, 1, 0, 1, 2, 0, 0, 1, 0, 0, 3, 1, 0, 4, 0, 1}));
}

TEST(KVDNGSequence, ValueConversionsAndNames)
{
    // The name is what follows the arrow, and a text without an arrow comes back unchanged.
    // Metadata keys such as "whiteLevel" have this form.
    EXPECT_EQ(KVDataTypeConverter::parameterNameFromCall("dngTags->whiteLevel"), QStringLiteral("whiteLevel"));
    EXPECT_EQ(KVDataTypeConverter::parameterNameFromCall("whiteLevel"), QStringLiteral("whiteLevel"));
    // The numerator is printed as a signed 32-bit number, so values from 2147483648 up turn
    // negative: 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(KVDataTypeConverter::stringFromUnsignedRational(urational(3000000000u, 7u)), QStringLiteral("-1294967296/7"));
    EXPECT_EQ(KVDataTypeConverter::stringFromSignedRational(srational(-3, 4)), QStringLiteral("-3/4"));
    EXPECT_EQ(KVDataTypeConverter::sizeFromVector({3, 4}), QSizeF(3, 4));
    EXPECT_EQ(KVDataTypeConverter::pointFromVector({5, 6}), QPointF(5, 6));
    // Bytes are widened to 16-bit numbers in the list, as a reader checking the variant's type has
    // to know.
    EXPECT_EQ(KVDataTypeConverter::byteArrayFromVector({1, 255}).value(1).metaType(), QMetaType::fromType<quint16>());
    EXPECT_EQ(KVDataTypeConverter::signedShortArrayFromVector({-2}).value(0).toInt(), -2);
    EXPECT_EQ(KVDataTypeConverter::floatArrayFromValarray(std::valarray<float>{1.5f, 2.5f}).size(), 2);
}

// The lookup goes by the class name as text, so renaming either class without its registration
// would break callers that create it by name. The test itself creates neither.
TEST(KVDNGSequence, ClassesAreKnownByName)
{
    EXPECT_TRUE(KPClassRegistry::shared().classExists("KVCinemaDNGFileSequence"));
    EXPECT_TRUE(KPClassRegistry::shared().classExists("KVCinemaDNGContext"));
}
