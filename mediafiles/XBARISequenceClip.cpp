/*
 * Turns the 4096-byte header of an ARRIRAW frame into a dictionary of named values, and builds a
 * clip's header info from the first and last frame of its sequence. Bytes are read from the file,
 * checked for size and magic number, and wrapped in an XBARIHeader, whose version picks one of two
 * field readers. The readers put values into an XBARIInfoBuilder by field number, and the builder
 * pairs them with keys from a table shared by the whole process. For the next frame of a sequence,
 * dictionaryAfter() reuses the previous dictionary and rereads only the time codes, provided that
 * nothing else in the header differs.
 */
#include "mediafiles/XBARISequenceClip.h"

#include "mediafiles/XBARIHeaderLayout.h"
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "platform/core/KPFileCacheControl.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTextEncoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <numeric>

namespace {

namespace ARIL = XBARILayout;

// Compared with a little-endian word, so the file holds these bytes in the order 41 52 52 49.
constexpr uint32_t kXBARIMagic = 0x49525241u;

// The dictionary's fields. Their keys are made once (xbARIKeyOrder), and a dictionary is built
// by appending its values in the keys' sorted order, so that no key is made or looked up per
// frame.
enum XBARIField : int {
    // The numbers index the key tables and the builder's slots. A new plain field needs its key at
    // the same position in kXBARIFieldKeys.
    kXBARIHeaderVersion,
    kXBARIWidth,
    kXBARIHeight,
    kXBARIDataType,
    kXBARIDataSpace,
    kXBARIActiveImage,
    kXBARIFullImage,
    kXBARIWhiteBalance,
    kXBARIWhiteBalanceString,
    kXBARIWBApplied,
    kXBARIExposureIndex,
    kXBARIBlackLevel,
    kXBARIWhiteLevel,
    kXBARIColorMatrix,
    kXBARIDesaturationRange,
    kXBARIHLDesaturation,
    kXBARISharpness,
    kXBARIPixelAspectRatio,
    kXBARIFlip,
    kXBARILookFile,
    kXBARICameraType,
    kXBARICameraRevision,
    kXBARIFirmwareVersion,
    kXBARICameraSerialNumber,
    kXBARICameraID,
    kXBARICameraCharacter,
    kXBARIExposureTime,
    kXBARIExposureTimeString,
    kXBARISensorFps,
    kXBARIProjectFps,
    kXBARIMagazineSerialNumber,
    kXBARIContentCameraType,
    kXBARIRecorderType,
    kXBARIFocusUnit,
    kXBARIFocusDistance,
    kXBARIFocusString,
    kXBARIFocalLength,
    kXBARILensSerialNumber,
    kXBARIAperture,
    kXBARINDFilter,
    kXBARIUVFilter,
    kXBARIIRFilter,
    kXBARIIRBlackFilter,
    kXBARILensModel,
    kXBARICircleTake,
    // The eight time code records, three fields each (text, drop, fps).
    kXBARIRecordFields,
    // The text fields of the clip and sound information (kXBARITextFields).
    kXBARITextFieldsStart = kXBARIRecordFields + 8 * 3,
    // Positions within kXBARITextFields, counted from its first row. Version 1 stores its take and
    // production name through these numbers, so reordering that table means changing them as well.
    kXBARIReelName = kXBARITextFieldsStart,
    kXBARITakeName = kXBARITextFieldsStart + 2,
    kXBARIProductionName = kXBARITextFieldsStart + 5,
    kXBARIFieldCount = kXBARITextFieldsStart + 13,
};

// In enum order, one key for each of the 45 fields before the time code records. A surplus key
// fails to compile, but a forgotten one leaves a null pointer at the end, on which strlen in
// xbARIKeyOrder() would fail.
const char* const kXBARIFieldKeys[kXBARIRecordFields] = {
    "ARIHeaderVersion",
    "ARIImageDataInfoWidth",
    "ARIImageDataInfoHeight",
    "ARIImageDataInfoDataType",
    "ARIImageDataInfoDataSpace",
    "ARIImageDataInfoActiveImage",
    "ARIImageDataInfoFullImage",
    "ARIImageContentInfoWhiteBalance",
    "ARIImageContentInfoWhiteBalanceString",
    "ARIImageContentInfoWBApplied",
    "ARIImageContentInfoExposureIndex",
    "ARIImageContentInfoBlackLevel",
    "ARIImageContentInfoWhiteLevel",
    "ARIImageContentInfoColorMatrix",
    "ARIImageContentInfoDesaturationRange",
    "ARIImageContentInfoHLDesaturation",
    "ARIImageContentInfoSharpness",
    "ARIImageContentInfoPixelAspectRatio",
    "ARIImageContentInfoFlip",
    "ARIImageContentInfoLookFile",
    "ARICameraDataInfoCameraType",
    "ARICameraDataInfoCameraRevision",
    "ARICameraDataInfoFirmwareVersion",
    "ARICameraDataInfoCameraSerialNumber",
    "ARICameraDataInfoCameraID",
    "ARICameraDataInfoCameraCharacter",
    "ARICameraDataInfoExposureTime",
    "ARICameraDataInfoExposureTimeString",
    "ARICameraDataInfoSensorFps",
    "ARICameraDataInfoProjectFps",
    "ARICameraDataInfoMagazineSerialNumber",
    "ARIImageContentInfoCameraType",
    "ARIImageContentInfoRecorderType",
    "ARILensDataInfoFocusUnit",
    "ARILensDataInfoFocusDistance",
    "ARILensDataInfoFocusString",
    "ARILensDataInfoFocalLength",
    "ARILensDataInfoLensSerialNumber",
    "ARILensDataInfoAperture",
    "ARILensDataInfoNDFilter",
    "ARILensDataInfoUVFilter",
    "ARILensDataInfoIRFilter",
    "ARILensDataInfoIRBlackFilter",
    "ARILensDataInfoLensModel",
    "ARIClipInfoCircleTake",
};

// The time code records at 424, 440, … 536: text, drop and fps keys.
const char* const kXBARIRecordKeys[8][3] = {
    {"ARICameraDataInfoMasterTC", "ARICameraDataInfoMasterTCDrop", "ARICameraDataInfoMasterTCFPS"},
    {"ARICameraDataInfoExtLTC", "ARICameraDataInfoExtLTCDrop", "ARICameraDataInfoExtLTCFPS"},
    {"ARICameraDataInfoExtVITC", "ARICameraDataInfoExtVITCDrop", "ARICameraDataInfoExtVITCFPS"},
    {"ARICameraDataInfoIntToD", "ARICameraDataInfoIntToDDrop", "ARICameraDataInfoIntToDFPS"},
    {"ARICameraDataInfoIntUserTC", "ARICameraDataInfoIntUserTCDrop", "ARICameraDataInfoIntUserTCFPS"},
    {"ARICameraDataInfoRecEdgeTC", "ARICameraDataInfoEdgeRecTCDrop", "ARICameraDataInfoRecEdgeTCFPS"},
    {"ARICameraDataInfoRecClipTC", "ARICameraDataInfoRecClipTCDrop", "ARICameraDataInfoRecClipTCFPS"},
    {"ARICameraDataInfoRecRunTC", "ARICameraDataInfoRecRunTCDrop", "ARICameraDataInfoRecRunTCFPS"},
};

// Key and field of the version 3 text fields, in the field order from kXBARIReelName.
struct XBARITextField
{
    const char* key;
    XBHeaderField field;
};
// Each row supplies both the key and the place to read, so xbARIReadVersion3() can loop over the
// table.
const XBARITextField kXBARITextFields[] = {
    {"ARIClipInfoReelName", ARIL::kReelName},           {"ARIClipInfoSceneName", ARIL::kSceneName},
    {"ARIClipInfoTakeName", ARIL::kTakeName},           {"ARIClipInfoDirector", ARIL::kDirector},
    {"ARIClipInfoDoP", ARIL::kDoP},                     {"ARIClipInfoProductionName", ARIL::kProductionName},
    {"ARIClipInfoCompany", ARIL::kCompany},             {"ARIClipInfoNotes", ARIL::kNotes},
    {"ARISoundInfoSoundFileName", ARIL::kSoundFileName}, {"ARISoundInfoSoundRollName", ARIL::kSoundRollName},
    {"ARISoundInfoSceneFileName", ARIL::kSceneFileName}, {"ARISoundInfoTakeFileName", ARIL::kTakeFileName},
    {"ARISoundInfoInfo", ARIL::kSoundInfo},
};
// Catches a row added or removed without adjusting the enum, 69 + 13 = 82, but not two rows that
// changed places.
static_assert(kXBARITextFieldsStart + int(std::size(kXBARITextFields)) == kXBARIFieldCount);

// Every field's key, and the fields in the keys' order (the dictionary's own), made once. The
// keys' characters stay in this table for the life of the process (it is never destroyed, so
// that dictionaries still alive at exit keep valid keys), and the keys refer to them without a
// reference count, so that a dictionary's keys cost no counting.
struct XBARIKeyOrder
{
    // The QStrings below point into these strings. A short std::u16string may keep its characters
    // inside the object itself, so the table must not be copied or moved once its keys exist.
    std::array<std::u16string, kXBARIFieldCount> characters;
    std::array<QString, kXBARIFieldCount> keys;
    // Field numbers arranged by their keys, not by the enum.
    std::array<int, kXBARIFieldCount> sorted;
};

const XBARIKeyOrder& xbARIKeyOrder()
{
    // Initialized on the first call, which C++ makes safe against other threads. The table is
    // filled in place on the heap and handed out by reference, so its strings never move.
    static const XBARIKeyOrder& order = *[] {
        auto* table = new XBARIKeyOrder;
        XBARIKeyOrder& out = *table;
        const auto setKey = [&out](int field, const char* key) {
            std::u16string& characters = out.characters[size_t(field)];
            // Widens each char to one UTF-16 unit, which is correct because the keys are plain
            // ASCII. It has to come before fromRawData(), which stores only the address and the
            // length.
            characters.assign(key, key + std::strlen(key));
            out.keys[size_t(field)] = QString::fromRawData(reinterpret_cast<const QChar*>(characters.data()),
                                                           qsizetype(characters.size()));
        };
        for (int field = 0; field < kXBARIRecordFields; ++field)
            setKey(field, kXBARIFieldKeys[field]);
        // Each record takes three numbers in a row: record 2, part 1 becomes 45 + 2 * 3 + 1 = 52,
        // the drop key of the VITC record.
        for (int record = 0; record < 8; ++record)
            for (int part = 0; part < 3; ++part)
                setKey(kXBARIRecordFields + record * 3 + part, kXBARIRecordKeys[record][part]);
        for (size_t text = 0; text < std::size(kXBARITextFields); ++text)
            setKey(kXBARITextFieldsStart + int(text), kXBARITextFields[text].key);
        std::iota(out.sorted.begin(), out.sorted.end(), 0);
        // Uses the same QString comparison as the map in take(). The enum order would not do:
        // ARIHeaderVersion is its first field, yet the ARICameraDataInfo keys sort ahead of it.
        std::sort(out.sorted.begin(), out.sorted.end(),
                  [&out](int a, int b) { return out.keys[size_t(a)] < out.keys[size_t(b)]; });
        return table;
    }();
    return order;
}

// The values of one header's dictionary by field; the fields never set stay out of it.
class XBARIInfoBuilder
{
public:
    // An invalid QVariant counts as not set, and a second value for a field replaces the first.
    // The number is not range-checked.
    void put(int field, QVariant value) { mValues[size_t(field)] = std::move(value); }
    // Moves the values out, so a builder is good for one dictionary.
    QVariantMap take()
    {
        const XBARIKeyOrder& order = xbARIKeyOrder();
        std::map<QString, QVariant> info;
        // Since the keys arrive in ascending order, the hint at the end is right each time and an
        // insertion needs no search through the tree.
        for (const int field : order.sorted)
            if (mValues[size_t(field)].isValid())
                info.emplace_hint(info.end(), order.keys[size_t(field)], std::move(mValues[size_t(field)]));
        return QVariantMap(std::move(info));
    }
    // The fields set, written over those of the dictionary.
    void updating(QVariantMap& info)
    {
        const XBARIKeyOrder& order = xbARIKeyOrder();
        // Plain enum order is enough here, because insert() looks up its place in a map that is
        // already filled.
        for (int field = 0; field < kXBARIFieldCount; ++field)
            if (mValues[size_t(field)].isValid())
                info.insert(order.keys[size_t(field)], std::move(mValues[size_t(field)]));
    }

private:
    std::array<QVariant, kXBARIFieldCount> mValues;
};

// The reader of one header buffer of at least kARIHeaderSize bytes; every field little-endian.
struct XBARIFieldReader
{
    // Borrowed, not owned: the buffer must outlive the reader. The methods below do no bounds
    // checks and rely on the size check made in headerForData().
    const unsigned char* bytes;

