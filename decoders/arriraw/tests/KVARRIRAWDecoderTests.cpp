/*
 * Checks ARRIRAW header reading, decoder settings, decoding and the LogC3 curve against synthetic
 * frames, a fuzz corpus and, where available, dcraw, raw-identify and OpenColorIO. The synthetic
 * tests set fields of a KVARITestFrame or overwrite bytes of the finished array, then hand it to a
 * KVARRIRAWContext or KVARRIRAWFile. Decoded images come back as byte arrays of interleaved 16-bit
 * RGB, which samplesOf turns into numbers. Tests that run outside programs write the frame to a
 * temporary directory first, which must outlive the command reading it.
 */
#include "decoders/arriraw/KVARRIRAWFile.h"
#include "decoders/arriraw/tests/KVARRIRAWTestFrame.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#ifdef KVARI_HAVE_OCIO
#include <OpenColorIO/OpenColorIO.h>
#endif

using namespace KVARRIRaw;

namespace {

// Falls back to an empty map when there is no metadata, so a refused header shows up as wrong
// values in the expectations.
QVariantMap metadataOf(const QByteArray& header)
{
    KVARRIRAWContext context(header, QSizeF());
    return context.metadata().value_or(QVariantMap());
}

// Stores the bytes in the order given, whereas KVARITestFrame::put lays a word out least
// significant byte first.
void putBytes(QByteArray& h, int offset, std::initializer_list<int> bytes)
{
    for (int b : bytes) {
        h[offset++] = char(b);
    }
}

// The QFile is destroyed on return, which flushes and closes it before a decoder or shell command
// opens the path. EXPECT is used because a fatal ASSERT needs a function returning void.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// Copying with memcpy means the byte array needs no 16-bit alignment. Samples are in host byte
// order, and an odd last byte is dropped.
std::vector<std::uint16_t> samplesOf(const QByteArray& data)
{
    std::vector<std::uint16_t> out(std::size_t(data.size()) / 2);
    std::memcpy(out.data(), data.constData(), out.size() * 2);
    return out;
}

} // namespace

TEST(KVARRIRAWMetadata, HeaderFieldsAsTheLibraryReadsThem)
{
    KVARITestFrame frame;
    QByteArray h = frame.header();
    // Binary-coded decimal, hours first: the byte 0x56 must read as 56 minutes, not 86.
    putBytes(h, 424, {0x07, 0x56, 0x34, 0x12});
    // The bytes spell DCBA in file order and must come out as ABCD.
    putBytes(h, 372, {0x44, 0x43, 0x42, 0x41});
    // The angle is stored in thousandths, so 172800 must read as 172.8.
    KVARITestFrame::put(h, 400, 172800);
    // As a signed 32-bit number this is -2, which is how the serial number must print.
    KVARITestFrame::put(h, 368, 0xFFFFFFFEu);
    KVARITestFrame::put(h, 364, 4242);
    std::memset(h.data() + 920, 0xFF, 32);          // lens model: unset
    std::memcpy(h.data() + 1272, "REELNAME10", 10); // reel name: no zero byte in its 8
    std::memcpy(h.data() + 668, "ABCDEFGHIJ", 10);  // camera model runs into the next field
    // Must come after the reel name, whose ten bytes start at 1272 and spill "10" into 1280 and
    // 1281. The eight bytes copied here include the closing zero.
    std::memcpy(h.data() + 1280, "Scene 1", 8);
    const QVariantMap m = metadataOf(h);
    // Pins the number of keys, so adding or dropping a metadata entry needs a change here too.
    EXPECT_EQ(m.size(), 47);
    EXPECT_EQ(m.value("tcHours").toInt(), 7);
    EXPECT_EQ(m.value("tcMinutes").toInt(), 56);
    EXPECT_EQ(m.value("tcSeconds").toInt(), 34);
    EXPECT_EQ(m.value("tcFrames").toInt(), 12);
    EXPECT_EQ(m.value("cameraID").toString(), "ABCD");
    EXPECT_FLOAT_EQ(m.value("shutterAngle").toFloat(), 172.8f);
    EXPECT_FLOAT_EQ(m.value("projectFps").toFloat(), 24.0f);
    EXPECT_EQ(m.value("serialNumber").toString(), "-2");
    EXPECT_EQ(m.value("firmwareVersion").toString(), "4242");
    EXPECT_EQ(m.value("lensModel").toString(), "");
    EXPECT_EQ(m.value("director").toString(), ""); // first byte 0
    EXPECT_EQ(m.value("reelName").toString(), "REELNAME");
    EXPECT_EQ(m.value("cameraModel").toString(), "ABCDEFGH");
    EXPECT_EQ(m.value("sceneName").toString(), "Scene 1");
    EXPECT_EQ(m.value("rawImageWidth").toUInt(), 64u);
    EXPECT_EQ(m.value("activeImageTop").toUInt(), 3u);
    EXPECT_EQ(m.value("ASA").toUInt(), 800u);
    EXPECT_EQ(m.value("colorMatrix").toList().size(), 12);
    EXPECT_EQ(m.value("whiteBalance").toUInt(), 5600u);

    // Only the top bit of the word at 432 decides: 29970 alone is not drop-frame, while 24000 with
    // the bit set is.
    struct Drop
    {
        std::uint32_t word;
        bool drop;
    };
    for (const Drop& d : {Drop{24000, false}, Drop{25000, false}, Drop{29970, false}, Drop{29970u | 0x80000000u, true},
                          Drop{24000u | 0x80000000u, true}}) {
        KVARITestFrame::put(h, 432, d.word);
        EXPECT_EQ(metadataOf(h).value("tcDropFrame").toBool(), d.drop) << d.word;
    }
}

