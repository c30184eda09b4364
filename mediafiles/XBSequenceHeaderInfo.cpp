/*
 * Builds a sequence's header info in one of two ways, from frame dictionaries the caller has
 * already read or from a stored property list, and writes the stored form back. Both ways end with
 * the first frame's values as the metadata. The fields are read and written through accessors that
 * lock one mutex for a single copy, so each access is consistent on its own, but a run of several
 * is not one atomic step.
 */
#include "mediafiles/XBSequenceHeaderInfo.h"

#include "mediafiles/XBLog.h"

XB_REGISTER_HEADER_INFO(XBSequenceHeaderInfo);

namespace {

// A missing key gives an invalid variant, so it fails the type test just as a value of another
// type does. An empty map passes and counts as a present info.
std::optional<QVariantMap> xbImageInfoEntry(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

} // namespace

bool XBSequenceHeaderInfo::initWithFirstInfo(const std::optional<QVariantMap>& firstInfo,
                                             const std::optional<QVariantMap>& lastInfo,
                                             const std::optional<QStringList>& paths)
{
    // The test comes before any setter, so a rejected call leaves the fields as they were, and the
    // size test makes the fixed indexes below valid. A missing last info is accepted here.
    if (!firstInfo || !paths || paths->size() != 3) {
        XB_LOG_ERROR(QStringLiteral("KXDPXSequenceInfo initWithInfos gets wrong input!"));
        return false;
    }
    setFirstImagePath(paths->at(0));
    setLastImagePath(paths->at(2));
    setFirstImageInfo(firstInfo);
    setLastImageInfo(lastInfo);
    setMetadata(firstInfo);
    return true;
}

bool XBSequenceHeaderInfo::initWithData(const QByteArray& data)
{
    if (!XBHeaderInfo::initWithData(data))
        return false;
    // The base initialiser leaves the whole stored dictionary in the metadata. The three infos
    // must be taken out of it before setMetadata() below replaces it with the first frame's
    // values; without a first info the metadata becomes none.
    const QVariantMap dictionary = metadata().value_or(QVariantMap());
    setFirstImageInfo(xbImageInfoEntry(dictionary, QStringLiteral("FirstImageInfo")));
    setMiddleImageInfo(xbImageInfoEntry(dictionary, QStringLiteral("MiddleImageInfo")));
    setLastImageInfo(xbImageInfoEntry(dictionary, QStringLiteral("LastImageInfo")));
    setMetadata(firstImageInfo());
    if (!firstImageInfo() || !lastImageInfo())
        XB_LOG_ERROR(QStringLiteral("Couldn't find all image infos in metadata."));
    return true;
}

QByteArray XBSequenceHeaderInfo::data() const
{
    // An info that is not set leaves its key out, which initWithData() reads back as none. The
    // metadata needs no entry of its own, because it is restored from the first info.
    QVariantMap dictionary;
    if (const auto info = firstImageInfo())
        dictionary.insert(QStringLiteral("FirstImageInfo"), *info);
    if (const auto info = middleImageInfo())
        dictionary.insert(QStringLiteral("MiddleImageInfo"), *info);
    if (const auto info = lastImageInfo())
        dictionary.insert(QStringLiteral("LastImageInfo"), *info);
    return writePropertyListDictionary(dictionary);
}

// Defines a getter and setter pair for one field. The getter returns a copy made under the lock,
// so a later setter does not change what the caller holds. std::mutex is not recursive: calling
// one of these with mFieldMutex already held would deadlock.
#define XB_SEQUENCE_FIELD(Type, getter, setter, member)                                                    \
    Type XBSequenceHeaderInfo::getter() const                                                               \
    {                                                                                                       \
        std::lock_guard<std::mutex> lock(mFieldMutex);                                                      \
        return member;                                                                                      \
    }                                                                                                       \
    void XBSequenceHeaderInfo::setter(const Type& value)                                                    \
    {                                                                                                       \
        std::lock_guard<std::mutex> lock(mFieldMutex);                                                      \
        member = value;                                                                                     \
    }

XB_SEQUENCE_FIELD(std::optional<QVariantMap>, firstImageInfo, setFirstImageInfo, mFirstImageInfo)
XB_SEQUENCE_FIELD(std::optional<QVariantMap>, middleImageInfo, setMiddleImageInfo, mMiddleImageInfo)
XB_SEQUENCE_FIELD(std::optional<QVariantMap>, lastImageInfo, setLastImageInfo, mLastImageInfo)
XB_SEQUENCE_FIELD(QString, firstImagePath, setFirstImagePath, mFirstImagePath)
XB_SEQUENCE_FIELD(QString, middleImagePath, setMiddleImagePath, mMiddleImagePath)
XB_SEQUENCE_FIELD(QString, lastImagePath, setLastImagePath, mLastImagePath)

#undef XB_SEQUENCE_FIELD