    uint32_t u32(XBHeaderField field) const { return xbHeaderLE32(bytes, field.offset); }
    // Keeps the bit pattern, so FFFFFFFF reads as -1.
    int32_t s32(XBHeaderField field) const { return int32_t(u32(field)); }
    float f32(XBHeaderField field) const { return xbFloatFromBits(u32(field)); }
    QString text(XBHeaderField field) const { return XBARISequenceClip::stringForChars(bytes + field.offset, field.width); }
    // The index is not checked here; XBARIHeader::timecodeRecord() does that for outside callers.
    XBARITimecodeRecord record(int index) const
    {
        // Records follow each other every 16 bytes, so index 2 starts at 424 + 2 * 16 = 456.
        const int offset = ARIL::kTimecodeRecord.next(index).offset;
        return {xbHeaderLE32(bytes, offset + ARIL::kRecordTimecode), xbHeaderLE32(bytes, offset + 4),
                xbHeaderLE32(bytes, offset + ARIL::kRecordRateAndDrop), xbHeaderLE32(bytes, offset + 12)};
    }
};

// The texts of the enumerated codes, made once.
struct XBARIEnumTexts
{
    QString unknown = QStringLiteral("unknown");
    QString bits12 = QStringLiteral("12bit");
    QString bits16 = QStringLiteral("16bit");
    QString linear = QStringLiteral("linear");
    QString d21 = QStringLiteral("D21");
    QString alexa = QStringLiteral("ALEXA");
    QString feet = QStringLiteral("ft");
    QString metres = QStringLiteral("m");
    QString questionMark = QStringLiteral("?");
};

const XBARIEnumTexts& xbARIEnumTexts()
{
    static const XBARIEnumTexts texts;
    return texts;
}

// Returns a reference, so the names passed in must outlive the call. The callers pass members of
// the static text table, where the fallback for an unlisted code lives as well.
const QString& xbARIEnumText(uint32_t value, std::initializer_list<std::pair<uint32_t, const QString*>> names)
{
    for (const auto& [code, name] : names)
        if (code == value)
            return *name;
    return xbARIEnumTexts().unknown;
}

// Qt's fixed-point text of the number (the same as its "%.Nf"; it rounds ties away from zero,
// unlike the C library), appended.
void xbARIAppendFixed(QString& out, double value, int precision)
{
    out += QString::number(value, 'f', precision);
}

// The integers as "%i" texts between the given separators: "a", sep0, "b", sep1, … .
QString xbARIIntegerText(std::initializer_list<int32_t> values, std::initializer_list<const char*> separators)
{
    // Ample for the four values used here: an int32 takes at most 11 characters, so with the
    // separators the text stays within 52. The memcpy below has no limit of its own, so longer
    // lists would need more room.
    char text[128];
    char* end = text;
    auto separator = separators.begin();
    for (const int32_t value : values) {
        // to_chars adds no terminating zero, which is why the length is taken from end at the
        // close.
        end = std::to_chars(end, text + sizeof text, value).ptr;
        // A separator follows a value as long as one is left. With four of each, the values 2880,
        // 1620, 0, 0 become "2880 x 1620 (0, 0)".
        if (separator != separators.end()) {
            const size_t length = std::strlen(*separator);
            std::memcpy(end, *separator, length);
            end += length;
            ++separator;
        }
    }
    return QString::fromLatin1(text, qsizetype(end - text));
}

// The fields that change from frame to frame of a sequence: the time codes.
void xbARIReadVersion1Frame(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    // Only the text of the first record; its drop and fps entries are set once by
    // xbARIReadVersion1().
    info.put(kXBARIRecordFields, XBARISequenceClip::timecodeStringWithTimecodeInt(reader.u32(ARIL::V1::kTimecode)));
}

void xbARIReadVersion3Frame(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    for (int record = 0; record < ARIL::kTimecodeRecords; ++record) {
        const XBARITimecodeRecord fields = reader.record(record);
        const int field = kXBARIRecordFields + record * 3;
        info.put(field, XBARISequenceClip::timecodeStringWithTCStruct(fields));
        info.put(field + 1, XBARISequenceClip::dropStringWithTCStruct(fields));
        // Bit 31 is the drop flag and has to be masked off first. What remains is the rate times
        // 1000, so 29970 gives 29.97.
        info.put(field + 2, float(double(fields.rateAndDrop & 0x7FFFFFFFu) / 1000.0));
    }
}

void xbARIReadVersion1(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    info.put(kXBARIWidth, reader.s32(ARIL::V1::kWidth));
    info.put(kXBARIHeight, reader.s32(ARIL::V1::kHeight));
    // No data type is read from a version 1 header, so the text is fixed.
    info.put(kXBARIDataType, xbARIEnumTexts().bits12);
    info.put(kXBARIProjectFps, reader.s32(ARIL::V1::kProjectFps));
    info.put(kXBARIProductionName, reader.text(ARIL::V1::kProductionName));
    // Converted to text because version 3 stores a string under the same key.
    info.put(kXBARITakeName, QString::number(reader.s32(ARIL::V1::kTakeNumber)));
    xbARIReadVersion1Frame(reader, info);
    info.put(kXBARIRecordFields + 1, QStringLiteral("non drop"));
    // An integer here, whereas version 3 stores a float under this key.
    info.put(kXBARIRecordFields + 2, reader.s32(ARIL::V1::kProjectFps));
}

void xbARIReadVersion3(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    const XBARIEnumTexts& names = xbARIEnumTexts();
    info.put(kXBARIWidth, reader.s32(ARIL::kWidth));
    info.put(kXBARIHeight, reader.s32(ARIL::kHeight));
    info.put(kXBARIDataType, xbARIEnumText(reader.u32(ARIL::kDataType), {{1, &names.bits12}, {2, &names.bits16}}));
    // Both known codes give the same text; any other code gives unknown.
    info.put(kXBARIDataSpace, xbARIEnumText(reader.u32(ARIL::kDataSpace), {{0, &names.linear}, {1, &names.linear}}));
    // The text puts the size before the position, although the header stores left and top first.
    info.put(kXBARIActiveImage, xbARIIntegerText({reader.s32(ARIL::kActiveImageWidth), reader.s32(ARIL::kActiveImageHeight), reader.s32(ARIL::kActiveImageLeft),
                                                  reader.s32(ARIL::kActiveImageTop)},
                                                 {" x ", " (", ", ", ")"}));
    info.put(kXBARIFullImage, xbARIIntegerText({reader.s32(ARIL::kFullImageWidth), reader.s32(ARIL::kFullImageHeight), reader.s32(ARIL::kFullImageLeft),
                                                reader.s32(ARIL::kFullImageTop)},
                                               {" x ", " (", ", ", ")"}));
    info.put(kXBARIWhiteBalance, reader.s32(ARIL::kWhiteBalance));
    // Builds the balance followed by its red, green and blue factors, for example "5600 (1.500,
    // 1.000, 1.250)". The factors are adjacent floats at 100, 104 and 108.
    QString whiteBalance = QString::number(reader.s32(ARIL::kWhiteBalance));
    whiteBalance.reserve(48);
    whiteBalance += QLatin1String(" (");
    xbARIAppendFixed(whiteBalance, double(reader.f32(ARIL::kWhiteBalanceFactor)), 3);
    whiteBalance += QLatin1String(", ");
    xbARIAppendFixed(whiteBalance, double(reader.f32(ARIL::kWhiteBalanceFactor.next(1))), 3);
    whiteBalance += QLatin1String(", ");
    xbARIAppendFixed(whiteBalance, double(reader.f32(ARIL::kWhiteBalanceFactor.next(2))), 3);
    whiteBalance += QLatin1Char(')');
    info.put(kXBARIWhiteBalanceString, whiteBalance);
    info.put(kXBARIWBApplied, reader.s32(ARIL::kWBApplied));
    info.put(kXBARIExposureIndex, reader.s32(ARIL::kExposureIndex));
    info.put(kXBARIBlackLevel, reader.s32(ARIL::kBlackLevel));
    info.put(kXBARIWhiteLevel, reader.s32(ARIL::kWhiteLevel));
    QString matrix;
    matrix.reserve(96);
    // 48 bytes hold twelve floats, joined by single spaces with none at the ends.
    for (int element = 0; element < ARIL::kColorMatrix.width / 4; ++element) {
        if (element > 0)
            matrix += QLatin1Char(' ');
        xbARIAppendFixed(matrix, double(reader.f32({ARIL::kColorMatrix.offset + 4 * element, 4})), 0);
    }
    info.put(kXBARIColorMatrix, matrix);
    QString desaturation;
    desaturation.reserve(24);
    // The low value is written first, although the high one comes first in the header.
    xbARIAppendFixed(desaturation, double(reader.f32(ARIL::kDesaturationLow)), 5);
    desaturation += QLatin1String(", ");
    xbARIAppendFixed(desaturation, double(reader.f32(ARIL::kDesaturationHigh)), 5);
    info.put(kXBARIDesaturationRange, desaturation);
    info.put(kXBARIHLDesaturation, reader.s32(ARIL::kHLDesaturation));
    info.put(kXBARISharpness, reader.s32(ARIL::kSharpness));
    info.put(kXBARIPixelAspectRatio, reader.f32(ARIL::kPixelAspectRatio));
    info.put(kXBARIFlip, reader.s32(ARIL::kFlip));
    info.put(kXBARILookFile, reader.text(ARIL::kLookFile));
    info.put(kXBARICameraType, xbARIEnumText(reader.u32(ARIL::kCameraType), {{1, &names.d21}, {2, &names.alexa}}));
    info.put(kXBARICameraRevision, reader.s32(ARIL::kCameraRevision));
    info.put(kXBARIFirmwareVersion, reader.s32(ARIL::kFirmwareVersion));
    info.put(kXBARICameraSerialNumber, reader.s32(ARIL::kCameraSerialNumber));
    // In base 36 the digits run on from 9 into the letters, so 35 becomes Z and 36 becomes 10.
    info.put(kXBARICameraID, XBARISequenceClip::stringWithNumber(reader.u32(ARIL::kCameraID), 36));
    const uint32_t cameraIndex = reader.u32(ARIL::kCameraIndex);
    // 0 gives A and 25 gives Z. The index is unsigned, so a negative number in the file becomes a
    // large one and also ends up as a question mark.
    info.put(kXBARICameraCharacter, cameraIndex < 26 ? QString(QChar(char16_t(u'A' + cameraIndex))) : names.questionMark);
    const uint32_t exposure = reader.u32(ARIL::kExposureTime);
    info.put(kXBARIExposureTime, int32_t(exposure));
    // The exposure time is in microseconds and is shown as a fraction of a second: 20833 gives 1 /
    // 0.020833 = 48.0008, rounded to "1/48". Zero is caught first because it has no reciprocal.
    info.put(kXBARIExposureTimeString,
             exposure == 0 ? names.questionMark
                           : QLatin1String("1/")
                                 + QString::number(xbSaturatingInt32(std::round(1.0 / (double(exposure) / 1000000.0)))));
    info.put(kXBARISensorFps, float(double(reader.u32(ARIL::kSensorFps)) / 1000.0));
    info.put(kXBARIProjectFps, float(double(reader.u32(ARIL::kProjectFps)) / 1000.0));
    // Shared with dictionaryAfter(), so a full read and an update produce the same time code
    // entries.
    xbARIReadVersion3Frame(reader, info);
    info.put(kXBARIMagazineSerialNumber, reader.s32(ARIL::kMagazineSerialNumber));
    info.put(kXBARIContentCameraType, reader.text(ARIL::kContentCameraType));
    info.put(kXBARIRecorderType, reader.text(ARIL::kRecorderType));
    // Refers to the static text table, so it can be used again for the focus string below without
    // a copy.
    const QString& focusUnit = xbARIEnumText(reader.u32(ARIL::kFocusUnit), {{0, &names.feet}, {1, &names.metres}});
    info.put(kXBARIFocusUnit, focusUnit);
    info.put(kXBARIFocusDistance, reader.f32(ARIL::kFocusDistance));
    QString focus;
    xbARIAppendFixed(focus, double(reader.f32(ARIL::kFocusDistance)), 2);
    info.put(kXBARIFocusString, focus + focusUnit);
    info.put(kXBARIFocalLength, reader.s32(ARIL::kFocalLength));
    info.put(kXBARILensSerialNumber, reader.s32(ARIL::kLensSerialNumber));
    // The header holds an exponent of the square root of two, so 4 becomes an f-number of 4 and 5
    // becomes about 5.66.
    info.put(kXBARIAperture, float(std::pow(std::sqrt(2.0), double(reader.f32(ARIL::kAperture)))));
    info.put(kXBARINDFilter, reader.f32(ARIL::kNDFilter));
    info.put(kXBARIUVFilter, reader.s32(ARIL::kUVFilter));
    info.put(kXBARIIRFilter, reader.s32(ARIL::kIRFilter));
    info.put(kXBARIIRBlackFilter, reader.s32(ARIL::kIRBlackFilter));
    info.put(kXBARILensModel, reader.text(ARIL::kLensModel));
    info.put(kXBARICircleTake, reader.s32(ARIL::kCircleTake));
    for (size_t text = 0; text < std::size(kXBARITextFields); ++text)
        info.put(kXBARITextFieldsStart + int(text),
                 reader.text(kXBARITextFields[text].field));
}

} // namespace

