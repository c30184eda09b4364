#include "mediafiles/XBARISequenceClip.h"

#include "platform/core/KPFileCacheControl.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTextEncoding.h"
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "mediafiles/XBHeaderReaderSupport.h"
#include "mediafiles/XBLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <numeric>

namespace {

constexpr uint32_t kXBARIMagic = 0x49525241u;

// The dictionary's fields. Their keys are made once (xbARIKeyOrder), and a dictionary is built
// by appending its values in the keys' sorted order, so that no key is made or looked up per
// frame.
enum XBARIField : int {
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
    kXBARIReelName = kXBARITextFieldsStart,
    kXBARITakeName = kXBARITextFieldsStart + 2,
    kXBARIProductionName = kXBARITextFieldsStart + 5,
    kXBARIFieldCount = kXBARITextFieldsStart + 13,
};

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

// Key, offset and width of the version 3 text fields, in the field order from kXBARIReelName.
struct XBARITextField
{
    const char* key;
    int offset;
    int width;
};
const XBARITextField kXBARITextFields[] = {
    {"ARIClipInfoReelName", 1272, 8},         {"ARIClipInfoSceneName", 1280, 16},
    {"ARIClipInfoTakeName", 1296, 8},         {"ARIClipInfoDirector", 1304, 32},
    {"ARIClipInfoDoP", 1336, 32},             {"ARIClipInfoProductionName", 1368, 32},
    {"ARIClipInfoCompany", 1400, 32},         {"ARIClipInfoNotes", 1432, 256},
    {"ARISoundInfoSoundFileName", 1836, 32},  {"ARISoundInfoSoundRollName", 1868, 32},
    {"ARISoundInfoSceneFileName", 1900, 32},  {"ARISoundInfoTakeFileName", 1932, 32},
    {"ARISoundInfoInfo", 1964, 32},
};
static_assert(kXBARITextFieldsStart + int(std::size(kXBARITextFields)) == kXBARIFieldCount);

// Every field's key, and the fields in the keys' order (the dictionary's own), made once. The
// keys' characters stay in this table for the life of the process (it is never destroyed, so
// that dictionaries still alive at exit keep valid keys), and the keys refer to them without a
// reference count, so that a dictionary's keys cost no counting.
struct XBARIKeyOrder
{
    std::array<std::u16string, kXBARIFieldCount> characters;
    std::array<QString, kXBARIFieldCount> keys;
    std::array<int, kXBARIFieldCount> sorted;
};

const XBARIKeyOrder& xbARIKeyOrder()
{
    static const XBARIKeyOrder& order = *[] {
        auto* table = new XBARIKeyOrder;
        XBARIKeyOrder& out = *table;
        const auto setKey = [&out](int field, const char* key) {
            std::u16string& characters = out.characters[size_t(field)];
            characters.assign(key, key + std::strlen(key));
            out.keys[size_t(field)] = QString::fromRawData(reinterpret_cast<const QChar*>(characters.data()),
                                                           qsizetype(characters.size()));
        };
        for (int field = 0; field < kXBARIRecordFields; ++field)
            setKey(field, kXBARIFieldKeys[field]);
        for (int record = 0; record < 8; ++record)
            for (int part = 0; part < 3; ++part)
                setKey(kXBARIRecordFields + record * 3 + part, kXBARIRecordKeys[record][part]);
        for (size_t text = 0; text < std::size(kXBARITextFields); ++text)
            setKey(kXBARITextFieldsStart + int(text), kXBARITextFields[text].key);
        std::iota(out.sorted.begin(), out.sorted.end(), 0);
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
    void put(int field, QVariant value) { mValues[size_t(field)] = std::move(value); }
    QVariantMap take()
    {
        const XBARIKeyOrder& order = xbARIKeyOrder();
        std::map<QString, QVariant> info;
        for (const int field : order.sorted)
            if (mValues[size_t(field)].isValid())
                info.emplace_hint(info.end(), order.keys[size_t(field)], std::move(mValues[size_t(field)]));
        return QVariantMap(std::move(info));
    }

private:
    std::array<QVariant, kXBARIFieldCount> mValues;
};

// The reader of one header buffer of at least kARIHeaderSize bytes; every field little-endian.
struct XBARIFieldReader
{
    const unsigned char* bytes;

    uint32_t u32(int offset) const { return xbHeaderLE32(bytes, offset); }
    int32_t s32(int offset) const { return int32_t(u32(offset)); }
    float f32(int offset) const { return xbFloatFromBits(u32(offset)); }
    QString text(int offset, int width) const { return XBARISequenceClip::stringForChars(bytes + offset, width); }
    XBARITimecodeRecord record(int offset) const
    {
        return {u32(offset), u32(offset + 4), u32(offset + 8), u32(offset + 12)};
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
    char text[128];
    char* end = text;
    auto separator = separators.begin();
    for (const int32_t value : values) {
        end = std::to_chars(end, text + sizeof text, value).ptr;
        if (separator != separators.end()) {
            const size_t length = std::strlen(*separator);
            std::memcpy(end, *separator, length);
            end += length;
            ++separator;
        }
    }
    return QString::fromLatin1(text, qsizetype(end - text));
}

void xbARIReadVersion1(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    info.put(kXBARIWidth, reader.s32(16));
    info.put(kXBARIHeight, reader.s32(20));
    info.put(kXBARIDataType, xbARIEnumTexts().bits12);
    info.put(kXBARIProjectFps, reader.s32(64));
    info.put(kXBARIProductionName, reader.text(80, 32));
    info.put(kXBARITakeName, QString::number(reader.s32(76)));
    info.put(kXBARIRecordFields, XBARISequenceClip::timecodeStringWithTimecodeInt(reader.u32(68)));
    info.put(kXBARIRecordFields + 1, QStringLiteral("non drop"));
    info.put(kXBARIRecordFields + 2, reader.s32(64));
}

void xbARIReadVersion3(const XBARIFieldReader& reader, XBARIInfoBuilder& info)
{
    const XBARIEnumTexts& names = xbARIEnumTexts();
    info.put(kXBARIWidth, reader.s32(20));
    info.put(kXBARIHeight, reader.s32(24));
    info.put(kXBARIDataType, xbARIEnumText(reader.u32(28), {{1, &names.bits12}, {2, &names.bits16}}));
    info.put(kXBARIDataSpace, xbARIEnumText(reader.u32(32), {{0, &names.linear}, {1, &names.linear}}));
    info.put(kXBARIActiveImage, xbARIIntegerText({reader.s32(44), reader.s32(48), reader.s32(36), reader.s32(40)},
                                                 {" x ", " (", ", ", ")"}));
    info.put(kXBARIFullImage, xbARIIntegerText({reader.s32(60), reader.s32(64), reader.s32(52), reader.s32(56)},
                                               {" x ", " (", ", ", ")"}));
    info.put(kXBARIWhiteBalance, reader.s32(92));
    QString whiteBalance = QString::number(reader.s32(92));
    whiteBalance.reserve(48);
    whiteBalance += QLatin1String(" (");
    xbARIAppendFixed(whiteBalance, double(reader.f32(100)), 3);
    whiteBalance += QLatin1String(", ");
    xbARIAppendFixed(whiteBalance, double(reader.f32(104)), 3);
    whiteBalance += QLatin1String(", ");
    xbARIAppendFixed(whiteBalance, double(reader.f32(108)), 3);
    whiteBalance += QLatin1Char(')');
    info.put(kXBARIWhiteBalanceString, whiteBalance);
    info.put(kXBARIWBApplied, reader.s32(112));
    info.put(kXBARIExposureIndex, reader.s32(116));
    info.put(kXBARIBlackLevel, reader.s32(120));
    info.put(kXBARIWhiteLevel, reader.s32(124));
    QString matrix;
    matrix.reserve(96);
    for (int offset = 128; offset < 176; offset += 4) {
        if (offset > 128)
            matrix += QLatin1Char(' ');
        xbARIAppendFixed(matrix, double(reader.f32(offset)), 0);
    }
    info.put(kXBARIColorMatrix, matrix);
    QString desaturation;
    desaturation.reserve(24);
    xbARIAppendFixed(desaturation, double(reader.f32(180)), 5);
    desaturation += QLatin1String(", ");
    xbARIAppendFixed(desaturation, double(reader.f32(176)), 5);
    info.put(kXBARIDesaturationRange, desaturation);
    info.put(kXBARIHLDesaturation, reader.s32(184));
    info.put(kXBARISharpness, reader.s32(192));
    info.put(kXBARIPixelAspectRatio, reader.f32(196));
    info.put(kXBARIFlip, reader.s32(200));
    info.put(kXBARILookFile, reader.text(204, 32));
    info.put(kXBARICameraType, xbARIEnumText(reader.u32(356), {{1, &names.d21}, {2, &names.alexa}}));
    info.put(kXBARICameraRevision, reader.s32(360));
    info.put(kXBARIFirmwareVersion, reader.s32(364));
    info.put(kXBARICameraSerialNumber, reader.s32(368));
    info.put(kXBARICameraID, XBARISequenceClip::stringWithNumber(reader.u32(372), 36));
    const uint32_t cameraIndex = reader.u32(376);
    info.put(kXBARICameraCharacter, cameraIndex < 26 ? QString(QChar(char16_t(u'A' + cameraIndex))) : names.questionMark);
    const uint32_t exposure = reader.u32(396);
    info.put(kXBARIExposureTime, int32_t(exposure));
    info.put(kXBARIExposureTimeString,
             exposure == 0 ? names.questionMark
                           : QLatin1String("1/")
                                 + QString::number(xbSaturatingInt32(std::round(1.0 / (double(exposure) / 1000000.0)))));
    info.put(kXBARISensorFps, float(double(reader.u32(416)) / 1000.0));
    info.put(kXBARIProjectFps, float(double(reader.u32(420)) / 1000.0));
    for (int record = 0; record < 8; ++record) {
        const XBARITimecodeRecord fields = reader.record(424 + record * 16);
        const int field = kXBARIRecordFields + record * 3;
        info.put(field, XBARISequenceClip::timecodeStringWithTCStruct(fields));
        info.put(field + 1, XBARISequenceClip::dropStringWithTCStruct(fields));
        info.put(field + 2, float(double(fields.rateAndDrop & 0x7FFFFFFFu) / 1000.0));
    }
    info.put(kXBARIMagazineSerialNumber, reader.s32(616));
    info.put(kXBARIContentCameraType, reader.text(668, 8));
    info.put(kXBARIRecorderType, reader.text(676, 8));
    const QString& focusUnit = xbARIEnumText(reader.u32(884), {{0, &names.feet}, {1, &names.metres}});
    info.put(kXBARIFocusUnit, focusUnit);
    info.put(kXBARIFocusDistance, reader.f32(888));
    QString focus;
    xbARIAppendFixed(focus, double(reader.f32(888)), 2);
    info.put(kXBARIFocusString, focus + focusUnit);
    info.put(kXBARIFocalLength, reader.s32(892));
    info.put(kXBARILensSerialNumber, reader.s32(896));
    info.put(kXBARIAperture, float(std::pow(std::sqrt(2.0), double(reader.f32(900)))));
    info.put(kXBARINDFilter, reader.f32(904));
    info.put(kXBARIUVFilter, reader.s32(908));
    info.put(kXBARIIRFilter, reader.s32(912));
    info.put(kXBARIIRBlackFilter, reader.s32(916));
    info.put(kXBARILensModel, reader.text(920, 32));
    info.put(kXBARICircleTake, reader.s32(1268));
    for (size_t text = 0; text < std::size(kXBARITextFields); ++text)
        info.put(kXBARITextFieldsStart + int(text),
                 reader.text(kXBARITextFields[text].offset, kXBARITextFields[text].width));
}

} // namespace

void XBARISequenceClip::createHeaderInfo()
{
    const QStringList paths = xbSequenceHeaderPaths(*this);
    const std::optional<QVariantMap> info = sequenceInfoForData(headerDataForPath(paths.at(0)));
    auto headerInfo = std::make_shared<XBARISequenceHeaderInfo>();
    setHeaderInfo(headerInfo->initWithFirstInfo(info, paths) ? headerInfo : nullptr);
}

QByteArray XBARISequenceClip::headerDataForPath(const QString& path)
{
    const std::optional<QByteArray> data = kpReadFileHeadUncached(path, kARIHeaderSize);
    if (!data) {
        XB_LOG_ERROR_FUNCTION(kpFormat("file open failed for %@", path));
        return QByteArray();
    }
    return *data;
}

std::optional<QVariantMap> XBARISequenceClip::sequenceInfoForData(const QByteArray& data)
{
    if (data.size() < kARIHeaderSize) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("can't read ARI header!"));
        return std::nullopt;
    }
    const XBARIFieldReader reader{reinterpret_cast<const unsigned char*>(data.constData())};
    if (reader.u32(0) != kXBARIMagic) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari has wrong magic number!"));
        return QVariantMap();
    }
    XBARIInfoBuilder info;
    const int32_t version = reader.s32(12);
    info.put(kXBARIHeaderVersion, version);
    if (version == 1)
        xbARIReadVersion1(reader, info);
    else if (version == 3)
        xbARIReadVersion3(reader, info);
    else
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari versions other than 1 or 3 are not supported!"));
    return info.take();
}

