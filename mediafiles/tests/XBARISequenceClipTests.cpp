/*
 * Builds 4096-byte ARI headers in memory, hands them to the static readers of XBARISequenceClip
 * and compares the dictionaries that come back key by key. A table row pairs a function that
 * writes fields through an ARIHeaderWriter with the entries it must give; xbARICheckRows runs such
 * rows for header version 3 or 1, whose fields sit at different offsets. Other tests read typed
 * fields through headerForData, derive a frame's dictionary from the previous frame's, and feed in
 * refused, cut or random data. Refusals are judged by the log as well, through the appender of the
 * logging fixture.
 */
#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBHeaderWriters.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>

namespace {

using XBARIReaderTest = XBLoggingTest;

// One dictionary entry that a row demands. An invalid QVariant as the value stands for a missing
// key, since looking up a missing key in a QVariantMap gives an invalid QVariant too.
struct XBARIExpectation
{
    const char* key;
    QVariant value;
};

struct XBARIFieldRow
{
    const char* name;
    std::function<void(ARIHeaderWriter&)> set;
    QList<XBARIExpectation> expected;
};

void xbARICheckRows(const QList<XBARIFieldRow>& rows, int32_t version)
{
    for (const XBARIFieldRow& row : rows) {
        SCOPED_TRACE(row.name);
        ARIHeaderWriter writer(version);
        row.set(writer);
        const auto info = XBARISequenceClip::sequenceInfoForData(writer.data());
        // A failed ASSERT returns from this helper only: the rows behind it are skipped, but the
        // calling test goes on.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->value(QStringLiteral("ARIHeaderVersion")), version);
        for (const XBARIExpectation& expectation : row.expected) {
            SCOPED_TRACE(expectation.key);
            const QVariant value = info->value(QString::fromLatin1(expectation.key));
            EXPECT_EQ(value, expectation.value);
            // QVariant compares numbers across types, so 25 equals 25.0f. The type check is what
            // keeps an int field from turning into a float one, or the reverse.
            EXPECT_EQ(value.typeId(), expectation.value.typeId());
        }
    }
}

// Numeric codes turn into names, and a code outside the known ones gives "unknown". Zero is not
// the same everywhere: it is unknown for the data type and the camera type, but ft for the focus
// unit and linear for the data space.
TEST_F(XBARIReaderTest, Version3Table)
{
    // Exposure strings divide 1000000 by the stored number: 20000 gives 1/50, 400000 gives 2.5 and
    // so 1/3, and 0 gives ? instead of a division. The camera ID is written in base 36, so 35 is
    // Z, 36 is 10 and 0xFFFFFFFF is 1Z141Z3. The camera index maps 0 to 25 onto A to Z, and 26
    // already gives ?.
    const QList<XBARIFieldRow> rows = {
        {"image size and codes", [](ARIHeaderWriter& w) { w.s32(20, 2880); w.s32(24, 1620); w.s32(28, 1); w.s32(32, 1); },
         {{"ARIImageDataInfoWidth", 2880}, {"ARIImageDataInfoHeight", 1620}, {"ARIImageDataInfoDataType", "12bit"},
          {"ARIImageDataInfoDataSpace", "linear"}}},
        {"other codes", [](ARIHeaderWriter& w) { w.s32(28, 2); w.s32(356, 1); w.s32(884, 0); },
         {{"ARIImageDataInfoDataType", "16bit"}, {"ARIImageDataInfoDataSpace", "linear"},
          {"ARICameraDataInfoCameraType", "D21"}, {"ARILensDataInfoFocusUnit", "ft"},
          {"ARILensDataInfoFocusString", "0.00ft"}}},
        {"unknown codes", [](ARIHeaderWriter& w) { w.s32(28, 3); w.s32(32, 2); w.s32(356, 3); w.s32(884, 2); },
         {{"ARIImageDataInfoDataType", "unknown"}, {"ARIImageDataInfoDataSpace", "unknown"},
          {"ARICameraDataInfoCameraType", "unknown"}, {"ARILensDataInfoFocusUnit", "unknown"}}},
        {"zero codes", [](ARIHeaderWriter&) {},
         {{"ARIImageDataInfoDataType", "unknown"}, {"ARICameraDataInfoCameraType", "unknown"}}},
        {"active and full image",
         [](ARIHeaderWriter& w) {
             // Each rectangle is four signed numbers with the position first, but the string
             // starts with the size: 1, 2, 2880, 1620 reads 2880 x 1620 (1, 2). The -4 shows that
             // a position may be negative.
             for (const auto& [offset, value] : {std::pair{36, 1}, {40, 2}, {44, 2880}, {48, 1620}, {52, 0}, {56, -4},
                                                 {60, 3424}, {64, 2202}})
                 w.s32(offset, value);
         },
         {{"ARIImageDataInfoActiveImage", "2880 x 1620 (1, 2)"}, {"ARIImageDataInfoFullImage", "3424 x 2202 (0, -4)"}}},
        {"white balance and levels",
         [](ARIHeaderWriter& w) {
             w.s32(92, 5600); w.f32(100, 1.0f); w.f32(104, 0.5f); w.f32(108, 0.25f);
             w.s32(112, 1); w.s32(116, 800); w.s32(120, 256); w.s32(124, 4095);
         },
         {{"ARIImageContentInfoWhiteBalance", 5600}, {"ARIImageContentInfoWhiteBalanceString", "5600 (1.000, 0.500, 0.250)"},
          {"ARIImageContentInfoWBApplied", 1}, {"ARIImageContentInfoExposureIndex", 800},
          {"ARIImageContentInfoBlackLevel", 256}, {"ARIImageContentInfoWhiteLevel", 4095}}},
        {"colour matrix and desaturation order",
         [](ARIHeaderWriter& w) {
             // Twelve floats fill 128 to 175, from 1.4 up to 12.4. The string shows whole numbers,
             // so the .4 must vanish from each.
             for (int i = 0; i < 12; ++i)
                 w.f32(128 + 4 * i, float(i + 1) + 0.4f);
             // The two ends of the range are printed in the opposite order to their offsets, so
             // they need unequal values for a swap to show.
             w.f32(176, 0.1f);
             w.f32(180, 0.9f);
         },
         {{"ARIImageContentInfoColorMatrix", "1 2 3 4 5 6 7 8 9 10 11 12"},
          {"ARIImageContentInfoDesaturationRange", "0.90000, 0.10000"}}},
        {"content numbers and look",
         [](ARIHeaderWriter& w) { w.s32(184, 1); w.s32(192, 100); w.f32(196, 2.0f); w.s32(200, 1); w.text(204, "look.aml", 32); },
         {{"ARIImageContentInfoHLDesaturation", 1}, {"ARIImageContentInfoSharpness", 100},
          {"ARIImageContentInfoPixelAspectRatio", 2.0f}, {"ARIImageContentInfoFlip", 1},
          {"ARIImageContentInfoLookFile", "look.aml"}}},
        {"camera", [](ARIHeaderWriter& w) { w.s32(356, 2); w.s32(360, 3); w.s32(364, 40100); w.s32(368, 1234); },
         {{"ARICameraDataInfoCameraType", "ALEXA"}, {"ARICameraDataInfoCameraRevision", 3},
          {"ARICameraDataInfoFirmwareVersion", 40100}, {"ARICameraDataInfoCameraSerialNumber", 1234}}},
        {"camera 0 and index 0", [](ARIHeaderWriter&) {},
         {{"ARICameraDataInfoCameraID", "0"}, {"ARICameraDataInfoCameraCharacter", "A"}}},
        {"camera 35 and index 25", [](ARIHeaderWriter& w) { w.u32(372, 35); w.u32(376, 25); },
         {{"ARICameraDataInfoCameraID", "Z"}, {"ARICameraDataInfoCameraCharacter", "Z"}}},
        {"camera 36 and index 26", [](ARIHeaderWriter& w) { w.u32(372, 36); w.u32(376, 26); },
         {{"ARICameraDataInfoCameraID", "10"}, {"ARICameraDataInfoCameraCharacter", "?"}}},
        {"camera all bits set", [](ARIHeaderWriter& w) { w.u32(372, 0xFFFFFFFFu); w.u32(376, 0xFFFFFFFFu); },
         {{"ARICameraDataInfoCameraID", "1Z141Z3"}, {"ARICameraDataInfoCameraCharacter", "?"}}},
        {"exposure 20000", [](ARIHeaderWriter& w) { w.u32(396, 20000); },
         {{"ARICameraDataInfoExposureTime", 20000}, {"ARICameraDataInfoExposureTimeString", "1/50"}}},
        {"exposure 10000", [](ARIHeaderWriter& w) { w.u32(396, 10000); },
         {{"ARICameraDataInfoExposureTimeString", "1/100"}}},
        {"exposure rounds halves away from zero", [](ARIHeaderWriter& w) { w.u32(396, 400000); },
         {{"ARICameraDataInfoExposureTimeString", "1/3"}}},
        {"exposure 0", [](ARIHeaderWriter&) {},
         {{"ARICameraDataInfoExposureTime", 0}, {"ARICameraDataInfoExposureTimeString", "?"}}},
        {"frame rates", [](ARIHeaderWriter& w) { w.u32(416, 23976); w.u32(420, 25000); },
         {{"ARICameraDataInfoSensorFps", 23.976f}, {"ARICameraDataInfoProjectFps", 25.0f}}},
        {"eight timecode records",
         [](ARIHeaderWriter& w) {
             // Records are 16 bytes apart, so the last one starts at 424 + 7 * 16 = 536. Hour and
             // rate differ from record to record, so a key fed from the wrong one fails. The frame
             // byte 0x52 reads as 12 because its two top bits are not part of the digits, and
             // every second record still expects non drop: the flag travels with the rate, not
             // with this byte.
             for (int i = 0; i < 8; ++i)
                 w.timecodeRecord(424 + 16 * i, uint8_t(0x10 + i), 0x23, 0x45, 0x52, 24000 + uint32_t(i) * 1000, i % 2 == 0);
         },
         {{"ARICameraDataInfoMasterTC", "10:23:45.12"}, {"ARICameraDataInfoMasterTCDrop", "drop"},
          {"ARICameraDataInfoMasterTCFPS", 24.0f},
          {"ARICameraDataInfoExtLTC", "11:23:45.12"}, {"ARICameraDataInfoExtLTCDrop", "non drop"},
          {"ARICameraDataInfoExtLTCFPS", 25.0f},
          {"ARICameraDataInfoExtVITC", "12:23:45.12"}, {"ARICameraDataInfoExtVITCDrop", "drop"},
          {"ARICameraDataInfoExtVITCFPS", 26.0f},
          {"ARICameraDataInfoIntToD", "13:23:45.12"}, {"ARICameraDataInfoIntToDDrop", "non drop"},
          {"ARICameraDataInfoIntToDFPS", 27.0f},
          {"ARICameraDataInfoIntUserTC", "14:23:45.12"}, {"ARICameraDataInfoIntUserTCDrop", "drop"},
          {"ARICameraDataInfoIntUserTCFPS", 28.0f},
          {"ARICameraDataInfoRecEdgeTC", "15:23:45.12"}, {"ARICameraDataInfoEdgeRecTCDrop", "non drop"},
          {"ARICameraDataInfoRecEdgeTCFPS", 29.0f},
          {"ARICameraDataInfoRecClipTC", "16:23:45.12"}, {"ARICameraDataInfoRecClipTCDrop", "drop"},
          {"ARICameraDataInfoRecClipTCFPS", 30.0f},
          {"ARICameraDataInfoRecRunTC", "17:23:45.12"}, {"ARICameraDataInfoRecRunTCDrop", "non drop"},
          {"ARICameraDataInfoRecRunTCFPS", 31.0f}}},
        {"master drop bit clear, 29.97", [](ARIHeaderWriter& w) { w.timecodeRecord(424, 0x01, 0x00, 0x00, 0x00, 29970, false); },
         {{"ARICameraDataInfoMasterTC", "01:00:00.00"}, {"ARICameraDataInfoMasterTCDrop", "non drop"},
          {"ARICameraDataInfoMasterTCFPS", 29.97f}}},
        {"magazine and type texts",
         [](ARIHeaderWriter& w) { w.s32(616, 77); w.text(668, "ALEXA", 8); w.text(676, "SxS", 8); },
         {{"ARICameraDataInfoMagazineSerialNumber", 77}, {"ARIImageContentInfoCameraType", "ALEXA"},
          {"ARIImageContentInfoRecorderType", "SxS"}}},
        {"lens",
         [](ARIHeaderWriter& w) {
             // The stored aperture 6.0 must come out as 8.0 and, in the next row, 0.0 as 1.0,
             // which fits two to the power of half the stored number. The focus string joins the
             // distance, with two decimals, and the unit: 2.50m.
             w.s32(884, 1); w.f32(888, 2.5f); w.s32(892, 50); w.s32(896, 9876); w.f32(900, 6.0f); w.f32(904, 0.6f);
             w.s32(908, 1); w.s32(912, 2); w.s32(916, 3); w.text(920, "Master Prime 50", 32);
         },
         {{"ARILensDataInfoFocusUnit", "m"}, {"ARILensDataInfoFocusDistance", 2.5f},
          {"ARILensDataInfoFocusString", "2.50m"}, {"ARILensDataInfoFocalLength", 50},
          {"ARILensDataInfoLensSerialNumber", 9876}, {"ARILensDataInfoAperture", 8.0f},
          {"ARILensDataInfoNDFilter", 0.6f}, {"ARILensDataInfoUVFilter", 1}, {"ARILensDataInfoIRFilter", 2},
          {"ARILensDataInfoIRBlackFilter", 3}, {"ARILensDataInfoLensModel", "Master Prime 50"}}},
        {"aperture 0.0", [](ARIHeaderWriter&) {}, {{"ARILensDataInfoAperture", 1.0f}}},
        {"clip and sound texts",
         [](ARIHeaderWriter& w) {
             w.s32(1268, 1);
             for (const auto& [offset, text, width] :
                  {std::tuple{1272, "A001", 8}, {1280, "12A", 16}, {1296, "3", 8}, {1304, "Dir", 32}, {1336, "DoP", 32},
                   {1368, "Prod", 32}, {1400, "Co", 32}, {1432, "Notes", 256}, {1836, "snd.wav", 32},
                   {1868, "R1", 32}, {1900, "S12", 32}, {1932, "T3", 32}, {1964, "info", 32}})
                 w.text(offset, text, width);
         },
         {{"ARIClipInfoCircleTake", 1}, {"ARIClipInfoReelName", "A001"}, {"ARIClipInfoSceneName", "12A"},
          {"ARIClipInfoTakeName", "3"}, {"ARIClipInfoDirector", "Dir"}, {"ARIClipInfoDoP", "DoP"},
          {"ARIClipInfoProductionName", "Prod"}, {"ARIClipInfoCompany", "Co"}, {"ARIClipInfoNotes", "Notes"},
          {"ARISoundInfoSoundFileName", "snd.wav"}, {"ARISoundInfoSoundRollName", "R1"},
          {"ARISoundInfoSceneFileName", "S12"}, {"ARISoundInfoTakeFileName", "T3"}, {"ARISoundInfoInfo", "info"}}},
        {"text without a NUL is trimmed", [](ARIHeaderWriter& w) { w.raw(1272, "A001C0 \n"); },
         {{"ARIClipInfoReelName", "A001C0"}}},
        {"text with a NUL inside is not", [](ARIHeaderWriter& w) { w.raw(1272, QByteArray(" A001\0\0\0", 8)); },
         {{"ARIClipInfoReelName", " A001"}}},
        {"text filling the field", [](ARIHeaderWriter& w) { w.raw(1272, "ABCDEFGH"); w.raw(1280, "Z"); },
         {{"ARIClipInfoReelName", "ABCDEFGH"}}},
        {"text not UTF-8 without a NUL", [](ARIHeaderWriter& w) { w.raw(1272, "A001\xff\xfe\xfd\xfc"); },
         {{"ARIClipInfoReelName", "?"}}},
        {"text not UTF-8 before a NUL", [](ARIHeaderWriter& w) { w.raw(1272, "A\xc3"); }, {{"ARIClipInfoReelName", "?"}}},
        {"text of white space only", [](ARIHeaderWriter& w) { w.raw(1272, "  \t \n   "); }, {{"ARIClipInfoReelName", ""}}},
        {"text empty", [](ARIHeaderWriter&) {}, {{"ARIClipInfoReelName", ""}}},
        {"text in UTF-8", [](ARIHeaderWriter& w) { w.text(1304, "Agn\xc3\xa8s", 32); },
         {{"ARIClipInfoDirector", QString::fromUtf8("Agnès")}}},
    };
    // The text rows above fix the rules for the 8-byte field at 1272. Without a NUL the whole
    // field is taken and trimmed, so A001C0 loses its blank and line break. With a NUL the text
    // ends there and keeps its blanks, as the one before A001. Bytes that are not UTF-8 give ? in
    // both cases, an empty or blank field an empty string. A full field, ABCDEFGH, must not take
    // along the Z of the next one.
    xbARICheckRows(rows, 3);
}

// Version 1 keeps its fields at other offsets, such as the width at 16 instead of 20. The frame
// rate is a whole number here, so both rate keys expect the int 25 and not a float, and the take
// is a signed number turned into text.
TEST_F(XBARIReaderTest, Version1Table)
{
    const QList<XBARIFieldRow> rows = {
        {"all fields",
         [](ARIHeaderWriter& w) {
             w.s32(16, 2880); w.s32(20, 1620); w.s32(64, 25); w.text(80, "Prod", 32); w.s32(76, 7);
             // Time code bytes in the order hours, minutes, seconds, frames. Bit 0x40 of the last
             // one is set, and the drop flag must still read non drop.
             w.raw(68, "\x10\x23\x45\x52");
             // A decoy, since the record at 424 belongs to version 3. If version 1 read it, the
             // time code would be 01:00:00.00 and the flag drop.
             w.timecodeRecord(424, 0x01, 0, 0, 0, 24000, true);
         },
         {{"ARIImageDataInfoWidth", 2880}, {"ARIImageDataInfoHeight", 1620}, {"ARIImageDataInfoDataType", "12bit"},
          {"ARICameraDataInfoProjectFps", 25}, {"ARIClipInfoProductionName", "Prod"}, {"ARIClipInfoTakeName", "7"},
          {"ARICameraDataInfoMasterTC", "10:23:45.12"}, {"ARICameraDataInfoMasterTCDrop", "non drop"},
          {"ARICameraDataInfoMasterTCFPS", 25}, {"ARIClipInfoReelName", QVariant()}}},
        {"negative take", [](ARIHeaderWriter& w) { w.s32(76, -3); }, {{"ARIClipInfoTakeName", "-3"}}},
    };
    xbARICheckRows(rows, 1);
    // The key set depends on the version, not on which fields hold something: a version 1 header
    // with no field set still gives these ten keys.
    ARIHeaderWriter writer(1);
    const QVariantMap info = XBARISequenceClip::sequenceInfoForData(writer.data()).value();
    QStringList keys = info.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QStringList{"ARICameraDataInfoMasterTC", "ARICameraDataInfoMasterTCDrop",
                                 "ARICameraDataInfoMasterTCFPS", "ARICameraDataInfoProjectFps", "ARIClipInfoProductionName",
                                 "ARIClipInfoTakeName", "ARIHeaderVersion", "ARIImageDataInfoDataType",
                                 "ARIImageDataInfoHeight", "ARIImageDataInfoWidth"}));
}

