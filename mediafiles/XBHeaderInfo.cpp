/*
 * Converts clip metadata between dictionaries and property lists, and rebuilds a header info from
 * a stored class name. Registrations fill a table of factories by name;
 * headerInfoWithSubclassName() picks one, which makes the object and runs initWithData(). That
 * parses the bytes and hands the dictionary to the virtual initWithDictionary(), while data() goes
 * the opposite way. The table has a mutex of its own; each object's mFieldMutex guards its
 * dictionary.
 */
#include "mediafiles/XBHeaderInfo.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPValue.h"
#include "utilities/timecode/KUTimecode.h"
#include "mediafiles/XBLog.h"

#include <map>

namespace {

struct XBHeaderInfoRegistryTable
{
    std::mutex mutex;
    std::map<QString, XBHeaderInfo::DataFactory> factories;
};

XBHeaderInfoRegistryTable& xbHeaderInfoRegistry()
{
    // Made at the first call, so registrations that run during static initialisation find the
    // table whatever the order of the source files. It is never deleted and so outlives the other
    // static objects at exit.
    static XBHeaderInfoRegistryTable* table = new XBHeaderInfoRegistryTable;
    return *table;
}

QString xbErrorText(const KPError& error)
{
    const QString reason = error.localizedFailureReason();
    return reason.isEmpty() ? error.localizedDescription() : reason;
}

} // namespace

XB_REGISTER_HEADER_INFO(XBHeaderInfo);
XB_REGISTER_HEADER_INFO(XBMovieHeaderInfo);

void XBHeaderInfo::registerSubclass(const QString& subclassName, DataFactory factory)
{
    XBHeaderInfoRegistryTable& table = xbHeaderInfoRegistry();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A second registration under the same name replaces the first.
    table.factories[subclassName] = std::move(factory);
}

XBHeaderInfoRef XBHeaderInfo::headerInfoWithSubclassName(const QString& subclassName, const QByteArray& data)
{
    // The factory is copied out under the lock and called after its release, so a factory may
    // itself use the registry without deadlock.
    DataFactory factory;
    {
        XBHeaderInfoRegistryTable& table = xbHeaderInfoRegistry();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.factories.find(subclassName);
        if (it != table.factories.end())
            factory = it->second;
    }
    if (!factory) {
        XB_LOG_ERROR_FUNCTION(kpFormat("No header info class named %@", subclassName));
        return nullptr;
    }
    return factory(data);
}

QStringList XBHeaderInfo::registeredSubclassNames()
{
    XBHeaderInfoRegistryTable& table = xbHeaderInfoRegistry();
    std::lock_guard<std::mutex> lock(table.mutex);
    QStringList out;
    // The map is ordered by key, so the names come out sorted, not in order of registration.
    for (const auto& entry : table.factories)
        out.append(entry.first);
    return out;
}

void XBHeaderInfo::initWithDictionary(const QVariantMap& dictionary)
{
    setMetadata(dictionary);
}

std::optional<QVariantMap> XBHeaderInfo::readPropertyListDictionary(const QByteArray& data) const
{
    // Only a null array counts as no data; an empty but non-null one goes on to the parser.
    if (data.isNull()) {
        XB_LOG_ERROR(QStringLiteral("Can't init header info with nil data."));
        return std::nullopt;
    }
    KPError error;
    const QVariant value = kpPropertyListFromData(data, &error);
    if (!value.isValid()) {
        XB_LOG_ERROR(kpFormat("Couldn't deserialze metadata: %@", xbErrorText(error)));
        return std::nullopt;
    }
    // Without this check toMap() would turn a list or a number at the root into an empty
    // dictionary, and the failure would pass as success.
    if (value.typeId() != QMetaType::QVariantMap) {
        XB_LOG_ERROR(kpFormat("Couldn't deserialze metadata: %@",
                              QStringLiteral("The property list is not a dictionary.")));
        return std::nullopt;
    }
    return value.toMap();
}

QByteArray XBHeaderInfo::writePropertyListDictionary(const QVariantMap& dictionary) const
{
    KPError error;
    const QByteArray out = kpPropertyListData(dictionary, KPPropertyListFormat::Binary, &error);
    if (out.isEmpty()) {
        XB_LOG_ERROR(kpFormat("Couldn't serialze metadata: %@", xbErrorText(error)));
        return QByteArray();
    }
    return out;
}

bool XBHeaderInfo::initWithData(const QByteArray& data)
{
    const std::optional<QVariantMap> dictionary = readPropertyListDictionary(data);
    if (!dictionary)
        return false;
    initWithDictionary(*dictionary);
    return true;
}

QByteArray XBHeaderInfo::data() const
{
    const std::optional<QVariantMap> dictionary = metadata();
    // A dictionary that is present but empty is still written; only metadata that was never set,
    // or was reset, stops here.
    if (!dictionary) {
        XB_LOG_ERROR(QStringLiteral("No metadata available for header info movie to serialize."));
        return QByteArray();
    }
    return writePropertyListDictionary(*dictionary);
}

QString XBHeaderInfo::description() const
{
    const std::optional<QVariantMap> dictionary = metadata();
    return KPObject::description() + (dictionary ? kpDescription(*dictionary) : QStringLiteral("(null)"));
}

QString XBHeaderInfo::whitepointKelvinString() const
{
    // An invalid white point converts to 0 and gives "0 K"; 5600 gives "5600 K".
    return kpFormat("%i K", whitepointKelvin().toInt());
}

QVariant XBHeaderInfo::frameCount() const
{
    XB_LOG_ERROR(QStringLiteral("frameCount shouldn't be called for sequences... (?)"));
    return QVariant();
}

QVariantMap XBHeaderInfo::displayDictionary() const
{
    return metadata().value_or(QVariantMap());
}

void XBHeaderInfo::abstractClassError() const
{
    xbRaiseUnrecognizedSelector(*this, "abstractClassError");
}

std::optional<QVariantMap> XBHeaderInfo::metadata() const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mMetadata;
}

void XBHeaderInfo::setMetadata(const std::optional<QVariantMap>& metadata)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mMetadata = metadata;
}

QVariant XBHeaderInfo::metadataValue(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    // The test and the lookup share one lock, so the dictionary can't be replaced between them.
    // Missing metadata and a missing key both give an invalid value.
    return mMetadata ? mMetadata->value(key) : QVariant();
}
