/*
 * Answers metadata queries for a DPX sequence from the dictionaries of its first, middle and last
 * frames. valueForKey() picks the frame that a key belongs to, and reelName() and
 * headerValueForKey() build on it, while rate, codec and image size come straight from the first
 * frame. The lists of keys and display names are built once for the process and then only read.
 * The reel name mode is the one setting changed here, and a mutex guards it.
 */
#include "mediafiles/XBDPXSequenceHeaderInfo.h"

#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "platform/core/KPFormat.h"

#include <mutex>

XB_REGISTER_HEADER_INFO(XBDPXSequenceHeaderInfo);

namespace {

// niceKeys is a map sorted by key and loses the order of the rows, so keys holds that order
// separately.
struct XBDPXKeyTable
{
    QStringList keys;
    QVariantMap niceKeys;
    QStringList dynamicKeys;
};

std::once_flag gXBDPXKeyTableOnce;
const XBDPXKeyTable* gXBDPXKeyTable = nullptr;

// Each row is a key and its display name. The keys ending in First and Last are not in a frame's
// dictionary; valueForKey() maps them to the first or last frame's entry.
const char* const kXBDPXKeyRows[][2] = {
    {"DPXTotalFileSize", "DPX FileSize"},
    {"DPXImageFileName", "DPX ImageFileName"},
    {"DPXCreateDateTime", "DPX CreateDateTime"},
    {"DPXCreator", "DPX Creator"},
    {"DPXProjectName", "DPX ProjectName"},
    {"DPXInputDevice", "DPX InputDevice"},
    {"DPXReelName", "DPX ReelName"},
    {"DPXSMPTETimecodeFirst", "DPX SMPTETimecode First"},
    {"DPXSMPTETimecodeLast", "DPX SMPTETimecode Last"},
    {"DPXKeyCodeFirst", "DPX KeyCode First"},
    {"DPXKeyCodeLast", "DPX KeyCode Last"},
    {"DPXFilmStock", "DPX FilmStock"},
    {"DPXFilmFormat", "DPX FilmFormat"},
    {"DPXFramePosition", "DPX FramePosition"},
    {"DPXTVFrameRate", "DPX TVFrameRate"},
    {"DPXFrameRateOfOriginal", "DPX OriginalFPS"},
    {"DPXPixelsPerLine", "DPX PixelsPerLine"},
    {"DPXLinesPerImage", "DPX LinesPerImage"},
    {"DPXXOffset", "DPX XOffset"},
    {"DPXYOffset", "DPX YOffset"},
    {"DPXXOriginalSize", "DPX XOriginalSize"},
    {"DPXYOriginalSize", "DPX YOriginalSize"},
    {"DPXMagicNumber", "DPX MagicNumber"},
    {"DPXImageByteOffset", "DPX ImageByteOffset"},
    {"DPXHeaderVersion", "DPX HeaderVersion"},
    {"DPXImageDescription", "DPX ImageDescription"},
    {"DPXBitDepth", "DPX BitDepth"},
    {"DPXImageElementDescriptor", "DPX Format"},
    {"DPXEndianness", "DPX ByteOrder"},
    {"DPXSlateInfo", "DPX SlateInfo"},
    {"DPXSMPTETimecodeDropFlag", "DPX DropTCFlag"},
    {"CodexCreator", "DFR Creator"},
    {"CodexProduction", "DFR Production"},
    {"CodexProductionCompany", "DFR Company"},
    {"CodexLocation", "DFR Location"},
    {"CodexUnit", "DFR Unit"},
    {"CodexReel", "DFR Reel"},
    {"CodexScene", "DFR Scene"},
    {"CodexTake", "DFR Take"},
    {"CodexCameraId", "DFR CameraId"},
    {"CodexDirector", "DFR Director"},
    {"CodexDoP", "DFR DoP"},
    {"CodexAssistant", "DFR Assistant"},
    {"CodexOperator", "DFR Operator"},
    {"SteadyFrameID", "SteadyFrame Identifier"},
};

const XBDPXKeyTable& xbDPXKeyTable()
{
    XBDPXSequenceHeaderInfo::updateKeyInfo();
    return *gXBDPXKeyTable;
}

// Filled by position: the keys for drop flag, rate and time code, then the messages for a missing
// drop flag, rate, start and end.
const XBSequenceTimecodeKeys kXBDPXTimecodeKeys = {
    "DPXSMPTETimecodeDropFlag",
    "DPXTVFrameRate",
    "DPXSMPTETimecode",
    "KXDPXImageInfo doesn't contain drop flag!",
    "KXDPXImageInfo doesn't contain fps!",
    "KXDPXImageInfo doesn't contain start tc!",
    "KXDPXImageInfo doesn't contain end tc!",
};

bool xbDPXUsable(const QVariant& value)
{
    // A variant holding an empty string is still valid, so the text is tested too; an empty
    // DPXReelName must not count as a reel.
    return value.isValid() && !value.toString().isEmpty();
}

QVariant xbDPXSize(const QVariant& value)
{
    // An undefined size is stored as the string "undef"; it becomes an invalid variant so that
    // callers get a number or nothing.
    return value.typeId() == QMetaType::QString ? QVariant() : value;
}

} // namespace

