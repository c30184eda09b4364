#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/XBDPXSequenceHeaderInfo.h"
#include "platform/core/KPFormat.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBHeaderWriters.h"
#include "mediafiles/tests/XBTestSupport.h"
#include "utilities/timecode/KUTimecode.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <thread>

namespace {

using XBSequenceReaderClipTest = XBLoggingTest;

struct XBReaderToolResult
{
    int exitCode = -1;
    QByteArray output;
};

XBReaderToolResult xbRunReaderTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

bool xbReaderToolMissing(const char* tool)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

#define XB_REQUIRE_READER_TOOL(tool)                                                                       \
    if (xbReaderToolMissing(tool))                                                                         \
    GTEST_SKIP() << tool << " is not installed"

QByteArray xbReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The DPX files of ffmpeg's encoder in both byte orders agree with ffprobe.
TEST_F(XBSequenceReaderClipTest, DPXAgreesWithFFmpeg)
{
    XB_REQUIRE_READER_TOOL("ffmpeg");
    XB_REQUIRE_READER_TOOL("ffprobe");
    QTemporaryDir dir;
    for (const char* format : {"rgb48be", "rgb48le", "gbrp10be", "gbrp12le"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QString::fromLatin1(format) + QStringLiteral(".dpx"));
        ASSERT_EQ(xbRunReaderTool(QStringLiteral("ffmpeg"),
                                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v", "1",
                                   "-pix_fmt", QString::fromLatin1(format), path})
                      .exitCode,
                  0);
        const XBReaderToolResult probe = xbRunReaderTool(
            QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height,bits_per_raw_sample", "-of", "default=nw=1", path});
        ASSERT_EQ(probe.exitCode, 0);
        QMap<QString, int> probed;
        for (const QByteArray& line : probe.output.split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('=');
            if (parts.size() == 2)
                probed.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
        }
        const auto info = XBDPXSequenceClip::sequenceInfoForData(XBDPXSequenceClip::headerDataForPath(path));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->value(QStringLiteral("DPXPixelsPerLine")), probed.value(QStringLiteral("width")));
        EXPECT_EQ(info->value(QStringLiteral("DPXLinesPerImage")), probed.value(QStringLiteral("height")));
        EXPECT_EQ(info->value(QStringLiteral("DPXBitDepth")), probed.value(QStringLiteral("bits_per_raw_sample")));
        const QByteArray magic = xbReadWholeFile(path).left(4);
        EXPECT_EQ(info->value(QStringLiteral("DPXMagicNumber")).toString(), QString::fromLatin1(magic));
        EXPECT_EQ(info->value(QStringLiteral("DPXEndianness")).toString(),
                  magic == "SDPX" ? QStringLiteral("big-endian (SDPX)") : QStringLiteral("little-endian (XPDS)"));
    }
}

