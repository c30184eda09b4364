/*
 * Keeps a sidecar's values as one optional dictionary, filled directly or from a property list,
 * and answers descriptions, key lookups and serialisation from it. Each reader first takes its own
 * copy through dataDict(), which locks the field mutex, and then works on that copy without the
 * lock.
 */
#include "mediafiles/XBSidecarHeaderInfo.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "mediafiles/XBLog.h"

XB_REGISTER_HEADER_INFO(XBSidecarHeaderInfo);

void XBSidecarHeaderInfo::initWithDictionary(const QVariantMap& dictionary)
{
    setDataDict(dictionary);
}

bool XBSidecarHeaderInfo::initWithData(const QByteArray& data)
{
    // Data that does not parse returns before the setter, so a dictionary set earlier stays in
    // place.
    const std::optional<QVariantMap> dictionary = readPropertyListDictionary(data);
    if (!dictionary)
        return false;
    setDataDict(dictionary);
    return true;
}

QString XBSidecarHeaderInfo::description() const
{
    const std::optional<QVariantMap> dictionary = dataDict();
    return KPObject::description() + (dictionary ? kpDescription(*dictionary) : QStringLiteral("(null)"));
}

QByteArray XBSidecarHeaderInfo::data() const
{
    // One copy serves both the test and the writing, so another thread clearing the dictionary in
    // between does no harm.
    const std::optional<QVariantMap> dictionary = dataDict();
    if (!dictionary) {
        XB_LOG_ERROR(kpFormat("Couldn't serialze metadata: %@", QStringLiteral("The sidecar has no data dictionary.")));
        return QByteArray();
    }
    return writePropertyListDictionary(*dictionary);
}

QVariantMap XBSidecarHeaderInfo::displayDictionary() const
{
    return dataDict().value_or(QVariantMap());
}

QVariant XBSidecarHeaderInfo::valueForKey(const QString& key) const
{
    // Without a dictionary every key gives an invalid variant.
    const std::optional<QVariantMap> dictionary = dataDict();
    return dictionary ? kpValueForKey(QVariant(*dictionary), key) : QVariant();
}

std::optional<QVariantMap> XBSidecarHeaderInfo::dataDict() const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mDataDict;
}

void XBSidecarHeaderInfo::setDataDict(const std::optional<QVariantMap>& dataDict)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mDataDict = dataDict;
}
