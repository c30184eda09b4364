/*
 * Builds the ARRIRAW key lists once per process and answers the clip's general properties by
 * looking single keys up. The lists come from the static name arrays below: updateKeyInfo()
 * combines them into one table, and the class-level accessors go through a helper that runs it
 * first, so callers need no set-up call. The property getters don't touch that table; each passes
 * a fixed key to ariValue(), so its spelling must match the key under which the value was stored.
 */
#include "mediafiles/XBARISequenceHeaderInfo.h"

#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"

#include <mutex>

XB_REGISTER_HEADER_INFO(XBARISequenceHeaderInfo);

namespace {

// The three lists overlap without being equal: dynamicKeys is a subset of keys, while niceKeys
// also names three keys that keys leaves out. Only the string lists preserve the order of
// insertion, since a QVariantMap sorts by key.
struct XBARIKeyTable
{
    QStringList keys;
    QVariantMap niceKeys;
    QStringList dynamicKeys;
};

std::once_flag gXBARIKeyTableOnce;
// Null until updateKeyInfo() has finished, then set for the rest of the process and never freed,
// so references into the table stay valid.
const XBARIKeyTable* gXBARIKeyTable = nullptr;

// In the order of the record indexes 0 to 7. Each name yields three listed keys, 24 in all, which
// with the 29 before and the 26 after make 79.
const char* const kXBARITimecodeNames[] = {"MasterTC", "ExtLTC",    "ExtVITC",   "IntToD",
                                           "IntUserTC", "RecEdgeTC", "RecClipTC", "RecRunTC"};

// The listed keys before and after the timecode records, and the three keys only named.
const char* const kXBARIKeysBefore[] = {
    "ARIHeaderVersion", "ARIImageDataInfoWidth", "ARIImageDataInfoHeight", "ARIImageDataInfoDataType",
    "ARIImageDataInfoDataSpace", "ARIImageDataInfoActiveImage", "ARIImageDataInfoFullImage",
    "ARIImageContentInfoWhiteBalanceString", "ARIImageContentInfoWBApplied", "ARIImageContentInfoExposureIndex",
    "ARIImageContentInfoBlackLevel", "ARIImageContentInfoWhiteLevel", "ARIImageContentInfoColorMatrix",
    "ARIImageContentInfoDesaturationRange", "ARIImageContentInfoHLDesaturation", "ARIImageContentInfoSharpness",
    "ARIImageContentInfoPixelAspectRatio", "ARIImageContentInfoFlip", "ARIImageContentInfoLookFile",
    "ARICameraDataInfoCameraType", "ARICameraDataInfoCameraRevision", "ARICameraDataInfoFirmwareVersion",
    "ARICameraDataInfoCameraSerialNumber", "ARICameraDataInfoCameraID", "ARICameraDataInfoCameraCharacter",
    "ARICameraDataInfoExposureTime", "ARICameraDataInfoExposureTimeString", "ARICameraDataInfoSensorFps",
    "ARICameraDataInfoProjectFps",
};
const char* const kXBARIKeysAfter[] = {
    "ARICameraDataInfoMagazineSerialNumber", "ARIImageContentInfoCameraType", "ARIImageContentInfoRecorderType",
    "ARILensDataInfoFocusString", "ARILensDataInfoFocalLength", "ARILensDataInfoLensSerialNumber",
    "ARILensDataInfoAperture", "ARILensDataInfoNDFilter", "ARILensDataInfoUVFilter", "ARILensDataInfoIRFilter",
    "ARILensDataInfoIRBlackFilter", "ARILensDataInfoLensModel", "ARIClipInfoCircleTake", "ARIClipInfoReelName",
    "ARIClipInfoSceneName", "ARIClipInfoTakeName", "ARIClipInfoDirector", "ARIClipInfoDoP",
    "ARIClipInfoProductionName", "ARIClipInfoCompany", "ARIClipInfoNotes", "ARISoundInfoSoundFileName",
    "ARISoundInfoSoundRollName", "ARISoundInfoSceneFileName", "ARISoundInfoTakeFileName", "ARISoundInfoInfo",
};
// These get a display name but stay out of ariKeys(); whitepointKelvin() still reads the first of
// them.
const char* const kXBARIUnlistedKeys[] = {"ARIImageContentInfoWhiteBalance", "ARILensDataInfoFocusUnit",
                                          "ARILensDataInfoFocusDistance"};

// Display names that replace the general rule's result. Without them ARIImageContentInfoCameraType
// would become "ARI CameraType", the same as ARICameraDataInfoCameraType.
const char* const kXBARINiceKeyExceptions[][2] = {
    {"ARIHeaderVersion", "ARI Header Version"},
    {"ARIImageContentInfoWhiteBalance", "ARI WhiteBalance Value"},
    {"ARIImageContentInfoWhiteBalanceString", "ARI WhiteBalance"},
    {"ARICameraDataInfoExposureTime", "ARI ExposureTime Value"},
    {"ARICameraDataInfoExposureTimeString", "ARI ExposureTime"},
    {"ARIImageContentInfoCameraType", "ARIImageContentInfoCameraType"},
    {"ARIImageContentInfoRecorderType", "ARIImageContentInfoRecorderType"},
    {"ARISoundInfoSceneFileName", "ARI SoundSceneFileName"},
    {"ARISoundInfoTakeFileName", "ARI SoundTakeFileName"},
    {"ARISoundInfoInfo", "ARI SoundInfo"},
};

// "ARI " and the key without "ARI" and its group word.
QString xbARIGeneralNiceKey(const QString& key)
{
    static const char* const groups[] = {"ImageDataInfo", "ImageContentInfo", "CameraDataInfo",
                                         "LensDataInfo",  "ClipInfo",         "SoundInfo"};
    // Drops three characters unchecked, so the key must begin with "ARI".
    QString rest = key.mid(3);
    for (const char* group : groups) {
        if (rest.startsWith(QLatin1String(group))) {
            rest = rest.mid(qsizetype(qstrlen(group)));
            // At most one group word is removed: "ARISoundInfoInfo" becomes "SoundInfoInfo", then
            // "Info", giving "ARI Info" before the exceptions apply.
            break;
        }
    }
    return QStringLiteral("ARI ") + rest;
}

const XBARIKeyTable& xbARIKeyTable()
{
    // Must come before the dereference; once call_once has returned, the pointer is set and
    // visible to this thread, so reading it needs no lock.
    XBARISequenceHeaderInfo::updateKeyInfo();
    return *gXBARIKeyTable;
}

// The first three entries must equal the keys updateKeyInfo() forms for "MasterTC". The other four
// are sentences that match no key in the table.
const XBSequenceTimecodeKeys kXBARITimecodeKeys = {
    "ARICameraDataInfoMasterTCDrop",
    "ARICameraDataInfoMasterTCFPS",
    "ARICameraDataInfoMasterTC",
    "ARI doesn't contain drop flag!",
    "ARI doesn't contain fps!",
    "ARI doesn't contain start tc!",
    "ARI doesn't contain end tc!",
};

} // namespace

