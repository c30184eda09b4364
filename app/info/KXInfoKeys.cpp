/*
 * Holds the tables that say which keys of a clip, a timecode range or a version are listed, in
 * what order and under which label. Each of the three has its own static cache with a built flag;
 * the list and map accessors call updateKeyInfo() first, which fills the cache once and returns at
 * once afterwards. They then return references into the cache, which stay valid because nothing
 * here clears or replaces it.
 */
#include "app/info/KXInfoKeys.h"

#include <utility>

namespace {

using KXInfoKeyRow = std::pair<const char*, const char*>;

// The keys of the rows in order; a row without a key (nullptr) names a key that is in no list.
void kxFillInfoKeys(std::initializer_list<KXInfoKeyRow> rows, QStringList& keys, KXInfoKeyNames& names, bool listed = true)
{
    for (const KXInfoKeyRow& row : rows) {
        const QString key = QString::fromLatin1(row.first);
        if (listed)
            keys.append(key);
        // insert() replaces an existing label while append() checks nothing, so a key given twice
        // in one table would be listed twice, both times with the later label.
        names.insert(key, QString::fromLatin1(row.second));
    }
}

// Six lists but only five name maps: the processing keys have no labels of their own.
struct KXClipInfoKeyCaches
{
    bool built = false;
    QStringList clipKeys, formatKeys, productionKeys, processingKeys, cameraKeys, exposureKeys;
    KXInfoKeyNames clipNames, formatNames, productionNames, cameraNames, exposureNames;
};

// Returns the caches as they stand, filled or not. updateKeyInfo() has to use this function, as
// kxBuiltClipInfoKeyCaches() calls updateKeyInfo() and the two would recurse without end.
KXClipInfoKeyCaches& kxClipInfoKeyCaches()
{
    static KXClipInfoKeyCaches caches;
    return caches;
}

// The way in for the clip accessors: it makes sure the tables are filled before a reference to
// them leaves this file.
const KXClipInfoKeyCaches& kxBuiltClipInfoKeyCaches()
{
    KXVideoClipInfoKeys::updateKeyInfo();
    return kxClipInfoKeyCaches();
}

// The shape shared by timecode ranges and versions, which need just one list and one map. Each has
// its own instance, so building one leaves the other untouched.
struct KXPlainInfoKeyCaches
{
    bool built = false;
    QStringList keys;
    KXInfoKeyNames names;
};

KXPlainInfoKeyCaches& kxTimecodeRangeInfoKeyCaches()
{
    static KXPlainInfoKeyCaches caches;
    return caches;
}

KXPlainInfoKeyCaches& kxVideoVersionInfoKeyCaches()
{
    static KXPlainInfoKeyCaches caches;
    return caches;
}

} // namespace