// oiiotool writes the attributes; what it prints of the fields we also read agrees with us.
TEST_F(XBSequenceReaderClipTest, DPXAgreesWithOIIO)
{
    XB_REQUIRE_READER_TOOL("oiiotool");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("oiio.dpx"));
    ASSERT_EQ(xbRunReaderTool(QStringLiteral("oiiotool"),
                              {"--nosoftwareattrib", "--create", "64x32", "3", "-d", "uint16",
                               "--attrib:type=timecode", "smpte:TimeCode", "01:02:03:04",
                               "--attrib:type=keycode", "smpte:KeyCode", "2,79,123456,7890,12,4,64",
                               "--attrib", "dpx:InputDevice", "CamA", "--attrib", "Software", "Korvane Scan",
                               "--attrib", "DocumentName", "Project X", "--attrib", "dpx:FrameRate", "25.0",
                               "--attrib", "dpx:TemporalFrameRate", "29.97", "-o", path})
                  .exitCode,
              0);
    const XBReaderToolResult printed = xbRunReaderTool(QStringLiteral("oiiotool"), {"--info", "-v", path});
    ASSERT_EQ(printed.exitCode, 0);
    QMap<QString, QString> attributes;
    QString resolution;
    static const QRegularExpression attributeLine(QStringLiteral("^\\s+([A-Za-z:]+): (.*)$"));
    static const QRegularExpression resolutionText(QStringLiteral(":\\s+(\\d+) x\\s+(\\d+),"));
    for (const QString& line : QString::fromUtf8(printed.output).split(QLatin1Char('\n'))) {
        if (const auto match = attributeLine.match(line); match.hasMatch()) {
            QString value = match.captured(2);
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            attributes.insert(match.captured(1), value);
        } else if (const auto size = resolutionText.match(line); size.hasMatch() && resolution.isEmpty()) {
            resolution = size.captured(1) + QLatin1Char('x') + size.captured(2);
        }
    }
    const auto info = XBDPXSequenceClip::sequenceInfoForData(XBDPXSequenceClip::headerDataForPath(path));
    ASSERT_TRUE(info.has_value());
    const auto ours = [&](const char* key) { return info->value(QString::fromLatin1(key)); };
    EXPECT_EQ(resolution, QStringLiteral("%1x%2").arg(ours("DPXPixelsPerLine").toInt()).arg(ours("DPXLinesPerImage").toInt()));
    EXPECT_EQ(attributes.value(QStringLiteral("oiio:BitsPerSample")).toInt(), ours("DPXBitDepth").toInt());
    EXPECT_EQ(attributes.value(QStringLiteral("dpx:InputDevice")), ours("DPXInputDevice").toString());
    EXPECT_EQ(attributes.value(QStringLiteral("dpx:Version")), ours("DPXHeaderVersion").toString());
    EXPECT_EQ(attributes.value(QStringLiteral("dpx:ImageDescriptor")), ours("DPXImageElementDescriptor").toString());
    EXPECT_EQ(attributes.value(QStringLiteral("Software")), ours("DPXCreator").toString());
    EXPECT_EQ(attributes.value(QStringLiteral("DocumentName")), ours("DPXProjectName").toString());
    EXPECT_FLOAT_EQ(attributes.value(QStringLiteral("dpx:FrameRate")).toFloat(), ours("DPXFrameRateOfOriginal").toFloat());
    EXPECT_FLOAT_EQ(attributes.value(QStringLiteral("dpx:TemporalFrameRate")).toFloat(), ours("DPXTVFrameRate").toFloat());
    // oiiotool writes HH:MM:SS:FF, we write HH:MM:SS.FF.
    QString timecode = attributes.value(QStringLiteral("smpte:TimeCode"));
    ASSERT_EQ(timecode.size(), 11);
    timecode[8] = QLatin1Char('.');
    EXPECT_EQ(timecode, ours("DPXSMPTETimecode").toString());
    // Manufacturer, film type, prefix, count, perforation offset.
    const QStringList keyCode = attributes.value(QStringLiteral("smpte:KeyCode")).split(QStringLiteral(", "));
    ASSERT_GE(keyCode.size(), 5);
    EXPECT_EQ(kpFormat("%@ %@ %@+%@", XBDPXSequenceClip::filmInfoForCodes(keyCode[0] + QLatin1Char('-') + keyCode[1]),
                       keyCode[2], keyCode[3], keyCode[4]),
              ours("DPXKeyCode").toString());
    EXPECT_EQ(ours("DPXKeyCode"), "KU 123456 7890+12");
}

