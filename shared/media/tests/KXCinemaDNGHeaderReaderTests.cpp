/*
 * Checks how a CinemaDNG sequence gets its header values, from the bytes of its frames to the clip
 * stored in the library. The helper writeClip puts three numbered frames into a temporary folder,
 * and headerOf opens the first as a sequence clip and returns the header info it offers. The
 * metadata reader is one setting shared by the whole process, so a test that expects header values
 * registers it before it opens a clip. The time code table calls the static conversion directly
 * and needs neither files nor a reader.
 */
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "jobs/registration/KXManagedObjectContextClips.h"
#include "mediafiles/XBDNGSequenceClip.h"
#include "mediafiles/XBDNGSequenceHeaderInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "shared/media/KXCinemaDNGHeaderReader.h"
#include "utilities/timecode/KUTimecode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three 12-bit frames of a Blackmagic-like clip: 24 fps from 01:00:00:00 (the given frames
// byte first), a camera model, a serial number and a warm as-shot white.
QString writeClip(const QTemporaryDir& dir, uint8_t firstFramesByte = 0x00, uint16_t compression = 1)
{
    // The path of the first frame, which stands for the whole sequence when a clip is opened.
    QString first;
    for (int i = 0; i < 3; ++i) {
        KVDNGTestWriter w(40, 24, 12);
        // Active area is top, left, bottom, right, so it is 20 rows of 32 pixels inside the 24
        // rows of 40. With the 28 × 16 crop the three sizes all differ, and a header that takes
        // the wrong one shows.
        w.setActiveArea(2, 4, 22, 36);
        w.setDefaultCrop(2, 2, 28, 16);
        w.setBlackLevel({256});
        w.setWhiteLevel({4095});
        w.setColorMatrix1({3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570});
        w.setCalibrationIlluminant1(21);
        // Blue has the lowest neutral value, so the light is poor in blue, which is a low colour
        // temperature.
        w.setAsShotNeutral({1.0, 0.8, 0.45});
        w.setFrameRate(24, 1);
        // Frames, seconds, minutes, hours, as binary-coded decimals. The plain addition holds only
        // while the low digit stays at 9 or below: a first byte of 0x08 would give 0x0a in the
        // third frame, which is no valid digit.
        w.setTimeCodes({uint8_t(firstFramesByte + i), 0x00, 0x00, 0x01, 0, 0, 0, 0});
        // The two names differ on purpose: the tests expect the one from tag 50708 as the camera.
        w.setAscii(272, "Cinema Camera");
        w.setAscii(50708, "Blackmagic Cinema Camera");
        w.setAscii(50735, "BMCC-0042");
        w.setCompression(compression);
        const QString path = dir.path() + QStringLiteral("/A001C003_%1.dng").arg(i + 1, 6, 10, QLatin1Char('0'));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(w.write(path.toStdString()));
        if (i == 0)
            first = path;
    }
    return first;
}

// Null when the clip offers no header info or one of another class, while the clip itself must
// still open. That keeps "no header" apart from "no clip" in the tests below.
std::shared_ptr<XBDNGSequenceHeaderInfo> headerOf(const QString& first)
{
    auto clip = std::make_shared<XBDNGSequenceClip>();
    EXPECT_TRUE(clip->initWithPath(first));
    return std::dynamic_pointer_cast<XBDNGSequenceHeaderInfo>(clip->headerInfo());
}

} // namespace

TEST(KXCinemaDNGHeaderReader, SequenceClipsTakeTheirHeaderValuesFromTheMetadata)
{
    kxRegisterCinemaDNGHeaderReader();
    QTemporaryDir dir;
    const auto info = headerOf(writeClip(dir));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clipFps().toDouble(), 24.0);
    EXPECT_EQ(info->codec().toString(), QStringLiteral("CinemaDNG"));
    EXPECT_EQ(info->camera().toString(), QStringLiteral("Blackmagic Cinema Camera"));
    EXPECT_EQ(info->cameraSerial().toString(), QStringLiteral("BMCC-0042"));
    // Width and height are those of the crop, while the raw width is that of the full stored
    // frame.
    EXPECT_EQ(info->pixelWidth().toLongLong(), 28);
    EXPECT_EQ(info->pixelHeight().toLongLong(), 16);
    EXPECT_EQ(info->rawPixelWidth().toLongLong(), 40);
    EXPECT_FALSE(info->asa().isValid()); // no ISO tag in these frames
    // A warm white, given rounded to 50 K; its tint as the reader gives it.
    const double kelvin = info->whitepointKelvin().toDouble();
    EXPECT_GT(kelvin, 2000.0);
    EXPECT_LT(kelvin, 5000.0);
    // A remainder of 0 means a multiple of 50: 3200 passes, 3210 would leave 10.
    EXPECT_EQ(std::fmod(kelvin, 50.0), 0.0);
    EXPECT_TRUE(info->whitepointCCShift().isValid());
    ASSERT_TRUE(info->startTimecode() && info->endTimecodeInclusive());
    EXPECT_EQ(info->startTimecode()->frame(), 3600 * 24); // 01:00:00:00 at 24 fps
    // The end is inclusive, so three frames lie 2 apart.
    EXPECT_EQ(info->endTimecodeInclusive()->frame() - info->startTimecode()->frame(), 2);
    EXPECT_FALSE(info->startTimecode()->drop());

    // Stored and restored by its class name, as the library keeps it.
    const auto restored = XBHeaderInfo::headerInfoWithSubclassName(XBDNGSequenceHeaderInfo::subclassName(), info->data());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->clipFps().toDouble(), 24.0);
    EXPECT_EQ(restored->whitepointKelvin(), info->whitepointKelvin());
    ASSERT_TRUE(restored->startTimecode());
    EXPECT_EQ(restored->startTimecode()->frame(), info->startTimecode()->frame());
}