void XBDPXSequenceHeaderInfo::updateKeyInfo()
{
    std::call_once(gXBDPXKeyTableOnce, [] {
        auto* table = new XBDPXKeyTable;
        for (const auto& row : kXBDPXKeyRows) {
            table->keys.append(QString::fromLatin1(row[0]));
            table->niceKeys.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        }
        table->dynamicKeys = {QStringLiteral("DPXImageFileName"), QStringLiteral("DPXSMPTETimecode")};
        // Assigned after the table is filled; call_once makes other callers wait until then.
        gXBDPXKeyTable = table;
    });
}

const QStringList& XBDPXSequenceHeaderInfo::dpxKeys()
{
    return xbDPXKeyTable().keys;
}

const QVariantMap& XBDPXSequenceHeaderInfo::dpxNiceKeys()
{
    return xbDPXKeyTable().niceKeys;
}

const QStringList& XBDPXSequenceHeaderInfo::dpxDynamicKeys()
{
    return xbDPXKeyTable().dynamicKeys;
}

const XBSequenceTimecodeKeys& XBDPXSequenceHeaderInfo::timecodeKeys() const
{
    return kXBDPXTimecodeKeys;
}

QVariant XBDPXSequenceHeaderInfo::clipFps() const
{
    const QVariant rate = firstInfoValue(QStringLiteral("DPXTVFrameRate"));
    // The header reader stores 0 for a rate it cannot use, such as a field with all bits set, so 0
    // is treated like a missing value and gives 24.
    if (!rate.isValid() || rate.toDouble() == 0)
        return 24;
    return rate;
}

QVariant XBDPXSequenceHeaderInfo::reelName() const
{
    // Indexed by mode. Mode 0 tries its three keys from left to right and takes the first that is
    // not empty; modes 1 to 3 have one key each, and a null ends the row.
    static const char* const sources[][3] = {{"DPXReelName", "DPXInputDevice", "CodexReel"},
                                             {"DPXReelName", nullptr, nullptr},
                                             {"DPXInputDevice", nullptr, nullptr},
                                             {"CodexReel", nullptr, nullptr}};
    static const char* const modeNames[] = {"KXDPXSequenceInfoReelNameModeAuto", "KXDPXSequenceInfoReelNameModeDefault",
                                            "KXDPXSequenceInfoReelNameModeInputDevice",
                                            "KXDPXSequenceInfoReelNameModeCodex"};
    const qint32 mode = reelNameMode();
    // Keeps the mode inside both arrays, as setReelNameMode() stores what it is given. An unknown
    // mode gives an invalid variant without a message.
    if (mode < 0 || mode > 3)
        return QVariant();
    for (const char* key : sources[mode]) {
        if (!key)
            break;
        // Going through valueForKey() applies the slate rule there, so CodexReel may come from the
        // middle frame.
        const QVariant value = valueForKey(QString::fromLatin1(key));
        if (xbDPXUsable(value))
            return value;
    }
    XB_LOG_ERROR(kpFormat("couldn't find valid reel for mode %s", modeNames[mode]));
    return QVariant();
}