// A version 3 dictionary holds the keys of ariKeys() plus the three appended here, and no others.
// A key added to the reader has to go into one of the two lists.
TEST_F(XBARIReaderTest, Version3HoldsTheListedKeysAndTheThreeUnlisted)
{
    ARIHeaderWriter writer(3);
    const QVariantMap info = XBARISequenceClip::sequenceInfoForData(writer.data()).value();
    QStringList expected = XBARISequenceHeaderInfo::ariKeys();
    expected << "ARIImageContentInfoWhiteBalance" << "ARILensDataInfoFocusUnit" << "ARILensDataInfoFocusDistance";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(info.keys(), expected);
    EXPECT_TRUE(appender->receivedLogStatements().isEmpty());
}

TEST_F(XBARIReaderTest, HeaderFieldsStraightFromTheBytes)
{
    ARIHeaderWriter version3(3);
    version3.timecodeRecord(424, 0x10, 0x23, 0x45, 0x12, 24000, false);
    version3.timecodeRecord(424 + 6 * 16, 0x01, 0x02, 0x03, 0x04, 29970, true);
    const auto header = XBARISequenceClip::headerForData(version3.data());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version(), 3);
    // The hours come first in the file and are the lowest byte of the little-endian word: 10 23 45
    // 12 becomes 0x12452310.
    EXPECT_EQ(header->timecodeRecord(0).timecode, 0x12452310u);
    EXPECT_EQ(header->timecodeRecord(0).rateAndDrop, 24000u);
    EXPECT_EQ(header->timecodeRecord(6).timecode, 0x04030201u);
    // The top bit of the rate word is the drop flag; the rest is the rate in thousandths of a
    // frame per second.
    EXPECT_EQ(header->timecodeRecord(6).rateAndDrop, 0x80000000u | 29970u);
    // Version 3 has records 0 to 7. The index behind them gives a zeroed record instead of the
    // bytes that follow.
    EXPECT_EQ(header->timecodeRecord(8).timecode, 0u);
    ARIHeaderWriter version1(1);
    version1.u32(68, 0x00000010u);
    version1.timecodeRecord(424, 0x10, 0x23, 0x45, 0x12, 24000, false);
    const auto old = XBARISequenceClip::headerForData(version1.data());
    ASSERT_TRUE(old);
    // Version 1 has a single time code, the word at 68. The record written at 424 must not show
    // up, and index 1 is already out of range.
    EXPECT_EQ(old->timecodeRecord(0).timecode, 0x10u);
    EXPECT_EQ(old->timecodeRecord(1).timecode, 0u);
    EXPECT_FALSE(XBARISequenceClip::headerForData(QByteArray(4096, 'x')));
}