TEST(KVARRIRAWMetadata, NoneWithoutDataOrPathAndTheRawSizeBecomesTheContextSize)
{
    // The braces matter: with parentheses this line would declare a function instead of an object.
    KVARRIRAWContext none{QString()};
    EXPECT_FALSE(none.metadata().has_value());

    KVARITestFrame frame;
    frame.rawWidth = 3414, frame.rawHeight = 1800;
    KVARRIRAWContext context(frame.header(), QSizeF(1707, 900));
    EXPECT_EQ(context.decoderSettings(0).downscaleMode(), 0);
    // Reading the metadata replaces the 1707 x 900 passed in with the raw size. Both widths belong
    // to mode 0, so the settings must not change across this call.
    ASSERT_TRUE(context.metadata().has_value());
    EXPECT_EQ(context.width(), 3414.0f);
    EXPECT_EQ(context.height(), 1800.0f);
    EXPECT_EQ(context.decoderSettings(0).downscaleMode(), 0);
}

TEST(KVARRIRAWMetadata, DecoderSettingsByWidthProxyAndVersion)
{
    KVARITestFrame frame;
    const QByteArray header = frame.header();
    struct Width
    {
        float width;
        int mode;
    };
    // 1707 is half of 3414 and 1434 half of 2868, and each half width must get the same mode as
    // its full width.
    for (const Width& w : {Width{3414, 0}, Width{1707, 0}, Width{2868, 2}, Width{1434, 2}, Width{2880, 1}}) {
        KVARRIRAWContext context(header, QSizeF(w.width, 100));
        EXPECT_EQ(context.decoderSettings(0).downscaleMode(), w.mode) << w.width;
    }
    KVARRIRAWContext context(header, QSizeF(2880, 1620));
    struct Proxy
    {
        int argument, deBayering, factor;
        bool proxyMode;
    };
    // Arguments 2 and 4 select half size with proxy factor 2. The others keep full size, 0 and 1
    // with debayering mode 2, 3 and 5 with mode 0.
    for (const Proxy& p : {Proxy{0, 2, 1, false}, Proxy{1, 2, 1, false}, Proxy{3, 0, 1, false}, Proxy{2, 0, 2, true},
                           Proxy{4, 0, 2, true}, Proxy{5, 0, 1, false}}) {
        const ArriRawDecoderSettings s = context.decoderSettings(p.argument);
        EXPECT_EQ(s.deBayeringMode(), p.deBayering) << p.argument;
        EXPECT_EQ(s.proxyFactor(), p.factor) << p.argument;
        EXPECT_EQ(s.proxyMode(), p.proxyMode) << p.argument;
        EXPECT_EQ(s.colorSpace(), 5);
    }
    // Each header() call builds a fresh array, so the contexts above still hold version 3. Version
    // 2 must turn mode 2 and colour space 5 into 0 and 1 for the same argument.
    frame.version = 2;
    KVARRIRAWContext old(frame.header(), QSizeF(2880, 1620));
    EXPECT_EQ(old.decoderSettings(0).deBayeringMode(), 0);
    EXPECT_EQ(old.decoderSettings(0).colorSpace(), 1);
}