QVariant XBDPXSequenceHeaderInfo::codec() const
{
    // A bit depth of 10 and the descriptor "RGB" give "10bit RGB".
    return kpFormat("%@bit %@", firstInfoValue(QStringLiteral("DPXBitDepth")),
                    firstInfoValue(QStringLiteral("DPXImageElementDescriptor")));
}

QVariant XBDPXSequenceHeaderInfo::pixelWidth() const
{
    return xbDPXSize(firstInfoValue(QStringLiteral("DPXPixelsPerLine")));
}

QVariant XBDPXSequenceHeaderInfo::pixelHeight() const
{
    return xbDPXSize(firstInfoValue(QStringLiteral("DPXLinesPerImage")));
}

QVariant XBDPXSequenceHeaderInfo::valueForKey(const QString& key) const
{
    const auto lastValue = [this](const QString& k) {
        // Without a last frame's dictionary the result is an invalid variant, not the first
        // frame's value.
        const std::optional<QVariantMap> info = lastImageInfo();
        return info ? info->value(k) : QVariant();
    };
    if (key == QLatin1String("DPXSMPTETimecodeFirst"))
        return firstInfoValue(QStringLiteral("DPXSMPTETimecode"));
    if (key == QLatin1String("DPXSMPTETimecodeLast"))
        return lastValue(QStringLiteral("DPXSMPTETimecode"));
    if (key == QLatin1String("DPXKeyCodeFirst"))
        return firstInfoValue(QStringLiteral("DPXKeyCode"));
    if (key == QLatin1String("DPXKeyCodeLast"))
        return lastValue(QStringLiteral("DPXKeyCode"));
    static const QStringList slateKeys = {QStringLiteral("CodexReel"), QStringLiteral("CodexScene"),
                                          QStringLiteral("CodexTake"), QStringLiteral("CodexCameraId")};
    // When the first frame's slate text is exactly this marker, its own slate entries are not
    // used: the reel is taken from the middle frame, and scene, take and camera have no value.
    if (slateKeys.contains(key) && firstInfoValue(QStringLiteral("DPXSlateInfo")).typeId() == QMetaType::QString
        && firstInfoValue(QStringLiteral("DPXSlateInfo")).toString() == QLatin1String("S2:ARRIRAWSlate")) {
        if (key != QLatin1String("CodexReel"))
            return QVariant();
        const std::optional<QVariantMap> middle = middleImageInfo();
        return middle ? middle->value(key) : QVariant();
    }
    return firstInfoValue(key);
}

QVariant XBDPXSequenceHeaderInfo::headerValueForKey(const QString& key, qint32) const
{
    // The two keys of dpxDynamicKeys() get a fixed text instead of the first frame's value, so the
    // result does not depend on the second argument.
    if (key == QLatin1String("DPXImageFileName"))
        return QStringLiteral("dynamic.dpx");
    if (key == QLatin1String("DPXSMPTETimecode"))
        return QStringLiteral("aa:bb:cc.dd");
    return valueForKey(key);
}

qint32 XBDPXSequenceHeaderInfo::reelNameMode() const
{
    // reelName() fetches the mode once through here, so a change from another thread cannot switch
    // sources in the middle of its search.
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mReelNameMode;
}

void XBDPXSequenceHeaderInfo::setReelNameMode(qint32 mode)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mReelNameMode = mode;
}
