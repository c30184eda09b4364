/*
 * Feeds 2048-byte DPX headers made by DPXHeaderWriter to the readers of XBDPXSequenceClip and
 * checks what comes back. The magic, SDPX or XPDS, sets the byte order, so the field table runs
 * once for each and a row must give the same values both times. Further tests cover the typed
 * header from headerForData, a frame's dictionary derived from the one before, refused, cut and
 * random data, and the film and byte-swap helpers. The last ones read real files and ask the
 * kernel whether the header read leaves the page cache as it was.
 */
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/XBDPXSequenceHeaderInfo.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "mediafiles/tests/XBHeaderWriters.h"
#include "mediafiles/tests/XBTestSupport.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using XBDPXReaderTest = XBLoggingTest;

// A value the dictionary must hold; an invalid QVariant: the key must be absent.
struct XBDPXExpectation
{
    const char* key;
    QVariant value;
};

// The function writes through the writer, which is made for one byte order, so a row states plain
// values and holds for both orders.
struct XBDPXFieldRow
{
    const char* name;
    std::function<void(DPXHeaderWriter&)> set;
    QList<XBDPXExpectation> expected;
};

const QVariant kXBDPXAbsent;

QByteArray xbDPXRepeated(char c, int count)
{
    return QByteArray(count, c);
}

// A refused header gives an empty dictionary here, so a test that looks up values fails on its
// comparison and not on an empty optional.
QVariantMap xbDPXDecode(const DPXHeaderWriter& writer)
{
    return XBDPXSequenceClip::sequenceInfoForData(writer.data()).value_or(QVariantMap());
}