void XBARISequenceClip::createHeaderInfo()
{
    // Entry 0 is the first frame's path and entry 2 the last one's; at() requires both to exist.
    // The whole list goes on to the header info.
    const QStringList paths = xbSequenceHeaderPaths(*this);
    // Empty when the header could not be read in full. When both paths are the same, this result
    // also serves as the last frame's and the file is read only once.
    const std::optional<QVariantMap> info = sequenceInfoForData(headerDataForPath(paths.at(0)));
    // The last frame's header holds the end time code: without it the clip would have no time
    // code range and be registered from 00:00:00:00.
    const std::optional<QVariantMap> last =
        paths.at(2) == paths.at(0) ? info : sequenceInfoForData(headerDataForPath(paths.at(2)));
    auto headerInfo = std::make_shared<XBARISequenceHeaderInfo>();
    // If initWithFirstInfo() refuses the values, the clip is given a null header info rather than
    // a half-filled one.
    setHeaderInfo(headerInfo->initWithFirstInfo(info, last, paths) ? headerInfo : nullptr);
}

QByteArray XBARISequenceClip::headerDataForPath(const QString& path)
{
    const std::optional<QByteArray> data = kpReadFileHeadUncached(path, kARIHeaderSize);
    if (!data) {
        XB_LOG_ERROR_FUNCTION(kpFormat("file open failed for %@", path));
        // An empty array is enough to signal failure: headerForData() finds it too short and
        // sequenceInfoForData() then returns no value. A failed open therefore logs two errors.
        return QByteArray();
    }
    return *data;
}

