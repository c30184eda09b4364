/*
 * Turns a playable into a property list and back. Writing puts the clip info in a nested map and
 * leaves out optional fields that have no value. Reading checks the type of each entry, so a
 * missing or wrongly typed one becomes an empty string, 0 or no value instead of an error. Both
 * directions must use the same keys and nesting, because a mismatch would show up only as a
 * default value.
 */
#include "platform/rendering/KRPlayable.h"

namespace {

// An unset value is shown by the missing key, so a stored 0 stays distinct from no value when the
// list is read back.
void krPutOptional(QVariantMap& list, const char* key, const std::optional<qint64>& value)
{
    if (value)
        list.insert(QLatin1String(key), *value);
}

// Checks the stored type, not whether a conversion would work: the text "12", the double 12.0 and
// a bool are not integers here.
bool krIsIntegerVariant(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
}

std::optional<qint64> krOptionalInteger(const QVariantMap& list, const char* key)
{
    // A missing key yields an invalid variant, whose type is none of the integer ones, so it takes
    // the same path as a wrong type.
    const QVariant value = list.value(QLatin1String(key));
    return krIsIntegerVariant(value) ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

// For fields that are not optional; a missing entry and a stored 0 give the same result.
qint64 krInteger(const QVariantMap& list, const char* key)
{
    return krOptionalInteger(list, key).value_or(0);
}

QString krString(const QVariantMap& list, const char* key)
{
    const QVariant value = list.value(QLatin1String(key));
    // The type is tested first because toString would turn a number such as 7 into "7".
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QVariantMap KRPlayable::propertyList() const
{
    QVariantMap infoList;
    infoList.insert(QStringLiteral("scene"), info.scene);
    infoList.insert(QStringLiteral("take"), info.take);
    infoList.insert(QStringLiteral("camera"), info.camera);
    infoList.insert(QStringLiteral("reelName"), info.reelName);
    krPutOptional(infoList, "rating", info.rating);
    infoList.insert(QStringLiteral("caption"), info.caption);
    infoList.insert(QStringLiteral("comment"), info.comment);
    krPutOptional(infoList, "label", info.label);
    // A set flag is written even when it is false, which keeps false apart from unset.
    if (info.flag)
        infoList.insert(QStringLiteral("flag"), *info.flag);

    QVariantMap list;
    list.insert(QStringLiteral("info"), infoList);
    list.insert(QStringLiteral("name"), name);
    // Stored as text, from which reading builds the QUrl again.
    list.insert(QStringLiteral("URIIdentifier"), URIIdentifier.toString());
    // This spelling is the stored key, and the reader looks up the same one. Changed on one side
    // alone, the value would come back as 0.
    list.insert(QStringLiteral("playingCateogory"), playingCateogory);
    list.insert(QStringLiteral("headerType"), headerType);
    krPutOptional(list, "rawPixelWidth", rawPixelWidth);
    krPutOptional(list, "rawPixelHeight", rawPixelHeight);
    krPutOptional(list, "rawCropOriginX", rawCropOriginX);
    krPutOptional(list, "rawCropOriginY", rawCropOriginY);
    krPutOptional(list, "keyFrameInterval", keyFrameInterval);
    list.insert(QStringLiteral("fileFormat"), fileFormat);
    list.insert(QStringLiteral("codec"), codec);
    list.insert(QStringLiteral("importPluginIdentifier"), importPluginIdentifier);
    if (fps)
        list.insert(QStringLiteral("fps"), *fps);
    krPutOptional(list, "pixelWidth", pixelWidth);
    krPutOptional(list, "pixelHeight", pixelHeight);
    krPutOptional(list, "frameCount", frameCount);
    krPutOptional(list, "clipStartFrame", clipStartFrame);
    krPutOptional(list, "inPoint", inPoint);
    krPutOptional(list, "outPointInclusive", outPointInclusive);
    list.insert(QStringLiteral("movieFilePath"), movieFilePath);
    list.insert(QStringLiteral("numberOfDigits"), numberOfDigits);
    list.insert(QStringLiteral("startFrame"), startFrame);
    list.insert(QStringLiteral("endFrameInclusive"), endFrameInclusive);
    list.insert(QStringLiteral("prefix"), prefix);
    list.insert(QStringLiteral("postfix"), postfix);
    return list;
}

KRPlayable KRPlayable::playableWithPropertyList(const QVariantMap& list)
{
    KRPlayable playable;
    // Without an "info" entry this is an empty map, so the info fields get their defaults.
    const QVariantMap infoList = list.value(QStringLiteral("info")).toMap();
    playable.info.scene = krString(infoList, "scene");
    playable.info.take = krString(infoList, "take");
    playable.info.camera = krString(infoList, "camera");
    playable.info.reelName = krString(infoList, "reelName");
    playable.info.rating = krOptionalInteger(infoList, "rating");
    playable.info.caption = krString(infoList, "caption");
    playable.info.comment = krString(infoList, "comment");
    playable.info.label = krOptionalInteger(infoList, "label");
    const QVariant flag = infoList.value(QStringLiteral("flag"));
    // Only a real bool is taken; an integer 1 leaves the flag unset.
    if (flag.metaType().id() == QMetaType::Bool)
        playable.info.flag = flag.toBool();

    playable.name = krString(list, "name");
    playable.URIIdentifier = QUrl(krString(list, "URIIdentifier"));
    playable.playingCateogory = krInteger(list, "playingCateogory");
    playable.headerType = krInteger(list, "headerType");
    playable.rawPixelWidth = krOptionalInteger(list, "rawPixelWidth");
    playable.rawPixelHeight = krOptionalInteger(list, "rawPixelHeight");
    playable.rawCropOriginX = krOptionalInteger(list, "rawCropOriginX");
    playable.rawCropOriginY = krOptionalInteger(list, "rawCropOriginY");
    playable.keyFrameInterval = krOptionalInteger(list, "keyFrameInterval");
    playable.fileFormat = krString(list, "fileFormat");
    playable.codec = krString(list, "codec");
    playable.importPluginIdentifier = krString(list, "importPluginIdentifier");
    const QVariant fps = list.value(QStringLiteral("fps"));
    // A whole rate may be stored as an integer, so 24 is accepted and becomes 24.0; text leaves
    // fps unset.
    if (fps.metaType().id() == QMetaType::Double || krIsIntegerVariant(fps))
        playable.fps = fps.toDouble();
    playable.pixelWidth = krOptionalInteger(list, "pixelWidth");
    playable.pixelHeight = krOptionalInteger(list, "pixelHeight");
    playable.frameCount = krOptionalInteger(list, "frameCount");
    playable.clipStartFrame = krOptionalInteger(list, "clipStartFrame");
    playable.inPoint = krOptionalInteger(list, "inPoint");
    playable.outPointInclusive = krOptionalInteger(list, "outPointInclusive");
    playable.movieFilePath = krString(list, "movieFilePath");
    playable.numberOfDigits = krInteger(list, "numberOfDigits");
    playable.startFrame = krInteger(list, "startFrame");
    playable.endFrameInclusive = krInteger(list, "endFrameInclusive");
    playable.prefix = krString(list, "prefix");
    playable.postfix = krString(list, "postfix");
    return playable;
}