QString XBARISequenceClip::stringForChars(const unsigned char* chars, qint32 length)
{
    if (!chars || length <= 0)
        return QStringLiteral("?");
    const char* text = reinterpret_cast<const char*>(chars);
    if (checkForStringEndARI(chars, length, 0, length))
        return xbDecodeHeaderText(text, qsizetype(qstrnlen(text, size_t(length))), KPUTF8StringEncoding)
            .value_or(QStringLiteral("?"));
    const std::optional<QString> decoded = xbDecodeHeaderText(text, length, KPUTF8StringEncoding);
    if (!decoded || decoded->isEmpty())
        return QStringLiteral("?");
    return decoded->trimmed();
}

QString XBARISequenceClip::stringWithNumber(quint32 number, quint32 base)
{
    if (base < 2 || base > 36)
        return kpFormat("Base %u unsupported", base);
    if (number == 0)
        return QStringLiteral("0");
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char text[32];
    char* first = text + sizeof text;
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
    return xbBCDTimecodeString(timecode & 0xFF, (timecode >> 8) & 0xFF, (timecode >> 16) & 0xFF, timecode >> 24);
}

QString XBARISequenceClip::dropStringWithTCStruct(const XBARITimecodeRecord& record)
{
    return (record.rateAndDrop & 0x80000000u) ? QStringLiteral("drop") : QStringLiteral("non drop");
}