// The next frame's dictionary from the previous one is the one read whole, whether only the
// time codes differ or another field does too.
TEST_F(XBARIReaderTest, FramesOfASequenceShareWhatTheyHaveInCommon)
{
    struct Row
    {
        const char* name;
        int32_t version;
        std::function<void(ARIHeaderWriter&)> next;
        const char* changedKey;
    };
    const Row rows[] = {
        {"time codes", 3, [](ARIHeaderWriter& w) { w.timecodeRecord(424 + 7 * 16, 0x10, 0, 0, 0x01, 25000, false); },
         "ARICameraDataInfoRecRunTC"},
        {"a lens field", 3, [](ARIHeaderWriter& w) { w.f32(888, 2.5f); }, "ARILensDataInfoFocusDistance"},
        {"version 1 time code", 1, [](ARIHeaderWriter& w) { w.u32(68, 0x01000010u); }, "ARICameraDataInfoMasterTC"},
        {"version 1 take", 1, [](ARIHeaderWriter& w) { w.s32(76, 4); }, "ARIClipInfoTakeName"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ARIHeaderWriter first(row.version);
        // Offset 20 is the width in version 3 and the height in version 1, so this one line gives
        // both versions a field that stays equal between the two frames.
        first.s32(20, 2880);
        first.text(1272, "A001", 8);
        first.timecodeRecord(424, 0x10, 0, 0, 0, 24000, false);
        first.timecodeRecord(424 + 7 * 16, 0x10, 0, 0, 0, 25000, false);
        ARIHeaderWriter next = first;
        row.next(next);
        xbExpectDictionaryAfter<XBARISequenceClip>(first.data(), next.data(), row.changedKey);
    }
}

// There are three degrees of refusal: no dictionary for data that is too short, an empty one for a
// wrong magic, and one holding just the version for a version other than 1 or 3. Each logs one
// message.
TEST_F(XBARIReaderTest, RefusedHeaders)
{
    struct Row
    {
        const char* name;
        QByteArray data;
        std::optional<QStringList> keys; // none: no dictionary
        const char* message;
    };
    QByteArray wrongMagic = ARIHeaderWriter(3).data();
    wrongMagic[3] = 'J';
    const Row rows[] = {
        {"no data", QByteArray(), std::nullopt, "can't read ARI header!"},
        {"one byte short", ARIHeaderWriter(3).data().left(4095), std::nullopt, "can't read ARI header!"},
        {"wrong magic", wrongMagic, QStringList{}, ".ari has wrong magic number!"},
        {"version 2", ARIHeaderWriter(2).data(), QStringList{"ARIHeaderVersion"},
         ".ari versions other than 1 or 3 are not supported!"},
        {"version -1", ARIHeaderWriter(-1).data(), QStringList{"ARIHeaderVersion"},
         ".ari versions other than 1 or 3 are not supported!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        appender->clearLog();
        const auto info = XBARISequenceClip::sequenceInfoForData(row.data);
        // The next line can't tell no dictionary from an empty one, because value_or turns both
        // into an empty key list.
        ASSERT_EQ(info.has_value(), row.keys.has_value());
        EXPECT_EQ(info.value_or(QVariantMap()).keys(), row.keys.value_or(QStringList()));
        EXPECT_EQ(appender->receivedLogStatements().size(), 1);
        EXPECT_TRUE(logged(QString::fromLatin1(row.message)));
    }
}

TEST_F(XBARIReaderTest, ClassOperations)
{
    EXPECT_EQ(XBARISequenceClip::stringWithNumber(5, 2), "101");
    EXPECT_EQ(XBARISequenceClip::stringWithNumber(255, 16), "FF");
    EXPECT_EQ(XBARISequenceClip::stringWithNumber(7, 1), "Base 1 unsupported");
    EXPECT_EQ(XBARISequenceClip::stringWithNumber(7, 37), "Base 37 unsupported");
    EXPECT_EQ(XBARISequenceClip::timecodeStringWithTimecodeInt(0x52452310u), "10:23:45.12");
    // Each digit is taken modulo 10, so four set bits show as 5. The tens of the frames have two
    // bits only, which leaves 3.
    EXPECT_EQ(XBARISequenceClip::timecodeStringWithTimecodeInt(0xFFFFFFFFu), "55:55:55.35");
    const XBARITimecodeRecord drop{0x00000001u, 0, 0x80000000u | 24000, 0};
    EXPECT_EQ(XBARISequenceClip::timecodeStringWithTCStruct(drop), "01:00:00.00");
    EXPECT_EQ(XBARISequenceClip::dropStringWithTCStruct(drop), "drop");
    EXPECT_EQ(XBARISequenceClip::dropStringWithTCStruct(XBARITimecodeRecord{0, 0, 24000, 0}), "non drop");
    const unsigned char field[] = {'a', 'b'};
    EXPECT_EQ(XBARISequenceClip::stringForChars(field, 2), "ab");
    EXPECT_EQ(XBARISequenceClip::stringForChars(field, 0), "?");
}

// Every truncation and random buffers: none or a dictionary, never a read outside the data.
TEST_F(XBARIReaderTest, DamagedHeadersNeverCrash)
{
    ARIHeaderWriter writer(3);
    // The fill starts at 16 to spare the magic and the version at 12. Behind them no text field
    // has a NUL, so each must stop at its own width.
    writer.fill(16, 4080, 'x');
    for (int length = 0; length < XBARISequenceClip::kARIHeaderSize; ++length)
        ASSERT_FALSE(XBARISequenceClip::sequenceInfoForData(writer.data().left(length)).has_value()) << length;
    EXPECT_EQ(XBARISequenceClip::sequenceInfoForData(writer.data())->size(), 82);
    // A fixed seed gives the same 400 buffers on each run, so a failing round can be repeated.
    QRandomGenerator random(112);
    for (int round = 0; round < 400; ++round) {
        QByteArray data(XBARISequenceClip::kARIHeaderSize + int(random.bounded(3)), '\0');
        for (char& byte : data)
            byte = char(random.bounded(256));
        // Written after the random fill, or nearly every buffer would stop at the magic check. The
        // version is a little-endian word at 12, so its three higher bytes have to be zero.
        data.replace(0, 4, "ARRI");
        data[12] = char(round % 2 == 0 ? 3 : 1);
        data[13] = data[14] = data[15] = '\0';
        const auto info = XBARISequenceClip::sequenceInfoForData(data);
        ASSERT_TRUE(info.has_value());
        // Random field contents must neither add nor remove a key, whichever of the two versions
        // the round uses.
        EXPECT_EQ(info->size(), round % 2 == 0 ? 82 : 10);
    }
}

TEST_F(XBARIReaderTest, HeaderDataOfFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.ari"));
    // A file that can't be opened gives a null array, and the log names its path.
    EXPECT_TRUE(XBARISequenceClip::headerDataForPath(missing).isNull());
    EXPECT_TRUE(logged(QStringLiteral("file open failed for ") + missing));
    ARIHeaderWriter writer(3);
    const QString path = dir.filePath(QStringLiteral("frame.ari"));
    ASSERT_TRUE(writer.writeFile(path, QByteArray(100, 'p')));
    EXPECT_EQ(XBARISequenceClip::headerDataForPath(path), writer.data());
}

} // namespace
