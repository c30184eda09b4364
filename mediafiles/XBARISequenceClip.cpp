#include "mediafiles/XBARISequenceClip.h"

#include "platform/core/KPFileCacheControl.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTextEncoding.h"
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "mediafiles/XBHeaderReaderSupport.h"
#include "mediafiles/XBLog.h"

#include <array>
#include <cmath>
#include <vector>
#include <tuple>

namespace {

constexpr uint32_t kXBARIMagic = 0x49525241u;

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

QString xbARIEnumText(uint32_t value, std::initializer_list<std::pair<uint32_t, const char*>> names)
{
    for (const auto& [code, name] : names)
        if (code == value)
            return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

void xbARIReadVersion1(const XBARIFieldReader& reader, QVariantMap& info)
{
    info.insert(QStringLiteral("ARIImageDataInfoWidth"), reader.s32(16));
    info.insert(QStringLiteral("ARIImageDataInfoHeight"), reader.s32(20));
    info.insert(QStringLiteral("ARIImageDataInfoDataType"), QStringLiteral("12bit"));
    info.insert(QStringLiteral("ARICameraDataInfoProjectFps"), reader.s32(64));
    info.insert(QStringLiteral("ARIClipInfoProductionName"), reader.text(80, 32));
    info.insert(QStringLiteral("ARIClipInfoTakeName"), QString::asprintf("%i", reader.s32(76)));
    info.insert(QStringLiteral("ARICameraDataInfoMasterTC"), XBARISequenceClip::timecodeStringWithTimecodeInt(reader.u32(68)));
    info.insert(QStringLiteral("ARICameraDataInfoMasterTCDrop"), QStringLiteral("non drop"));
    info.insert(QStringLiteral("ARICameraDataInfoMasterTCFPS"), reader.s32(64));
}

void xbARIReadVersion3(const XBARIFieldReader& reader, QVariantMap& info)
{
    const auto put = [&info](const QString& key, const QVariant& value) { info.insert(key, value); };
    put(QStringLiteral("ARIImageDataInfoWidth"), reader.s32(20));
    put(QStringLiteral("ARIImageDataInfoHeight"), reader.s32(24));
    put(QStringLiteral("ARIImageDataInfoDataType"), xbARIEnumText(reader.u32(28), {{1, "12bit"}, {2, "16bit"}}));
    put(QStringLiteral("ARIImageDataInfoDataSpace"), xbARIEnumText(reader.u32(32), {{0, "linear"}, {1, "linear"}}));
    put("ARIImageDataInfoActiveImage",
        QString::asprintf("%i x %i (%i, %i)", reader.s32(44), reader.s32(48), reader.s32(36), reader.s32(40)));
    put("ARIImageDataInfoFullImage",
        QString::asprintf("%i x %i (%i, %i)", reader.s32(60), reader.s32(64), reader.s32(52), reader.s32(56)));
    put(QStringLiteral("ARIImageContentInfoWhiteBalance"), reader.s32(92));
    put("ARIImageContentInfoWhiteBalanceString",
        QString::asprintf("%i (%.3f, %.3f, %.3f)", reader.s32(92), double(reader.f32(100)), double(reader.f32(104)),
                 double(reader.f32(108))));
    put(QStringLiteral("ARIImageContentInfoWBApplied"), reader.s32(112));
    put(QStringLiteral("ARIImageContentInfoExposureIndex"), reader.s32(116));
    put(QStringLiteral("ARIImageContentInfoBlackLevel"), reader.s32(120));
    put(QStringLiteral("ARIImageContentInfoWhiteLevel"), reader.s32(124));
    QStringList matrix;
    for (int offset = 128; offset < 176; offset += 4)
        matrix.append(QString::asprintf("%.0f", double(reader.f32(offset))));
    put(QStringLiteral("ARIImageContentInfoColorMatrix"), matrix.join(QLatin1Char(' ')));
    put("ARIImageContentInfoDesaturationRange",
        QString::asprintf("%.5f, %.5f", double(reader.f32(180)), double(reader.f32(176))));
    put(QStringLiteral("ARIImageContentInfoHLDesaturation"), reader.s32(184));
    put(QStringLiteral("ARIImageContentInfoSharpness"), reader.s32(192));
    put(QStringLiteral("ARIImageContentInfoPixelAspectRatio"), reader.f32(196));
    put(QStringLiteral("ARIImageContentInfoFlip"), reader.s32(200));
    put(QStringLiteral("ARIImageContentInfoLookFile"), reader.text(204, 32));
    put(QStringLiteral("ARICameraDataInfoCameraType"), xbARIEnumText(reader.u32(356), {{1, "D21"}, {2, "ALEXA"}}));
    put(QStringLiteral("ARICameraDataInfoCameraRevision"), reader.s32(360));
    put(QStringLiteral("ARICameraDataInfoFirmwareVersion"), reader.s32(364));
    put(QStringLiteral("ARICameraDataInfoCameraSerialNumber"), reader.s32(368));
    put(QStringLiteral("ARICameraDataInfoCameraID"), XBARISequenceClip::stringWithNumber(reader.u32(372), 36));
    const uint32_t cameraIndex = reader.u32(376);
    put("ARICameraDataInfoCameraCharacter",
        cameraIndex < 26 ? QString(QChar(char16_t(u'A' + cameraIndex))) : QStringLiteral("?"));
    const uint32_t exposure = reader.u32(396);
    put(QStringLiteral("ARICameraDataInfoExposureTime"), int32_t(exposure));
    put("ARICameraDataInfoExposureTimeString",
        exposure == 0 ? QStringLiteral("?")
                      : QString::asprintf("1/%i", xbSaturatingInt32(std::round(1.0 / (double(exposure) / 1000000.0)))));
    put(QStringLiteral("ARICameraDataInfoSensorFps"), float(double(reader.u32(416)) / 1000.0));
    put(QStringLiteral("ARICameraDataInfoProjectFps"), float(double(reader.u32(420)) / 1000.0));
    static const char* const recordNames[][4] = {
        {"ARICameraDataInfoMasterTC", "ARICameraDataInfoMasterTCDrop", "ARICameraDataInfoMasterTCFPS", nullptr},
        {"ARICameraDataInfoExtLTC", "ARICameraDataInfoExtLTCDrop", "ARICameraDataInfoExtLTCFPS", nullptr},
        {"ARICameraDataInfoExtVITC", "ARICameraDataInfoExtVITCDrop", "ARICameraDataInfoExtVITCFPS", nullptr},
        {"ARICameraDataInfoIntToD", "ARICameraDataInfoIntToDDrop", "ARICameraDataInfoIntToDFPS", nullptr},
        {"ARICameraDataInfoIntUserTC", "ARICameraDataInfoIntUserTCDrop", "ARICameraDataInfoIntUserTCFPS", nullptr},
        {"ARICameraDataInfoRecEdgeTC", "ARICameraDataInfoEdgeRecTCDrop", "ARICameraDataInfoRecEdgeTCFPS", nullptr},
        {"ARICameraDataInfoRecClipTC", "ARICameraDataInfoRecClipTCDrop", "ARICameraDataInfoRecClipTCFPS", nullptr},
        {"ARICameraDataInfoRecRunTC", "ARICameraDataInfoRecRunTCDrop", "ARICameraDataInfoRecRunTCFPS", nullptr},
    };
    static const std::vector<std::array<QString, 3>> records = [] {
        std::vector<std::array<QString, 3>> out;
        for (const auto& names : recordNames)
            out.push_back({QString::fromLatin1(names[0]), QString::fromLatin1(names[1]), QString::fromLatin1(names[2])});
        return out;
    }();
    int offset = 424;
    for (const auto& keys : records) {
        const XBARITimecodeRecord record = reader.record(offset);
        put(keys[0], XBARISequenceClip::timecodeStringWithTCStruct(record));
        put(keys[1], XBARISequenceClip::dropStringWithTCStruct(record));
        put(keys[2], float(double(record.rateAndDrop & 0x7FFFFFFFu) / 1000.0));
        offset += 16;
    }
    put(QStringLiteral("ARICameraDataInfoMagazineSerialNumber"), reader.s32(616));
    put(QStringLiteral("ARIImageContentInfoCameraType"), reader.text(668, 8));
    put(QStringLiteral("ARIImageContentInfoRecorderType"), reader.text(676, 8));
    const QString focusUnit = xbARIEnumText(reader.u32(884), {{0, "ft"}, {1, "m"}});
    put(QStringLiteral("ARILensDataInfoFocusUnit"), focusUnit);
    put(QStringLiteral("ARILensDataInfoFocusDistance"), reader.f32(888));
    put(QStringLiteral("ARILensDataInfoFocusString"), QString::asprintf("%.2f", double(reader.f32(888))) + focusUnit);
    put(QStringLiteral("ARILensDataInfoFocalLength"), reader.s32(892));
    put(QStringLiteral("ARILensDataInfoLensSerialNumber"), reader.s32(896));
    put(QStringLiteral("ARILensDataInfoAperture"), float(std::pow(std::sqrt(2.0), double(reader.f32(900)))));
    put(QStringLiteral("ARILensDataInfoNDFilter"), reader.f32(904));
    put(QStringLiteral("ARILensDataInfoUVFilter"), reader.s32(908));
    put(QStringLiteral("ARILensDataInfoIRFilter"), reader.s32(912));
    put(QStringLiteral("ARILensDataInfoIRBlackFilter"), reader.s32(916));
    put(QStringLiteral("ARILensDataInfoLensModel"), reader.text(920, 32));
    put(QStringLiteral("ARIClipInfoCircleTake"), reader.s32(1268));
    static const std::tuple<const char*, int, int> textFields[] = {
        {"ARIClipInfoReelName", 1272, 8},         {"ARIClipInfoSceneName", 1280, 16},
        {"ARIClipInfoTakeName", 1296, 8},         {"ARIClipInfoDirector", 1304, 32},
        {"ARIClipInfoDoP", 1336, 32},             {"ARIClipInfoProductionName", 1368, 32},
        {"ARIClipInfoCompany", 1400, 32},         {"ARIClipInfoNotes", 1432, 256},
        {"ARISoundInfoSoundFileName", 1836, 32},  {"ARISoundInfoSoundRollName", 1868, 32},
        {"ARISoundInfoSceneFileName", 1900, 32},  {"ARISoundInfoTakeFileName", 1932, 32},
        {"ARISoundInfoInfo", 1964, 32},
    };
    static const std::vector<std::tuple<QString, int, int>> texts = [] {
        std::vector<std::tuple<QString, int, int>> out;
        for (const auto& [key, fieldOffset, width] : textFields)
            out.emplace_back(QString::fromLatin1(key), fieldOffset, width);
        return out;
    }();
    for (const auto& [key, fieldOffset, width] : texts)
        put(key, reader.text(fieldOffset, width));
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
    QVariantMap info;
    if (reader.u32(0) != kXBARIMagic) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari has wrong magic number!"));
        return info;
    }
    const int32_t version = reader.s32(12);
    info.insert(QStringLiteral("ARIHeaderVersion"), version);
    if (version == 1)
        xbARIReadVersion1(reader, info);
    else if (version == 3)
        xbARIReadVersion3(reader, info);
    else
        XB_LOG_ERROR_FUNCTION(QStringLiteral(".ari versions other than 1 or 3 are not supported!"));
    return info;
}

QString XBARISequenceClip::stringForChars(const unsigned char* chars, qint32 length)
{
    if (!chars || length <= 0)
        return QStringLiteral("?");
    const char* text = reinterpret_cast<const char*>(chars);
    if (checkForStringEndARI(chars, length, 0, length))
        return xbDecodeHeaderText(QByteArray(text, qsizetype(qstrnlen(text, size_t(length)))), KPUTF8StringEncoding)
            .value_or(QStringLiteral("?"));
    const std::optional<QString> decoded = xbDecodeHeaderText(QByteArray(text, length), KPUTF8StringEncoding);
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
    QString out;
    for (; number > 0; number /= base)
        out.prepend(QLatin1Char(digits[number % base]));
    return out;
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