// Codex keys appear only when a text splits into enough parts: A|B;C;D;E gives a creator and four
// crew names, A|B;C;D the creator alone. ARRIRAW in the description, in upper or lower case, sets
// one of two flags. With SlateGrabRewrite in the slate it is the slate flag and the descriptor
// stays RGB; otherwise it is the frame flag, and descriptor 50 reads Bayer.
TEST_F(XBDPXReaderTest, FieldTableInBothByteOrders)
{
    const QVariant undef(QStringLiteral("undef"));
    // Texts differ in how they end. A description or input device may fill its 32 bytes if a NUL
    // follows, but 33 characters give an empty string, and an ARRIRAW in them goes unnoticed. The
    // file name is cut at 100: of 101 characters the last one lands in the creation date at 136.
    // The creator has no limit: 150 characters from 160 run across the project at 260 up to the
    // Prod at 310, so the project begins with the last 50 of them.
    const XBDPXFieldRow rows[] = {
        {"description of 32 characters", [](DPXHeaderWriter& w) { w.raw(820, xbDPXRepeated('d', 32)); },
         {{"DPXImageDescription", QString(32, QLatin1Char('d'))}}},
        {"description of 33 characters", [](DPXHeaderWriter& w) { w.raw(820, "ARRIRAW" + xbDPXRepeated('d', 26)); },
         {{"DPXImageDescription", QString()}, {"DPXARRIRAW", kXBDPXAbsent}, {"DPXImageElementDescriptor", "unknown"}}},
        {"bit depth", [](DPXHeaderWriter& w) { w.u8(803, 10); }, {{"DPXBitDepth", 10}}},
        {"bit depth is signed", [](DPXHeaderWriter& w) { w.u8(803, 0xFF); }, {{"DPXBitDepth", -1}}},
        {"descriptor RGB", [](DPXHeaderWriter& w) { w.u8(800, 50); }, {{"DPXImageElementDescriptor", "RGB"}}},
        {"descriptor YCbCr", [](DPXHeaderWriter& w) { w.u8(800, 100); }, {{"DPXImageElementDescriptor", "YCbCr"}}},
        {"descriptor other", [](DPXHeaderWriter& w) { w.u8(800, 51); }, {{"DPXImageElementDescriptor", "unknown"}}},
        {"packing and encoding", [](DPXHeaderWriter& w) { w.u16(804, 1); w.u16(806, 0xFFFF); },
         {{"DPXPacking", 1}, {"DPXEncoding", -1}}},
        {"image offset, version and file size",
         [](DPXHeaderWriter& w) { w.s32(4, 8192); w.text(8, "V2.0", 8); w.s32(16, 1000000); },
         {{"DPXImageByteOffset", 8192}, {"DPXHeaderVersion", "V2.0"}, {"DPXTotalFileSize", 1000000}}},
        {"file name of 100 characters", [](DPXHeaderWriter& w) { w.raw(36, xbDPXRepeated('n', 100)); },
         {{"DPXImageFileName", QString(100, QLatin1Char('n'))}}},
        {"file name of 101 characters", [](DPXHeaderWriter& w) { w.raw(36, xbDPXRepeated('n', 101)); },
         {{"DPXImageFileName", QString(100, QLatin1Char('n'))}, {"DPXCreateDateTime", "n"}}},
        {"creation date cut to 24", [](DPXHeaderWriter& w) { w.raw(136, "2024:05:06:07:08:09Z+0100"); },
         {{"DPXCreateDateTime", "2024:05:06:07:08:09Z+010"}}},
        {"creator and project without a length limit",
         [](DPXHeaderWriter& w) { w.raw(160, xbDPXRepeated('c', 150)); w.text(310, "Prod", 150); },
         {{"DPXCreator", QString(150, QLatin1Char('c')) + QStringLiteral("Prod")}, {"DPXProjectName", QString(50, QLatin1Char('c')) + QStringLiteral("Prod")}}},
        {"creator in the platform's C-string encoding", [](DPXHeaderWriter& w) { w.text(160, "Caf\x8e", 100); },
         {{"DPXCreator", QString::fromUtf8("Café")}}},
        {"slate of 200 characters", [](DPXHeaderWriter& w) { w.raw(1764, xbDPXRepeated('s', 200)); },
         {{"DPXSlateInfo", QString(200, QLatin1Char('s'))}}},
        {"slate of 201 characters", [](DPXHeaderWriter& w) { w.raw(1764, xbDPXRepeated('s', 201)); },
         {{"DPXSlateInfo", QString()}}},
        {"input device of 32 characters", [](DPXHeaderWriter& w) { w.raw(1556, xbDPXRepeated('i', 32)); },
         {{"DPXInputDevice", QString(32, QLatin1Char('i'))}}},
        {"input device of 33 characters", [](DPXHeaderWriter& w) { w.raw(1556, xbDPXRepeated('i', 33)); },
         {{"DPXInputDevice", QString()}}},
        {"reel name", [](DPXHeaderWriter& w) { w.text(1972, "A001", 76); }, {{"DPXReelName", "A001"}}},
        {"reel area without a NUL", [](DPXHeaderWriter& w) { w.fill(1972, 76, 'r'); }, {{"DPXReelName", QString()}}},
        {"sizes all bits set",
         [](DPXHeaderWriter& w) {
             // All bits set marks a size as undefined and gives the text undef, while 0 is an
             // ordinary value and stays the int 0. The frame position has no such rule and reads
             // -1.
             for (int offset : {772, 776, 1408, 1412, 1424, 1428})
                 w.u32(offset, 0xFFFFFFFFu);
         },
         {{"DPXPixelsPerLine", undef}, {"DPXLinesPerImage", undef}, {"DPXXOffset", undef}, {"DPXYOffset", undef},
          {"DPXXOriginalSize", undef}, {"DPXYOriginalSize", undef}}},
        {"sizes zero", [](DPXHeaderWriter&) {},
         {{"DPXPixelsPerLine", 0}, {"DPXLinesPerImage", 0}, {"DPXXOffset", 0}, {"DPXYOffset", 0},
          {"DPXXOriginalSize", 0}, {"DPXYOriginalSize", 0}}},
        {"sizes set",
         [](DPXHeaderWriter& w) {
             w.u32(772, 4096); w.u32(776, 2160); w.u32(1408, 7); w.u32(1412, 8); w.u32(1424, 4480); w.u32(1428, 3096);
         },
         {{"DPXPixelsPerLine", 4096}, {"DPXLinesPerImage", 2160}, {"DPXXOffset", 7}, {"DPXYOffset", 8},
          {"DPXXOriginalSize", 4480}, {"DPXYOriginalSize", 3096}}},
        {"time code in the file's byte order", [](DPXHeaderWriter& w) { w.timecodeBytes(0x10, 0x23, 0x45, 0x52); },
         {{"DPXSMPTETimecode", "10:23:45.12"}, {"DPXSMPTETimecodeDropFlag", "drop"},
          {"DPXSMPTETimecodeValue", 0x10234552}}},
        {"time code without drop, digits modulo 10", [](DPXHeaderWriter& w) { w.timecodeBytes(0xAF, 0x00, 0x59, 0x9B); },
         {{"DPXSMPTETimecode", "05:00:59.11"}, {"DPXSMPTETimecodeDropFlag", "non drop"}}},
        {"key code 02/79", [](DPXHeaderWriter& w) { w.keyCode("02", "79", "12", "123456", "7890"); },
         {{"DPXKeyCode", "KU 123456 7890+12"}, {"DPXFilmStock", "Kodak 5279, 7279 (VSN 500T)"}}},
        {"key code 12/79", [](DPXHeaderWriter& w) { w.keyCode("12", "79", "3", "KU22", "1"); },
         {{"DPXKeyCode", "KU KU22 1+3"}, {"DPXFilmStock", "Kodak 5279, 7279 (VSN 500T)"}}},
        {"key code 04/05", [](DPXHeaderWriter& w) { w.keyCode("04", "05", "", "", ""); },
         {{"DPXKeyCode", "4-5  +"}, {"DPXFilmStock", "4-5"}}},
        {"key code of a stock without a film code", [](DPXHeaderWriter& w) { w.keyCode("03", "92", "", "P", "1"); },
         {{"DPXKeyCode", "3-92 P 1+"}, {"DPXFilmStock", "Fuji 8592, 8692 (REALA 500D)"}}},
        {"key code empty", [](DPXHeaderWriter&) {}, {{"DPXKeyCode", kXBDPXAbsent}, {"DPXFilmStock", QString()}}},
        {"key code part not UTF-8", [](DPXHeaderWriter& w) { w.keyCode("\xff", "79", "1", "\xfe", "2"); },
         {{"DPXKeyCode", "0-79 ? 2+1"}, {"DPXFilmStock", "0-79"}}},
        {"key code of negative numbers", [](DPXHeaderWriter& w) { w.keyCode("-1", "5", "", "", ""); },
         {{"DPXKeyCode", "-1-5  +"}, {"DPXFilmStock", "4294967295-5"}}},
        {"frame position all bits set", [](DPXHeaderWriter& w) { w.u32(1712, 0xFFFFFFFFu); }, {{"DPXFramePosition", -1}}},
        {"film format", [](DPXHeaderWriter& w) { w.text(1680, "35mm 4perf", 32); }, {{"DPXFilmFormat", "35mm 4perf"}}},
        {"film format not UTF-8", [](DPXHeaderWriter& w) { w.text(1680, "35mm \xc3", 32); }, {{"DPXFilmFormat", "?"}}},
        {"frame rates big-endian", [](DPXHeaderWriter& w) { w.f32Ordered(1724, 24.0f, true); w.f32Ordered(1940, 25.0f, true); },
         {{"DPXFrameRateOfOriginal", 24.0f}, {"DPXTVFrameRate", 25.0f}}},
        {"frame rates little-endian",
         [](DPXHeaderWriter& w) { w.f32Ordered(1724, 23.976f, false); w.f32Ordered(1940, 29.97f, false); },
         {{"DPXFrameRateOfOriginal", 23.976f}, {"DPXTVFrameRate", 29.97f}}},
        {"frame rates undefined", [](DPXHeaderWriter& w) { w.u32(1724, 0xFFFFFFFFu); w.u32(1940, 0xFFFFFFFFu); },
         {{"DPXFrameRateOfOriginal", 0.0f}, {"DPXTVFrameRate", 0.0f}}},
        {"ARRIRAW slate grab",
         [](DPXHeaderWriter& w) { w.text(820, "arriraw12", 32); w.u8(800, 50); w.text(1764, "S2:SlateGrabRewrite 3", 100); },
         {{"DPXARRIRAWSlate", true}, {"DPXARRIRAW", kXBDPXAbsent}, {"DPXImageElementDescriptor", "RGB"}}},
        {"ARRIRAW frame", [](DPXHeaderWriter& w) { w.text(820, "ARRIRAW", 32); w.u8(800, 50); w.text(1764, "S2:ARRIRAWSlate", 100); },
         {{"DPXARRIRAW", true}, {"DPXARRIRAWSlate", kXBDPXAbsent}, {"DPXImageElementDescriptor", "Bayer"}}},
        {"Codex creator with crew", [](DPXHeaderWriter& w) { w.text(160, "A|B;C;D;E", 100); },
         {{"CodexCreator", "A"}, {"CodexDirector", "B"}, {"CodexDoP", "C"}, {"CodexAssistant", "D"},
          {"CodexOperator", "E"}}},
        {"Codex creator with three crew parts", [](DPXHeaderWriter& w) { w.text(160, "A|B;C;D", 100); },
         {{"CodexCreator", "A"}, {"CodexDirector", kXBDPXAbsent}, {"CodexOperator", kXBDPXAbsent}}},
        {"creator without a separator", [](DPXHeaderWriter& w) { w.text(160, "Scanner", 100); },
         {{"CodexCreator", kXBDPXAbsent}}},
        {"Codex project", [](DPXHeaderWriter& w) { w.text(260, "Prod|Company|x;Loc;Unit", 200); },
         {{"CodexProduction", "Prod"}, {"CodexProductionCompany", "Company"}, {"CodexLocation", "Loc"},
          {"CodexUnit", "Unit"}}},
        {"Codex project with two place parts", [](DPXHeaderWriter& w) { w.text(260, "Prod|Company|x;Loc", 200); },
         {{"CodexProduction", "Prod"}, {"CodexLocation", kXBDPXAbsent}}},
        {"Codex slate", [](DPXHeaderWriter& w) { w.text(1764, "R1 | S2|T3|C4", 100); },
         {{"CodexReel", "R1 "}, {"CodexScene", " S2"}, {"CodexTake", "T3"}, {"CodexCameraId", "C4"},
          {"SteadyFrameID", kXBDPXAbsent}}},
        {"SteadyFrame slate trimmed",
         [](DPXHeaderWriter& w) {
             // With this creator the slate is split in another way: reel and ID are trimmed and
             // there is no scene. In the Codex slate row the blanks stay, as the one behind R1.
             w.text(160, "P+S Technik SteadyFrame Scanner", 100);
             w.text(1764, " \tR042 | ID-7\t|x|y", 100);
         },
         {{"CodexReel", "R042"}, {"SteadyFrameID", "ID-7"}, {"CodexScene", kXBDPXAbsent}}},
    };
    // The frame rate rows fix a byte order of their own, so each is read in a file of the same
    // order and in one of the opposite order. The magic alone therefore can't decide how those
    // floats are read.
    for (const bool bigEndian : {true, false}) {
        for (const XBDPXFieldRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (bigEndian ? " (SDPX)" : " (XPDS)"));
            DPXHeaderWriter writer(bigEndian);
            row.set(writer);
            const auto info = XBDPXSequenceClip::sequenceInfoForData(writer.data());
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->value(QStringLiteral("DPXMagicNumber")), bigEndian ? "SDPX" : "XPDS");
            EXPECT_EQ(info->value(QStringLiteral("DPXEndianness")),
                      bigEndian ? "big-endian (SDPX)" : "little-endian (XPDS)");
            for (const XBDPXExpectation& expectation : row.expected) {
                SCOPED_TRACE(expectation.key);
                const QString key = QString::fromLatin1(expectation.key);
                if (!expectation.value.isValid()) {
                    EXPECT_FALSE(info->contains(key)) << info->value(key).toString().toStdString();
                    continue;
                }
                ASSERT_TRUE(info->contains(key));
                EXPECT_EQ(info->value(key), expectation.value);
                EXPECT_EQ(info->value(key).typeId(), expectation.value.typeId());
            }
        }
    }
}