namespace KXVideoClipInfoKeys {

void updateKeyInfo()
{
    KXClipInfoKeyCaches& c = kxClipInfoKeyCaches();
    if (c.built)
        return;
    // The fills below append to the lists, so a second pass would double every row; this flag is
    // what prevents it.
    c.built = true;
    kxFillInfoKeys({{"name", "Name"},
                    {"scene", "Scene"},
                    {"shot", "Shot"},
                    {"take", "Take"},
                    {"camera", "Camera"},
                    {"shootingDate", "Shooting Date"}},
                   c.clipKeys, c.clipNames);
    // Adds a label without a row: clipKeys stays at six entries while clipNames has seven.
    kxFillInfoKeys({{"identifier", "Identifier"}}, c.clipKeys, c.clipNames, false);
    // The dotted entries are key paths through processingInfo. The last key must be spelled as
    // KXVideoClipExtension::install() registers it, or the row finds no value.
    kxFillInfoKeys({{"wideResolutionString", "Resolution"},
                    {"shortFpsString", "Fps"},
                    {"duration", "Frames"},
                    {"roundedDurationString", "Duration"},
                    {"fileType", "File Type"},
                    {"codecName", "Codec"},
                    {"colorSpaceString", "Color Space"},
                    {"processingInfo.anamorphicModeString", "Anamorphic"},
                    {"processingInfo.flipModeString", "Flip"},
                    {"importPluginIdentifierHumanReadableString", "Import Plugin"}},
                   c.formatKeys, c.formatNames);
    kxFillInfoKeys({{"creationDate", "Create Date"}}, c.formatKeys, c.formatNames, false);
    kxFillInfoKeys({{"director", "Director"},
                    {"production", "Production"},
                    {"producer", "Producer"},
                    {"cinematographer", "Cinematographer"},
                    {"cameraAssistant", "Camera Assistant"},
                    {"location", "Location"}},
                   c.productionKeys, c.productionNames);
    // The same two keys that formatKeys reaches through "processingInfo.". Their labels,
    // "Anamorphic" and "Flip", are stored under the dotted form in formatNames, so looking up the
    // bare key there finds nothing.
    c.processingKeys = {QStringLiteral("anamorphicModeString"), QStringLiteral("flipModeString")};
    // "identifier" is labelled "Camera ID" here but "Identifier" in clipNames. The maps have to
    // stay separate, since in a merged one the later label would replace the earlier.
    kxFillInfoKeys({{"manufacturer", "Manufacturer"},
                    {"model", "Camera"},
                    {"identifier", "Camera ID"},
                    {"serialNumber", "Serial Number"},
                    {"firmwareVersion", "Firmware Version"}},
                   c.cameraKeys, c.cameraNames);
    kxFillInfoKeys({{"asa", "ASA"},
                    {"whitepointKelvinString", "Whitepoint"},
                    {"whitepointCCShift", "Tint"},
                    {"fStopString", "F-Stop"},
                    {"shutterLongString", "Shutter"},
                    {"sensorFps", "Sensor Fps"},
                    {"lens", "Lens"},
                    {"lookName", "Look Name"},
                    {"filter", "Filter"}},
                   c.exposureKeys, c.exposureNames);
}

// Reads the flag from the raw cache, so asking does not itself trigger the build.
bool isKeyInfoBuilt()
{
    return kxClipInfoKeyCaches().built;
}

// This has to stay a reference: callers may recognise a section by its list's address, and a copy
// would have a different one.
const QStringList& keysClipInfo()
{
    return kxBuiltClipInfoKeyCaches().clipKeys;
}

const KXInfoKeyNames& niceKeysClipInfo()
{
    return kxBuiltClipInfoKeyCaches().clipNames;
}

const QStringList& keysFormatInfo()
{
    return kxBuiltClipInfoKeyCaches().formatKeys;
}

const KXInfoKeyNames& niceKeysFormatInfo()
{
    return kxBuiltClipInfoKeyCaches().formatNames;
}

const QStringList& keysProductionInfo()
{
    return kxBuiltClipInfoKeyCaches().productionKeys;
}

const QStringList& keysProcessingInfo()
{
    return kxBuiltClipInfoKeyCaches().processingKeys;
}

const KXInfoKeyNames& niceKeysProductionInfo()
{
    return kxBuiltClipInfoKeyCaches().productionNames;
}

const QStringList& keysCameraInfo()
{
    return kxBuiltClipInfoKeyCaches().cameraKeys;
}

const KXInfoKeyNames& niceKeysCameraInfo()
{
    return kxBuiltClipInfoKeyCaches().cameraNames;
}

const QStringList& keysExposureInfo()
{
    return kxBuiltClipInfoKeyCaches().exposureKeys;
}

const KXInfoKeyNames& niceKeysExposureInfo()
{
    return kxBuiltClipInfoKeyCaches().exposureNames;
}

} // namespace KXVideoClipInfoKeys

namespace KXTimecodeRangeInfoKeys {

// Independent of the clip tables: it has its own flag, and all four of its keys are listed.
void updateKeyInfo()
{
    KXPlainInfoKeyCaches& c = kxTimecodeRangeInfoKeyCaches();
    if (c.built)
        return;
    c.built = true;
    kxFillInfoKeys(
        {{"startTC", "Start TC"}, {"endTCInclusive", "End TC"}, {"fpsString", "Fps of TC"}, {"reelName", "Reelname"}},
        c.keys, c.names);
}

const QStringList& keys()
{
    updateKeyInfo();
    return kxTimecodeRangeInfoKeyCaches().keys;
}

const KXInfoKeyNames& niceKeys()
{
    updateKeyInfo();
    return kxTimecodeRangeInfoKeyCaches().names;
}

} // namespace KXTimecodeRangeInfoKeys

namespace KXVideoVersionInfoKeys {

void updateKeyInfo()
{
    KXPlainInfoKeyCaches& c = kxVideoVersionInfoKeyCaches();
    if (c.built)
        return;
    c.built = true;
    kxFillInfoKeys({{"caption", "Caption"}, {"creationDate", "Create Date"}, {"inPointTC", "In TC"}, {"outPointTC", "Out TC"}},
                   c.keys, c.names);
    // These four have labels but no rows, so the map ends with eight names for four listed keys.
    // creationDate is listed for versions, whereas for clips it has only a label.
    kxFillInfoKeys({{"comment", "Comment"}, {"crop", "Crop"}, {"rating", "Rating"}, {"status", "Status"}}, c.keys, c.names,
                   false);
}

const QStringList& keys()
{
    updateKeyInfo();
    return kxVideoVersionInfoKeyCaches().keys;
}

const KXInfoKeyNames& niceKeys()
{
    updateKeyInfo();
    return kxVideoVersionInfoKeyCaches().names;
}

} // namespace KXVideoVersionInfoKeys