std::optional<XBARIHeader> XBARISequenceClip::headerForData(const QByteArray& data)
{
    // Has to come before the magic number is read, because the field reader does not check how
    // many bytes there are.
    if (data.size() < kARIHeaderSize) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("can't read ARI header!"));
        return std::nullopt;
    }
    if (XBARIFieldReader{reinterpret_cast<const unsigned char*>(data.constData())}.u32(ARIL::kMagic) != kXBARIMagic) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari has wrong magic number!"));
        return std::nullopt;
    }
    return XBARIHeader(data);
}

std::optional<QVariantMap> XBARISequenceClip::sequenceInfoForData(const QByteArray& data)
{
    const std::optional<XBARIHeader> header = headerForData(data);
    // Tells two failures apart: a short buffer gives no value, while a full-sized one with the
    // wrong magic number gives an empty dictionary.
    if (!header)
        return data.size() < kARIHeaderSize ? std::nullopt : std::optional<QVariantMap>(QVariantMap());
    return header->dictionary();
}

namespace {

XBARIFieldReader xbARIReader(const XBARIHeader& header)
{
    // The reader points into the header's own bytes, so it may be used only while that header
    // exists.
    return {reinterpret_cast<const unsigned char*>(header.data().constData())};
}

} // namespace

int32_t XBARIHeader::version() const
{
    return xbARIReader(*this).s32(ARIL::kVersion);
}