// The bytes are written raw, so the check does not lean on timecodeBytes. The little-endian file
// holds them reversed, 52 45 23 10, and both must read 10:23:45.12. Bit 0x40 of 0x52 is the drop
// flag and not part of the frame digits.
TEST_F(XBDPXReaderTest, TimecodeBytesFollowTheMagic)
{
    DPXHeaderWriter big(true);
    big.raw(1920, QByteArray("\x10\x23\x45\x52", 4));
    DPXHeaderWriter little(false);
    little.raw(1920, QByteArray("\x52\x45\x23\x10", 4));
    for (const DPXHeaderWriter* writer : {&big, &little}) {
        const QVariantMap info = xbDPXDecode(*writer);
        EXPECT_EQ(info.value(QStringLiteral("DPXSMPTETimecode")), "10:23:45.12");
        EXPECT_EQ(info.value(QStringLiteral("DPXSMPTETimecodeDropFlag")), "drop");
    }
}

TEST_F(XBDPXReaderTest, HeaderFieldsStraightFromTheBytes)
{
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "SDPX" : "XPDS");
        DPXHeaderWriter writer(big);
        writer.timecodeBytes(0x10, 0x23, 0x45, 0x52);
        writer.s32(1712, 17);
        writer.u32(772, 0xFFFFFFFFu);
        writer.u32(776, 2160);
        writer.f32Ordered(1940, 24.0f, big);
        // One rate is in the file's byte order and this one in the opposite order; both must come
        // out right.
        writer.f32Ordered(1724, 23.976f, !big);
        const auto header = XBDPXSequenceClip::headerForData(writer.data());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->isBigEndian(), big);
        EXPECT_EQ(header->smpteTimecode(), QStringLiteral("10:23:45.12"));
        EXPECT_TRUE(header->isDropFrame());
        // The value keeps the raw word with the drop bit, 0x52 in its last byte, where the string
        // shows 12.
        EXPECT_EQ(header->smpteTimecodeValue(), 0x10234552);
        EXPECT_EQ(header->framePosition(), 17);
        // The typed header gives no value where the dictionary says undef.
        EXPECT_EQ(header->pixelsPerLine(), std::nullopt);
        EXPECT_EQ(header->linesPerImage(), 2160);
        EXPECT_EQ(header->tvFrameRate(), 24.0f);
        EXPECT_EQ(header->frameRateOfOriginal(), 23.976f);
    }
    EXPECT_FALSE(XBDPXSequenceClip::headerForData(QByteArray(2048, 'x')));
    EXPECT_FALSE(XBDPXSequenceClip::headerForData(DPXHeaderWriter(true).data().left(2047)));
}