TEST(KVARRIRAWDecode, SizesByPathAndDataAndHalfMode)
{
    KVARITestFrame frame;
    const QByteArray data = frame.frame();
    QTemporaryDir dir;
    const QString path = writeFile(dir, "A001C001_000001.ari", data);
    KVARRIRAWFile byPath(path);
    // The size is that of the active area, not of the 64 x 40 raw mosaic.
    EXPECT_EQ(byPath.imageSize(), QSizeF(56, 32));
    const auto fromPath = byPath.decodedImageData();
    auto byData = KVARRIRAWFile::fileWithFileData(data, QSizeF(56, 32));
    const auto fromData = byData->decodedImageData();
    ASSERT_TRUE(fromPath && fromData);
    // Three 16-bit channels make six bytes a pixel, 10752 in all.
    EXPECT_EQ(fromPath->size(), 56 * 32 * 6);
    EXPECT_EQ(*fromPath, *fromData);
    const auto half = byData->decodedImageData(2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), 28 * 16 * 6);
    EXPECT_EQ(byData->decodedImageData(4), half);
    EXPECT_EQ(KVARRIRAWFile::fileWithFileData(QByteArray(), QSizeF(1, 1)), nullptr);
}

TEST(KVARRIRAWDecode, DamagedFramesAreRefusedWithTheirReasons)
{
    KVARITestFrame frame;
    // data is a function, so each case builds its own frame when it runs and damage cannot carry
    // over to the next case.
    struct Case
    {
        const char* name;
        std::function<QByteArray()> data;
        const char* reason;
    };
    // A full frame is 4096 header bytes plus 64 * 40 * 3 / 2 = 3840 mosaic bytes, 7936 in all, so
    // the first case chops 7936 - 4096 - 3840 + 1 = 1 byte.
    const std::vector<Case> cases = {
        {"truncated by one byte", [&] { return frame.frame().chopped(frame.frame().size() - 4096 - 64 * 40 * 3 / 2 + 1); },
         "KVARRIRAW - frame data truncated"},
        {"header only", [&] { return frame.header(); }, "KVARRIRAW - frame data truncated"},
        {"shorter than a header", [&] { return frame.header().left(100); }, "KVARRIRAW - frame data truncated"},
        {"width 0",
         [&] {
             QByteArray d = frame.frame();
             // A mosaic of width 0 needs no bytes, so the expected reason is the active area and
             // not truncation.
             KVARITestFrame::put(d, 20, 0);
             return d;
         },
         "KVARRIRAW - active area outside the image"},
        {"active area past the right edge",
         [&] {
             QByteArray d = frame.frame();
             // Left 9 plus width 56 is 65, one column past the raw width of 64.
             KVARITestFrame::put(d, 36, 9);
             return d;
         },
         "KVARRIRAW - active area outside the image"},
        {"active area past the bottom by a huge top",
         [&] {
             QByteArray d = frame.frame();
             // In 32 bits 0xFFFFFFF0 + 32 wraps round to 16, which would pass as inside the 40
             // rows, so the bounds check must not wrap.
             KVARITestFrame::put(d, 40, 0xFFFFFFF0u);
             return d;
         },
         "KVARRIRAW - active area outside the image"},
        {"not an ARRIRAW frame",
         [&] {
             QByteArray d = frame.frame();
             d[0] = 'X';
             return d;
         },
         "KVARRIRAW - not an ARRIRAW frame"},
    };
    for (const Case& c : cases) {
        auto file = KVARRIRAWFile::fileWithFileData(c.data(), QSizeF(56, 32));
        // Damaged but non-empty data still yields a file object; the refusal shows as an empty
        // result, with its reason kept in the context.
        EXPECT_FALSE(file->decodedImageData().has_value()) << c.name;
        EXPECT_EQ(file->context().lastError().toStdString(), c.reason) << c.name;
    }
    // A buffer of the wrong size is refused before anything is written.
    auto file = KVARRIRAWFile::fileWithFileData(frame.frame(), QSizeF(56, 32));
    std::vector<std::uint16_t> small(10 * 10 * 3);
    EXPECT_FALSE(file->context().writeDecodedImageDataIntoBuffer(small.data(), QSize(10, 10), 0));
}