XBARITimecodeRecord XBARIHeader::timecodeRecord(int index) const
{
    // Version 1 has a single time code, returned as record 0 with the other words zero; any other
    // index gives an empty record.
    if (version() == 1)
        return index == 0 ? XBARITimecodeRecord{xbARIReader(*this).u32(ARIL::V1::kTimecode), 0, 0, 0} : XBARITimecodeRecord{};
    return index >= 0 && index < ARIL::kTimecodeRecords ? xbARIReader(*this).record(index) : XBARITimecodeRecord{};
}

QVariantMap XBARIHeader::dictionary() const
{
    const XBARIFieldReader reader = xbARIReader(*this);
    XBARIInfoBuilder info;
    const int32_t headerVersion = version();
    // Stored before the version is examined, so an unsupported header still yields a dictionary
    // with this one key.
    info.put(kXBARIHeaderVersion, headerVersion);
    if (headerVersion == 1)
        xbARIReadVersion1(reader, info);
    else if (headerVersion == 3)
        xbARIReadVersion3(reader, info);
    else
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari versions other than 1 or 3 are not supported!"));
    return info.take();
}

// Expects previousDictionary to be the dictionary of previous: apart from the time codes, its
// values are carried over unread.
QVariantMap XBARIHeader::dictionaryAfter(const XBARIHeader& previous, const QVariantMap& previousDictionary) const
{
    const int32_t headerVersion = version();
    // The size check keeps memcmp within the previous buffer. The previous version needs no check,
    // since it lies at offset 12, inside the bytes compared below.
    if ((headerVersion != 1 && headerVersion != 3) || previous.mData.size() < ARIL::kHeaderSize)
        return dictionary();
    // The range allowed to differ: bytes 68 to 71 in version 1, and all eight records, 424 to 551,
    // in version 3.
    const XBHeaderField frame = headerVersion == 1 ? ARIL::V1::kTimecode
                                                   : XBHeaderField{ARIL::kTimecodeRecord.offset,
                                                                   ARIL::kTimecodeRecords * ARIL::kTimecodeRecord.width};
    const char* mine = mData.constData();
    const char* theirs = previous.mData.constData();
    // Compares everything before and after that range, for version 3 the first 424 and the last
    // 3544 bytes. One differing byte leads to a full read. The version 1 frame rate at 64 is
    // covered too, which is why its fps entry need not be rewritten.
    if (std::memcmp(mine, theirs, size_t(frame.offset)) != 0
        || std::memcmp(mine + frame.end(), theirs + frame.end(), size_t(ARIL::kHeaderSize - frame.end())) != 0)
        return dictionary();
    const XBARIFieldReader reader = xbARIReader(*this);
    XBARIInfoBuilder info;
    if (headerVersion == 1)
        xbARIReadVersion1Frame(reader, info);
    else
        xbARIReadVersion3Frame(reader, info);
    // Qt containers copy on write, so the caller's dictionary stays as it was when update values
    // are inserted.
    QVariantMap out = previousDictionary;
    info.updating(out);
    return out;
}