// The next frame's dictionary from the previous one is the one read whole, whatever differs:
// only the per-frame fields, a common field, or a text without NUL that runs on into a
// per-frame field (the version into the file size at 16, the slate into the time code at 1920).
TEST_F(XBDPXReaderTest, FramesOfASequenceShareWhatTheyHaveInCommon)
{
    struct Row
    {
        const char* name;
        // Applied to the first header before it is copied, so both frames have it; the next
        // function changes the copy alone.
        std::function<void(DPXHeaderWriter&)> both;
        std::function<void(DPXHeaderWriter&)> next;
        const char* changedKey;
    };
    // The last two rows rest on texts without a NUL. V2.0abcd fills 8 to 15, so the version goes
    // on into the file size at 16, where 0x41424344 is also text. 156 letters from 1764 end at
    // 1919, so the slate goes on into the time code at 1920, whose new bytes 0x30 to 0x33 are the
    // digits 0 to 3. Taking over the previous frame's version or slate would give the old text.
    const Row rows[] = {
        {"per-frame fields", [](DPXHeaderWriter&) {},
         [](DPXHeaderWriter& w) {
             // Time code, position, file name, date, file size and key code change together, as
             // between two frames of a clip, while the common fields stay equal.
             w.timecodeBytes(0x10, 0x00, 0x00, 0x01);
             w.s32(1712, 2);
             w.text(36, "A001_00002.dpx", 100);
             w.text(136, "2026:12:16:12:00:01", 24);
             w.s32(16, 12750000);
             w.keyCode("02", "79", "01", "123456", "7891");
         },
         "DPXSMPTETimecode"},
        {"a common field", [](DPXHeaderWriter&) {}, [](DPXHeaderWriter& w) { w.text(160, "Other|Dir;DoP;AC;Op", 100); },
         "CodexCreator"},
        {"version running into the file size", [](DPXHeaderWriter& w) { w.raw(8, "V2.0abcd"); },
         [](DPXHeaderWriter& w) { w.u32(16, 0x41424344u); }, "DPXHeaderVersion"},
        {"slate running into the time code", [](DPXHeaderWriter& w) { w.fill(1764, 156, 's'); },
         [](DPXHeaderWriter& w) { w.timecodeBytes(0x30, 0x31, 0x32, 0x33); }, "DPXSlateInfo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPXHeaderWriter first(true);
        first.text(160, "Korvane|Dir;DoP;AC;Op", 100);
        first.text(1764, "A001|12|3|A", 100);
        first.text(36, "A001_00001.dpx", 100);
        first.timecodeBytes(0x10, 0x00, 0x00, 0x00);
        first.s32(1712, 1);
        first.keyCode("02", "79", "00", "123456", "7890");
        // Has to run before the copy below: otherwise the version or slate bytes themselves would
        // differ between the frames and the row would no longer test the run into the next field.
        row.both(first);
        DPXHeaderWriter next = first;
        row.next(next);
        xbExpectDictionaryAfter<XBDPXSequenceClip>(first.data(), next.data(), row.changedKey);
    }
}

// A wrong magic gives no dictionary at all, where the ARI reader returns an empty one, and the
// message quotes the four bytes it found. Four NULs print as nothing, hence the empty brackets.
TEST_F(XBDPXReaderTest, RefusedHeaders)
{
    struct Row
    {
        const char* name;
        QByteArray data;
        const char* message;
    };
    DPXHeaderWriter valid(true);
    QByteArray wrongMagic = valid.data();
    wrongMagic.replace(0, 4, "SDPY");
    const Row rows[] = {
        {"no data", QByteArray(), "can't read DPX header!"},
        {"one byte short", valid.data().left(2047), "can't read DPX header!"},
        {"wrong magic", wrongMagic, "Couldn't load DPX file, missing magic number (SDPY)..."},
        {"empty magic", QByteArray(2048, '\0'), "Couldn't load DPX file, missing magic number ()..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        appender->clearLog();
        EXPECT_FALSE(XBDPXSequenceClip::sequenceInfoForData(row.data).has_value());
        EXPECT_TRUE(logged(QString::fromLatin1(row.message)));
        EXPECT_EQ(appender->receivedLogStatements().size(), 1);
    }
}

// A known pair gives a film code and a stock name, and several pairs can share them, as 2-79 and
// 22-79 do. What is not known falls back to the codes themselves: 3-43 has a stock but no film
// code, 14-5 has neither. The pair 0-0 turns into empty strings, but 10-0 does not, so a zero in
// the second number is not enough.
TEST_F(XBDPXReaderTest, FilmLookups)
{
    struct Row
    {
        const char* codes;
        const char* filmCode;
        const char* stock;
    };
    const Row rows[] = {
        {"2-79", "KU", "Kodak 5279, 7279 (VSN 500T)"},
        {"22-79", "KU", "Kodak 5279, 7279 (VSN 500T)"},
        {"13-10", "FN", "Fuji 8510, 8610 (F-64)"},
        {"2-19", "EJ", "Kodak 5219, 7219 (Vision3 500T)"},
        {"3-43", "3-43", "Fuji 8543, 8643 (ETERNA VIVID 160)"},
        {"14-5", "14-5", "14-5"},
        {"0-0", "", ""},
        {"10-0", "10-0", "10-0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codes);
        EXPECT_EQ(XBDPXSequenceClip::filmInfoForCodes(QString::fromLatin1(row.codes)), QString::fromLatin1(row.filmCode));
        EXPECT_EQ(XBDPXSequenceClip::filmStockForCodes(QString::fromLatin1(row.codes)), QString::fromLatin1(row.stock));
    }
}

TEST(XBHeaderReaderSupportTest, SwapsAndStringEnds)
{
    EXPECT_EQ(MagicSwapShort16(0x1234, true), 0x3412);
    EXPECT_EQ(MagicSwapShort16(0x1234, false), 0x1234);
    EXPECT_EQ(MagicSwapInt32(0x11223344u, true), 0x44332211u);
    EXPECT_EQ(MagicSwapInt32(0x11223344u, false), 0x11223344u);
    EXPECT_EQ(SwapFloat32(SwapFloat32(24.0f)), 24.0f);
    // 24.0f has the bits 0x41C00000. With the bytes reversed that is 0x0000C041, and swapping once
    // more gives 24 back.
    EXPECT_EQ(SwapFloat32(xbFloatFromBits(0x0000C041u)), 24.0f);
    const unsigned char bytes[] = {'a', 'b', 0, 'c', 'd'};
    // The last two arguments are the start and the number of bytes to search. The NUL at index 2
    // is found within 3 bytes from 0 but not within 2.
    EXPECT_TRUE(checkForStringEnd(bytes, 5, 0, 3));
    EXPECT_FALSE(checkForStringEnd(bytes, 5, 0, 2));
    // A search of 10 bytes from 3 has to stop at the data size of 5, and c and d hold no NUL.
    EXPECT_FALSE(checkForStringEnd(bytes, 5, 3, 10));
    EXPECT_TRUE(checkForStringEndARI(bytes, 5, 2, 1));
    EXPECT_FALSE(checkForStringEndARI(bytes, 5, 5, 1));
    // Casting NaN or a number beyond the int range is undefined in C++, so NaN becomes 0 and the
    // others stop at the nearest limit.
    EXPECT_EQ(xbSaturatingInt32(std::nan("")), 0);
    EXPECT_EQ(xbSaturatingInt32(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(xbSaturatingInt32(-1e300), std::numeric_limits<int32_t>::min());
}

// Every truncation and random buffers: none or a dictionary, never a read outside the data.
TEST_F(XBDPXReaderTest, DamagedHeadersNeverCrash)
{
    DPXHeaderWriter writer(true);
    // Spares the magic and the image offset at 4 and removes every NUL behind them, so a text
    // without a length limit, such as the creator, must stop at the end of the data.
    writer.fill(8, 2040, 'x');
    for (int length = 0; length < XBDPXSequenceClip::kDPXHeaderSize; ++length)
        ASSERT_FALSE(XBDPXSequenceClip::sequenceInfoForData(writer.data().left(length)).has_value()) << length;
    EXPECT_TRUE(XBDPXSequenceClip::sequenceInfoForData(writer.data()).has_value());
    QRandomGenerator random(22);
    for (int round = 0; round < 400; ++round) {
        QByteArray data(XBDPXSequenceClip::kDPXHeaderSize + int(random.bounded(3)), '\0');
        for (char& byte : data)
            byte = char(random.bounded(256));
        // Even rounds get a valid magic, SDPX and XPDS by turns, and must give a dictionary. Odd
        // rounds keep their random bytes, and either outcome is accepted.
        if (round % 2 == 0)
            data.replace(0, 4, round % 4 == 0 ? "SDPX" : "XPDS");
        const auto info = XBDPXSequenceClip::sequenceInfoForData(data);
        EXPECT_TRUE(round % 2 != 0 || info.has_value());
    }
}

TEST_F(XBDPXReaderTest, HeaderDataOfFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.dpx"));
    EXPECT_TRUE(XBDPXSequenceClip::headerDataForPath(missing).isNull());
    EXPECT_TRUE(logged(QStringLiteral("file open failed for ") + missing));

    DPXHeaderWriter writer(false);
    writer.text(160, "Korvane", 100);
    const QString full = dir.filePath(QStringLiteral("full.dpx"));
    ASSERT_TRUE(writer.writeFile(full, QByteArray(5000, 'p')));
    const QByteArray data = XBDPXSequenceClip::headerDataForPath(full);
    EXPECT_EQ(data, writer.data());
    EXPECT_EQ(xbDPXDecode(writer).value(QStringLiteral("DPXCreator")), "Korvane");

    const QString shortFile = dir.filePath(QStringLiteral("short.dpx"));
    xbWriteSizedFile(shortFile, 2000);
    // A file shorter than a header is still handed over as far as it goes. It is the decoding that
    // refuses it, so the log is cleared in between to show where the message comes from.
    const QByteArray shortData = XBDPXSequenceClip::headerDataForPath(shortFile);
    EXPECT_EQ(shortData.size(), 2000);
    appender->clearLog();
    EXPECT_FALSE(XBDPXSequenceClip::sequenceInfoForData(shortData).has_value());
    EXPECT_TRUE(logged(QStringLiteral("can't read DPX header!")));
}

// Whether the first page of the file is in the page cache; none when that cannot be told.
std::optional<bool> xbDPXFirstPageCached(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Mapping the page does not read it, so asking does not change the answer. The mapping
    // outlives the descriptor closed below, and mincore fills in one byte per page.
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return std::nullopt;
    unsigned char resident = 0;
    const bool ok = ::mincore(map, 4096, &resident) == 0;
    ::munmap(map, 4096);
    return ok ? std::optional<bool>(resident & 1) : std::nullopt;
}

// The header read keeps pages that were cached before it and drops those that it brought in.
TEST_F(XBDPXReaderTest, HeaderReadLeavesThePageCacheAsItFoundIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.dpx"));
    ASSERT_TRUE(DPXHeaderWriter(true).writeFile(path, QByteArray(1 << 16, 'p')));
    {
        // POSIX_FADV_DONTNEED leaves pages that are not yet written to disk, so without this sync
        // the later part could not empty the cache.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::fdatasync(fd);
        ::close(fd);
    }
    // The page was just written and should be cached. If it is not, or if that can't be told, the
    // checks below would prove nothing, so the test is skipped.
    if (!xbDPXFirstPageCached(path).value_or(false))
        GTEST_SKIP() << "the page cache cannot be observed here";
    EXPECT_EQ(XBDPXSequenceClip::headerDataForPath(path).size(), 2048);
    EXPECT_TRUE(xbDPXFirstPageCached(path).value_or(false)) << "a cached page was evicted";

    // A page still under read-ahead when the reader drops it can stay behind on a busy machine:
    // the reader gets three tries, a reader that never drops its pages fails all three.
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        {
            // Empties the cache for this file before each try, so the header read has to bring the
            // page in itself.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        // An unknown state counts as cached here and below, so a failed query skips the test or
        // counts as a failed try, not as a success.
        if (xbDPXFirstPageCached(path).value_or(true))
            GTEST_SKIP() << "the file system keeps the pages";
        EXPECT_EQ(XBDPXSequenceClip::headerDataForPath(path).size(), 2048);
        dropped = !xbDPXFirstPageCached(path).value_or(true);
    }
    EXPECT_TRUE(dropped) << "the read left its pages in the cache";
}

} // namespace