// A clip opened on frame 57 of 120 reads only the first frame's header.
TEST_F(XBSequenceReaderClipTest, DPXClipReadsTheFirstFrame)
{
    XB_REQUIRE_READER_TOOL("ffmpeg");
    QTemporaryDir dir;
    ASSERT_EQ(xbRunReaderTool(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x48", "-pix_fmt", "rgb48be",
                               "-frames:v", "120", "-start_number", "1", dir.filePath(QStringLiteral("A001_%04d.dpx"))})
                  .exitCode,
              0);
    const auto check = [&](bool lastReadable) {
        auto clip = std::make_shared<XBDPXSequenceClip>();
        ASSERT_TRUE(clip->initWithPath(dir.filePath(QStringLiteral("A001_0057.dpx"))));
        EXPECT_EQ(clip->identifier(), dir.path() + QStringLiteral("/A001_1-120####.dpx"));
        EXPECT_EQ(clip->headerType(), 2);
        EXPECT_EQ(clip->codec(), QStringLiteral("16bit RGB"));
        auto info = std::dynamic_pointer_cast<XBDPXSequenceHeaderInfo>(clip->headerInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->firstImagePath(), dir.filePath(QStringLiteral("A001_0001.dpx")));
        EXPECT_EQ(info->lastImagePath(), dir.filePath(QStringLiteral("A001_0120.dpx")));
        EXPECT_EQ(info->pixelWidth(), 64);
        // The last frame's header is read for the end time code.
        EXPECT_EQ(info->lastImageInfo().has_value(), lastReadable);
        EXPECT_FALSE(info->startTimecode());
        EXPECT_FALSE(info->endTimecodeInclusive());
    };
    check(true);
    EXPECT_FALSE(logged(QStringLiteral("KXDPXImageInfo doesn't contain end tc!")));
    // ffmpeg leaves the TV frame rate 0: that is no frame rate either.
    EXPECT_TRUE(logged(QStringLiteral("KXDPXImageInfo doesn't contain fps!")));
    {
        QFile last(dir.filePath(QStringLiteral("A001_0120.dpx")));
        ASSERT_TRUE(last.open(QIODevice::WriteOnly));
        last.write(QByteArray(4096, '\x5a'));
    }
    check(false);
    EXPECT_TRUE(logged(QStringLiteral("KXDPXImageInfo doesn't contain end tc!")));
}

TEST_F(XBSequenceReaderClipTest, ARIClipReadsTheFirstFrame)
{
    QTemporaryDir dir;
    for (int frame = 1; frame <= 120; ++frame) {
        ARIHeaderWriter writer(3);
        writer.s32(20, 2880);
        writer.s32(24, 1620);
        writer.s32(28, 1);
        writer.timecodeRecord(424, 0x10, 0x00, 0x00, uint8_t(frame % 24 / 10 * 16 + frame % 24 % 10), 24000, false);
        writer.text(1272, "A001", 8);
        ASSERT_TRUE(writer.writeFile(dir.filePath(QStringLiteral("A001C001_%1.ari").arg(frame, 7, 10, QLatin1Char('0'))),
                                     QByteArray(1024, 'p')));
    }
    const auto check = [&](bool lastReadable) {
        auto clip = std::make_shared<XBARISequenceClip>();
        ASSERT_TRUE(clip->initWithPath(dir.filePath(QStringLiteral("A001C001_0000057.ari"))));
        EXPECT_EQ(clip->identifier(), dir.path() + QStringLiteral("/A001C001_1-120#######.ari"));
        EXPECT_EQ(clip->headerType(), 3);
        EXPECT_EQ(clip->codec(), QStringLiteral("ARRIRAW"));
        auto info = std::dynamic_pointer_cast<XBARISequenceHeaderInfo>(clip->headerInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->firstImagePath(), dir.filePath(QStringLiteral("A001C001_0000001.ari")));
        EXPECT_EQ(info->lastImagePath(), dir.filePath(QStringLiteral("A001C001_0000120.ari")));
        EXPECT_EQ(info->reelName(), "A001");
        EXPECT_EQ(info->firstImageInfo()->value(QStringLiteral("ARICameraDataInfoMasterTC")), "10:00:00.01");
        // The clip's time codes run from the first frame's master record to the last frame's
        // (frame 120 reads 10:00:00:00 here); an unreadable last frame leaves them unset.
        ASSERT_EQ(bool(info->startTimecode()), lastReadable);
        if (lastReadable) {
            EXPECT_EQ(info->startTimecode()->frame(), KUTimecode(QStringLiteral("10:00:00:01"), 24.0f, false).frame());
            ASSERT_TRUE(info->endTimecodeInclusive());
            EXPECT_EQ(info->endTimecodeInclusive()->frame(), KUTimecode(QStringLiteral("10:00:00:00"), 24.0f, false).frame());
        }
    };
    appender->clearLog();
    check(true);
    EXPECT_EQ(appender->receivedLogStatements().size(), 0);
    {
        QFile last(dir.filePath(QStringLiteral("A001C001_0000120.ari")));
        ASSERT_TRUE(last.open(QIODevice::WriteOnly));
        last.write("garbage");
    }
    check(false);
    EXPECT_TRUE(logged(QStringLiteral("ARI doesn't contain end tc!")));
}