QString XBARISequenceClip::stringForChars(const unsigned char* chars, qint32 length)
{
    // A question mark stands for text that is missing or can't be decoded.
    if (!chars || length <= 0)
        return QStringLiteral("?");
    const char* text = reinterpret_cast<const char*>(chars);
    // With a string end found, only the bytes before the first zero are decoded. qstrnlen() stops
    // at the field's width, so neighbouring fields are not read.
    if (checkForStringEndARI(chars, length, 0, length))
        return xbDecodeHeaderText(text, qsizetype(qstrnlen(text, size_t(length))), KPUTF8StringEncoding)
            .value_or(QStringLiteral("?"));
    // Otherwise the text fills the whole field: all of its bytes are decoded, and white space is
    // removed at both ends.
    const std::optional<QString> decoded = xbDecodeHeaderText(text, length, KPUTF8StringEncoding);
    if (!decoded || decoded->isEmpty())
        return QStringLiteral("?");
    return decoded->trimmed();
}

QString XBARISequenceClip::stringWithNumber(quint32 number, quint32 base)
{
    // The digit table has 36 entries, and a base of 0 or 1 would break the division loop below.
    if (base < 2 || base > 36)
        return kpFormat("Base %u unsupported", base);
    // The loop writes nothing for zero, so it needs its own answer.
    if (number == 0)
        return QStringLiteral("0");
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Base 2 is the longest case, and a 32-bit number then takes exactly 32 digits.
    char text[32];
    char* first = text + sizeof text;
    // Division yields the last digit first, so the text is filled from the end backwards. 1295 in
    // base 36 leaves 35 twice and gives ZZ.
    for (; number > 0; number /= base)
        *--first = digits[number % base];
    return QString::fromLatin1(first, text + sizeof text - first);
}

QString XBARISequenceClip::timecodeStringWithTCStruct(const XBARITimecodeRecord& record)
{
    return timecodeStringWithTimecodeInt(record.timecode);
}

QString XBARISequenceClip::timecodeStringWithTimecodeInt(quint32 timecode)
{
    // Splits the word from its lowest byte up, so 0x01020304 is passed as 04, 03, 02, 01. The
    // bytes are still BCD at this point.
    return xbBCDTimecodeString(timecode & 0xFF, (timecode >> 8) & 0xFF, (timecode >> 16) & 0xFF, timecode >> 24);
}

QString XBARISequenceClip::dropStringWithTCStruct(const XBARITimecodeRecord& record)
{
    // Tests only bit 31; the rest of the word is the rate that xbARIReadVersion3Frame() reads.
    return (record.rateAndDrop & 0x80000000u) ? QStringLiteral("drop") : QStringLiteral("non drop");
}