void XBARISequenceHeaderInfo::updateKeyInfo()
{
    // Concurrent first callers wait here until the table is complete; later calls return without
    // doing anything.
    std::call_once(gXBARIKeyTableOnce, [] {
        auto* table = new XBARIKeyTable;
        const auto addGeneral = [table](const QString& key) {
            table->keys.append(key);
            table->niceKeys.insert(key, xbARIGeneralNiceKey(key));
        };
        for (const char* key : kXBARIKeysBefore)
            addGeneral(QString::fromLatin1(key));
        for (const char* name : kXBARITimecodeNames) {
            const QString recordName = QString::fromLatin1(name);
            const QString textKey = QStringLiteral("ARICameraDataInfo") + recordName;
            // The drop key of this one record swaps the words: RecEdgeTC gives
            // "ARICameraDataInfoEdgeRecTCDrop", but its text and FPS keys keep "RecEdgeTC". A
            // lookup has to use the same mixed spelling.
            const QString dropName = recordName == QLatin1String("RecEdgeTC") ? QStringLiteral("EdgeRecTC") : recordName;
            const QString dropKey = QStringLiteral("ARICameraDataInfo") + dropName + QStringLiteral("Drop");
            const QString fpsKey = textKey + QStringLiteral("FPS");
            table->keys << textKey << dropKey << fpsKey;
            table->niceKeys.insert(textKey, QStringLiteral("ARI ") + recordName);
            table->niceKeys.insert(dropKey, QStringLiteral("ARI ") + dropName + QStringLiteral(" Drop"));
            table->niceKeys.insert(fpsKey, QStringLiteral("ARI ") + recordName + QStringLiteral(" Fps"));
            // Only the time code text counts as dynamic; the drop and FPS keys don't.
            table->dynamicKeys.append(textKey);
        }
        for (const char* key : kXBARIKeysAfter)
            addGeneral(QString::fromLatin1(key));
        for (const char* key : kXBARIUnlistedKeys)
            table->niceKeys.insert(QString::fromLatin1(key), xbARIGeneralNiceKey(QString::fromLatin1(key)));
        // Has to follow the other inserts, because QVariantMap::insert replaces the value of an
        // existing key and the last one wins.
        for (const auto& row : kXBARINiceKeyExceptions)
            table->niceKeys.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        // Published last, so the pointer never leads to a half-filled table.
        gXBARIKeyTable = table;
    });
}

const QStringList& XBARISequenceHeaderInfo::ariKeys()
{
    return xbARIKeyTable().keys;
}

const QVariantMap& XBARISequenceHeaderInfo::ariNiceKeys()
{
    return xbARIKeyTable().niceKeys;
}

const QStringList& XBARISequenceHeaderInfo::ariDynamicKeys()
{
    return xbARIKeyTable().dynamicKeys;
}

const XBSequenceTimecodeKeys& XBARISequenceHeaderInfo::timecodeKeys() const
{
    return kXBARITimecodeKeys;
}

// Takes the sensor rate, not the project rate or the FPS of the master time code, which are
// separate keys.
QVariant XBARISequenceHeaderInfo::clipFps() const
{
    return ariValue("ARICameraDataInfoSensorFps");
}

QVariant XBARISequenceHeaderInfo::reelName() const
{
    return ariValue("ARIClipInfoReelName");
}

QVariant XBARISequenceHeaderInfo::scene() const
{
    return ariValue("ARIClipInfoSceneName");
}

QVariant XBARISequenceHeaderInfo::take() const
{
    return ariValue("ARIClipInfoTakeName");
}

// The camera character, not the camera ID or serial number.
QVariant XBARISequenceHeaderInfo::camera() const
{
    return ariValue("ARICameraDataInfoCameraCharacter");
}

QVariant XBARISequenceHeaderInfo::pixelWidth() const
{
    return ariValue("ARIImageDataInfoWidth");
}

QVariant XBARISequenceHeaderInfo::pixelHeight() const
{
    return ariValue("ARIImageDataInfoHeight");
}

QVariant XBARISequenceHeaderInfo::asa() const
{
    return ariValue("ARIImageContentInfoExposureIndex");
}

// Reads the key without the "String" suffix, whose display name is "ARI WhiteBalance Value"; the
// listed "String" key is a separate entry.
QVariant XBARISequenceHeaderInfo::whitepointKelvin() const
{
    return ariValue("ARIImageContentInfoWhiteBalance");
}