// A clip that defers its header info reads the first frame when first asked, and only once:
// a frame written after the clip was opened is what it reads, callers of four threads get the
// same header info, and one set before the first ask takes its place.
TEST_F(XBSequenceReaderClipTest, ADeferredHeaderInfoIsReadAtItsFirstUse)
{
    QTemporaryDir dir;
    const auto writeFrames = [&](const char* reel) {
        for (int frame = 1; frame <= 3; ++frame) {
            ARIHeaderWriter writer(3);
            writer.s32(20, 2880);
            writer.s32(24, 1620);
            writer.s32(28, 1);
            writer.text(1272, reel, 8);
            ASSERT_TRUE(writer.writeFile(dir.filePath(QStringLiteral("D_%1.ari").arg(frame, 4, 10, QLatin1Char('0'))),
                                         QByteArray(16, 'p')));
        }
    };
    const auto open = [&] {
        auto clip = std::make_shared<XBARISequenceClip>();
        clip->setDefersHeaderInfo(true);
        EXPECT_TRUE(clip->initWithPath(dir.filePath(QStringLiteral("D_0002.ari"))));
        return clip;
    };
    writeFrames("A001");
    const auto clip = open();
    writeFrames("B002");
    std::vector<std::shared_ptr<XBHeaderInfo>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = clip->headerInfo(); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(seen[0]);
    for (const auto& info : seen)
        EXPECT_EQ(info, seen[0]);
    EXPECT_EQ(seen[0]->reelName(), "B002");
    writeFrames("C003");
    EXPECT_EQ(clip->headerInfo(), seen[0]);

    const auto replaced = open();
    replaced->setHeaderInfo(nullptr);
    EXPECT_FALSE(replaced->headerInfo());
    EXPECT_EQ(open()->headerInfo()->reelName(), "C003");
}

TEST_F(XBSequenceReaderClipTest, ClipWithoutAReadableFirstFrameHasNoHeaderInfo)
{
    QTemporaryDir dir;
    for (int frame = 1; frame <= 3; ++frame) {
        xbWriteSizedFile(dir.filePath(QStringLiteral("B_%1.dpx").arg(frame, 4, 10, QLatin1Char('0'))), 100);
        xbWriteSizedFile(dir.filePath(QStringLiteral("C_%1.ari").arg(frame, 4, 10, QLatin1Char('0'))), 4095);
    }
    auto dpx = std::make_shared<XBDPXSequenceClip>();
    ASSERT_TRUE(dpx->initWithPath(dir.filePath(QStringLiteral("B_0002.dpx"))));
    EXPECT_FALSE(dpx->headerInfo());
    EXPECT_TRUE(logged(QStringLiteral("can't read DPX header!")));
    auto ari = std::make_shared<XBARISequenceClip>();
    ASSERT_TRUE(ari->initWithPath(dir.filePath(QStringLiteral("C_0002.ari"))));
    EXPECT_FALSE(ari->headerInfo());
    EXPECT_TRUE(logged(QStringLiteral("can't read ARI header!")));
}

} // namespace