TEST(KXCinemaDNGHeaderReader, TimeCodeTextFromSMPTERecords)
{
    const struct
    {
        // Byte order is frames, seconds, minutes, hours. In the third row 0x42 is the drop flag
        // 0x40 plus 02 frames, hence the ";" before the frames.
        QVariantList codes;
        const char* timecode; // null: none
        const char* drop;
    } rows[] = {
        {{0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0}, "01:00:00:00", "nondrop"},
        {{0x12, 0x34, 0x56, 0x10}, "10:56:34:12", "nondrop"},
        {{0x42, 0x34, 0x56, 0x10}, "10:56:34;02", "drop"},
        {{0x0a, 0x00, 0x00, 0x01}, nullptr, nullptr}, // a frames digit of 10
        {{0x00, 0x00, 0x00, 0x25}, nullptr, nullptr}, // hour 25
        {{0x00, 0x00}, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        const QVariantMap info = XBDNGSequenceHeaderInfo::imageInfoWithMetadata(
            {{QStringLiteral("timeCodes"), row.codes}, {QStringLiteral("frameRate"), QStringLiteral("24000/1001")}});
        EXPECT_NEAR(info.value(QStringLiteral("DNGFrameRate")).toDouble(), 23.976, 1e-3);
        // A null expected text becomes a null QString, which compares equal to the text of a
        // missing key. The rate above is checked for the refused codes too: a bad time code
        // doesn't cost the clip its rate.
        EXPECT_EQ(info.value(QStringLiteral("DNGTimecode")).toString(), QString::fromLatin1(row.timecode));
        EXPECT_EQ(info.value(QStringLiteral("DNGDropFlag")).toString(), QString::fromLatin1(row.drop));
    }
    // Zero or negative rates and texts that are no fraction leave the key out, so that no reader
    // meets a rate of 0.
    for (const char* rate : {"24/0", "0/1", "-24/1", "24", ""})
        EXPECT_FALSE(XBDNGSequenceHeaderInfo::imageInfoWithMetadata({{QStringLiteral("frameRate"), QString::fromLatin1(rate)}})
                         .contains(QStringLiteral("DNGFrameRate")))
            << rate;
}

TEST(KXCinemaDNGHeaderReader, NoHeaderInfoWithoutReaderOrForRefusedFrames)
{
    QTemporaryDir dir;
    const QString first = writeClip(dir);
    // This clears the reader for the whole process, so it is registered again below before the
    // remaining checks.
    XBDNGSequenceClip::setMetadataReader(nullptr);
    EXPECT_FALSE(headerOf(first));
    kxRegisterCinemaDNGHeaderReader();
    QTemporaryDir compressed;
    EXPECT_FALSE(headerOf(writeClip(compressed, 0x00, 7)));
    // The first clip, which had no header without a reader, has one now: the earlier failure isn't
    // remembered for its path.
    EXPECT_TRUE(headerOf(first));
}

// A registered clip keeps the header's rate, start time code, white balance, tint and camera.
TEST(KXCinemaDNGHeaderReader, RegisteredClipsKeepTheHeaderValues)
{
    kxRegisterCinemaDNGHeaderReader();
    KXLibraryFixture library;
    QTemporaryDir dir;
    auto sequence = std::make_shared<XBDNGSequenceClip>();
    ASSERT_TRUE(sequence->initWithPath(writeClip(dir)));
    const auto info = std::dynamic_pointer_cast<XBDNGSequenceHeaderInfo>(sequence->headerInfo());
    ASSERT_TRUE(info);
    const KXVideoClipRef clip = KorvaneJobs::insertNewVideoClipWithSequence(library.context.get(), *sequence);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->duration(), 3);
    EXPECT_EQ(clip->fps(), 24.0);
    EXPECT_EQ(clip->codec(), QStringLiteral("CinemaDNG"));
    EXPECT_EQ(clip->camera(), QStringLiteral("Blackmagic Cinema Camera"));
    EXPECT_EQ(clip->whitepointKelvin(), info->whitepointKelvin().toDouble());
    // The tint is optional in the model, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(clip->whitepointCCShift());
    EXPECT_DOUBLE_EQ(*clip->whitepointCCShift(), info->whitepointCCShift().toDouble());
    EXPECT_EQ(clip->pixelWidth(), 28);
    ASSERT_TRUE(clip->timecodeRange());
    EXPECT_EQ(clip->timecodeRange()->startFrame(), 3600 * 24);
    EXPECT_EQ(clip->timecodeRange()->fps(), 24.0);
}