TEST(KVARRIRAWDecode, UnpackerMatchesDcrawAndTheOraclesIdentifyTheFrame)
{
    if (!kvariHaveProgram("dcraw")) {
        GTEST_SKIP() << "dcraw is not installed";
    }
    KVARITestFrame frame;
    frame.rawWidth = 136, frame.rawHeight = 50, frame.width = 120, frame.height = 40;
    frame.model = "ALEXA";
    // Neighbouring columns differ by 131 + y modulo 4096, which is not 0 for any of the 50 rows,
    // so a column pair left swapped shows up.
    frame.sample = [](int x, int y) { return std::uint16_t((x * 131 + y * 977 + x * y) % 4096); };
    const QByteArray data = frame.frame();
    QTemporaryDir dir;
    const std::string path = writeFile(dir, "frame.ari", data).toStdString();

    const std::string identify = kvariRun("dcraw -i -v '" + path + "' 2>&1");
    EXPECT_NE(identify.find("Camera: ARRI ALEXA\n"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Filter pattern: GR/BG"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Full size:    136 x 50"), std::string::npos) << identify;
    if (kvariHaveProgram("raw-identify")) {
        const std::string libraw = kvariRun("raw-identify -v '" + path + "' 2>&1");
        EXPECT_NE(libraw.find("ALEXA"), std::string::npos) << libraw;
        EXPECT_NE(libraw.find("Filter pattern: GRBG"), std::string::npos) << libraw;
        EXPECT_NE(libraw.find("Full size:    136 x 50"), std::string::npos) << libraw;
    }

    // -D gives the raw values unscaled and without interpolation, -4 makes them 16-bit linear, and
    // -T -c sends a TIFF to standard output.
    const std::string tiff = kvariRun("dcraw -D -4 -T -c '" + path + "' 2>/dev/null");
    ASSERT_GT(tiff.size(), 8u);
    // "II" marks a little-endian TIFF, which the two readers below rely on.
    ASSERT_EQ(tiff.substr(0, 2), "II");
    const auto u16 = [&](std::size_t at) { return std::uint32_t(std::uint8_t(tiff[at]) | std::uint8_t(tiff[at + 1]) << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Byte 4 holds the offset of the first directory: a 16-bit entry count, then 12-byte entries
    // with the tag first and the value in the last four bytes. Tag 273 is the strip offset, and
    // its value is used directly, which fits an image stored as one strip.
    std::size_t ifd = u32(4), stripOffset = 0;
    for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) == 273) {
            stripOffset = u32(entry + 8);
        }
    }
    ASSERT_GT(stripOffset, 0u);
    ASSERT_GE(tiff.size(), stripOffset + 136 * 50 * 2);
    std::vector<std::uint16_t> ours(136 * 50);
    unpack12(reinterpret_cast<const std::uint8_t*>(data.constData()) + 4096, std::size_t(data.size()) - 4096, 136, 50,
             ours.data());
    int mismatches = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 136; ++x) {
            const std::uint16_t theirs = std::uint16_t(u16(stripOffset + 2 * std::size_t(y * 136 + x)));
            const std::uint16_t mine = ours[std::size_t(y * 136 + x)];
            // Checking against the generator as well catches an error that dcraw and unpack12
            // might share.
            EXPECT_EQ(mine, frame.sample(x, y));
            // The counter rises for each differing sample, but the dcraw message is printed for
            // the first five only.
            if (mine != theirs && mismatches++ < 5) {
                ADD_FAILURE() << "column " << x << " row " << y << ": dcraw " << theirs << ", ours " << mine;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(KVARRIRAWDecode, LogC3RowsMatchOpenColorIOAndWhiteLandsOnTheClipCode)
{
    // clip is the 12-bit code that a sample at the white level must reach at that exposure index.
    struct Row
    {
        unsigned asa;
        int clip;
    };
    for (const Row& r : {Row{400, 3673}, Row{800, 3906}, Row{1600, 4095}}) {
        const LogC3Row& row = logC3RowForASA(r.asa);
        EXPECT_EQ(row.ei, int(r.asa));
#ifdef KVARI_HAVE_OCIO
        namespace OCIO = OCIO_NAMESPACE;
        // row.a goes in as the linear-side slope under the name base; the logarithm's own base is
        // set to 10 below. No offset is passed for the linear segment, because the transform
        // derives one that makes both parts meet at the break.
        const double base[3] = {row.a, row.a, row.a}, off[3] = {row.b, row.b, row.b}, slope[3] = {row.c, row.c, row.c},
                     logOff[3] = {row.d, row.d, row.d}, brk[3] = {row.cut, row.cut, row.cut}, lin[3] = {row.e, row.e, row.e};
        auto t = OCIO::LogCameraTransform::Create(brk);
        t->setBase(10.0);
        t->setLinSideSlopeValue(base);
        t->setLinSideOffsetValue(off);
        t->setLogSideSlopeValue(slope);
        t->setLogSideOffsetValue(logOff);
        t->setLinearSlopeValue(lin);
        auto cpu = OCIO::Config::CreateRaw()->getProcessor(t)->getDefaultCPUProcessor();
        for (double l : {-0.01, 0.0, 0.005, row.cut, 0.02, 0.18, 1.0, 10.0, 50.0}) {
            float px[3] = {float(l), float(l), float(l)};
            cpu->applyRGB(px);
            EXPECT_NEAR(logC3Encode(row, l), px[0], 1e-4) << r.asa << " " << l;
        }
#endif
        // A frame at the white level gives the clip code of its exposure index.
        KVARITestFrame frame;
        frame.asa = r.asa;
        // The default white balance and identity matrix keep the three channels equal, so one
        // sample can stand for the whole image below.
        frame.sample = [](int, int) { return std::uint16_t(4095); };
        auto file = KVARRIRAWFile::fileWithFileData(frame.frame(), QSizeF());
        const auto rgb = file->decodedImageData();
        ASSERT_TRUE(rgb);
        const std::vector<std::uint16_t> s = samplesOf(*rgb);
        // Brings 16 bits back to 12: code 3906 is stored as about 62510, and 62510 / 65535 * 4095
        // rounds to 3906 again.
        EXPECT_EQ(std::lround(s[s.size() / 2] / 65535.0 * 4095.0), r.clip) << r.asa;
    }
    // Indices without a row of their own still get one, here 160 for 100, 800 for 900 and 1600 for
    // 3200.
    EXPECT_EQ(logC3RowForASA(100).ei, 160);
    EXPECT_EQ(logC3RowForASA(900).ei, 800);
    EXPECT_EQ(logC3RowForASA(3200).ei, 1600);
}

TEST(KVARRIRAWDecode, ANeutralStaysNeutralThroughTheMatrixInEveryMode)
{
    KVARITestFrame frame;
    frame.wb[0] = frame.wb[1] = frame.wb[2] = 1.3f;
    // The first three numbers of each row add up to 1, as in 0.8 + 0.3 - 0.1, so equal inputs give
    // equal outputs.
    const float m[12] = {0.8f, 0.3f, -0.1f, 0, -0.05f, 1.2f, -0.15f, 0, 0.02f, -0.22f, 1.2f, 0};
    std::copy(m, m + 12, frame.matrix);
    frame.sample = [](int, int) { return std::uint16_t(256 + 700); };
    auto file = KVARRIRAWFile::fileWithFileData(frame.frame(), QSizeF());
    // Arguments 0 and 3 cover the two debayering modes at full size, and 2 covers the half-size
    // path.
    for (int proxy : {0, 2, 3}) {
        const auto rgb = file->decodedImageData(proxy);
        ASSERT_TRUE(rgb) << proxy;
        const std::vector<std::uint16_t> s = samplesOf(*rgb);
        for (std::size_t i = 0; i < s.size(); i += 3) {
            ASSERT_NEAR(s[i], s[i + 1], 2) << proxy << " " << i;
            ASSERT_NEAR(s[i + 2], s[i + 1], 2) << proxy << " " << i;
        }
        // (700 / 3839) × 1.3 of the sensor's range, lifted to the EI 800 clip.
        const LogC3Row& row = logC3RowForASA(800);
        const double expected = logC3Encode(row, 700.0 / 3839.0 * 1.3 * logC3Decode(row, 3906.0 / 4095.0));
        EXPECT_NEAR(s[0], 65535.0 * expected, 1.0) << proxy;
    }
}

TEST(KVARRIRAWDecode, FuzzCorpusFramesDecodeOrAreRefused)
{
    const QDir corpus(QStringLiteral(KVARI_FUZZ_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files);
    // An empty or missing directory would otherwise let the loop pass without checking anything.
    ASSERT_FALSE(names.isEmpty());
    int decoded = 0;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto frame = KVARRIRAWFile::fileWithFileData(file.readAll(), QSizeF(16, 16));
        ASSERT_TRUE(frame->metadata().has_value());
        for (int proxy : {0, 2, 3}) {
            const auto rgb = frame->decodedImageData(proxy);
            // One file object is decoded three times, so a success must not leave the error text
            // of an earlier refusal behind.
            EXPECT_EQ(rgb.has_value(), frame->context().lastError().isEmpty()) << name.toStdString();
            decoded += rgb ? 1 : 0;
        }
    }
    // Without this, the test would also pass if every frame were refused.
    EXPECT_GT(decoded, 0);
}

TEST(KVARRIRAWDecode, LinearDevelopmentAgreesWithDcrawOnTheInterior)
{
    if (!kvariHaveProgram("dcraw")) {
        GTEST_SKIP() << "dcraw is not installed";
    }
    // Smooth colour ramps well inside the levels, white-balanced by the header's factors.
    KVARITestFrame frame;
    frame.rawWidth = 240, frame.rawHeight = 160, frame.left = 16, frame.top = 11, frame.width = 200, frame.height = 130;
    frame.wb[0] = 1.8f, frame.wb[1] = 1.0f, frame.wb[2] = 1.4f;
    // x and y are raw positions. The ramps stay below white even after balancing: colour 0 peaks
    // at 400 + 6 * 239 = 1834, and (1834 - 256) * 1.8 is about 2840 of 3839.
    frame.sample = [](int x, int y) {
        const int colour = cfaColour(x, y);
        const double base = colour == 0 ? 400 + 6 * x : colour == 1 ? 900 + 4 * y + 2 * x : 1500 - 3 * x + 5 * y;
        return std::uint16_t(base);
    };
    const QByteArray data = frame.frame();
    QTemporaryDir dir;
    const std::string path = writeFile(dir, "linear.ari", data).toStdString();
    // -o 0 leaves the camera's colours unconverted and -r repeats the header's balance factors
    // with green given twice, so the interpolation (-q 3 is AHD) remains as the main difference
    // from ours.
    const std::string tiff = kvariRun("dcraw -q 3 -o 0 -4 -T -c -k 256 -S 4095 -r 1.8 1 1.4 1 '" + path + "' 2>/dev/null");
    ASSERT_GT(tiff.size(), 8u);
    const auto u16 = [&](std::size_t at) { return std::uint32_t(std::uint8_t(tiff[at]) | std::uint8_t(tiff[at + 1]) << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::size_t ifd = u32(4), strip = 0;
    for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        if (u16(ifd + 2 + 12 * i) == 273) {
            strip = u32(ifd + 2 + 12 * i + 8);
        }
    }
    ASSERT_GE(tiff.size(), strip + 240 * 160 * 6);

    RawImageMetadata header;
    ArriRawImageDecoder().read(header, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
    KVARRIRAWContext context(data, QSizeF(200, 130));
    std::vector<float> ours;
    int w = 0, h = 0;
    ASSERT_FALSE(developLinear(header, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                               context.decoderSettings(0), 2, &ours, &w, &h)
                     .isError());
    ASSERT_EQ(w, 200);
    // dcraw given our black and white (-k, -S) puts the normalised signal at 65535.
    const double k = 65535.0;
    double sumTheirs = 0;
    std::vector<std::pair<double, double>> pairs;
    // Skips eight pixels along each edge of the active area, where our image ends but dcraw still
    // has real neighbours to interpolate from.
    for (int y = 8; y < h - 8; ++y) {
        for (int x = 8; x < w - 8; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double mine = ours[std::size_t((y * w + x) * 3 + c)];
                // dcraw develops the whole 240 x 160 mosaic, so our pixel (0, 0) is its (16, 11).
                const double theirs = u16(strip + 2 * (std::size_t((y + 11) * 240 + (x + 16)) * 3 + std::size_t(c)));
                pairs.emplace_back(mine, theirs);
                sumTheirs += theirs;
            }
        }
    }
    double error = 0;
    for (const auto& [mine, theirs] : pairs) {
        error += std::abs(mine * k - theirs);
    }
    // The summed difference must stay below 1 percent of the summed signal; single pixels may be
    // further apart.
    EXPECT_LT(error / sumTheirs, 0.01);
}
