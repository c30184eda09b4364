/*
 * Holds the data of one tool run: a fixed identity, the properties that describe the job and a
 * status that changes while it runs. Both maps are guarded by mMutex and handed out as copies, so
 * controllers and operations on different threads can share a task. Each change of the status is
 * announced to observers, which is how the classes that run a task learn of its progress and end.
 * A task can be saved as a binary property list and rebuilt from it.
 */
#include "jobs/engine/tools/KXTask.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"

namespace {
const QString kKXTaskStatusInfoKey = QStringLiteral("statusInfo");
const QString kKXTaskTypeSpecificKey = QStringLiteral("typeSpecificProperties");

QVariantMap kxTaskArchivableValues(const QVariantMap& values)
{
    // Values that a property list cannot hold are dropped without notice, so a restored task may
    // lack some of its status or properties.
    QVariantMap kept;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (kpIsPropertyListValue(it.value()))
            kept.insert(it.key(), it.value());
    return kept;
}
} // namespace

QString CreateUUID()
{
    return KUStringSequenceCompare::UUID();
}

KXTask::KXTask() : KXTask(QString(), QString(), QString(), QDateTime::currentDateTime(), {}) {}

KXTask::KXTask(const QString& uuid, const QString& type, const QString& creator, const QDateTime& creationDate,
               const QVariantMap& typeSpecificProperties)
    : mUUID(uuid.isEmpty() ? CreateUUID() : uuid), mType(type), mCreator(creator), mCreationDate(creationDate),
      mTypeSpecificProperties(typeSpecificProperties)
{
}

KXTask::KXTask(const QByteArray& archivedData)
{
    // Data that yields no map gives a task with empty strings, an invalid date and empty maps.
    // Unlike the other constructor, this one creates no UUID when there is none.
    const QVariantMap archive = kpPropertyListFromData(archivedData).toMap();
    mUUID = archive.value(QStringLiteral("UUID")).toString();
    mType = archive.value(QStringLiteral("identifier")).toString();
    mCreator = archive.value(QStringLiteral("creator")).toString();
    mCreationDate = archive.value(QStringLiteral("creationDate")).toDateTime();
    mTypeSpecificProperties = archive.value(kKXTaskTypeSpecificKey).toMap();
    mStatusInfo = archive.value(kKXTaskStatusInfoKey).toMap();
}

QVariantMap KXTask::statusInfo() const
{
    std::lock_guard lock(mMutex);
    return mStatusInfo;
}

void KXTask::setStatusInfo(const QVariantMap& statusInfo)
{
    // Both notifications are sent outside the lock, because observers call statusInfo(), which
    // takes it. They read the status as it is at that moment, so with two threads writing, one
    // notification may already show both changes.
    willChangeValueForKey(kKXTaskStatusInfoKey);
    {
        std::lock_guard lock(mMutex);
        mStatusInfo = statusInfo;
    }
    didChangeValueForKey(kKXTaskStatusInfoKey);
}

void KXTask::setValueForStatusInfoKey(const QVariant& value, const QString& key)
{
    willChangeValueForKey(kKXTaskStatusInfoKey);
    {
        std::lock_guard lock(mMutex);
        // An invalid value removes the key. Observers are notified in either case, even when the
        // value is the same as before.
        if (value.isValid())
            mStatusInfo.insert(key, value);
        else
            mStatusInfo.remove(key);
    }
    didChangeValueForKey(kKXTaskStatusInfoKey);
}

QVariant KXTask::valueOfStatusInfoForKey(const QString& key) const
{
    std::lock_guard lock(mMutex);
    // A missing key gives an invalid QVariant.
    return mStatusInfo.value(key);
}

QVariantMap KXTask::typeSpecificProperties() const
{
    std::lock_guard lock(mMutex);
    return mTypeSpecificProperties;
}

void KXTask::setTypeSpecificProperties(const QVariantMap& properties)
{
    // Changes to these properties send no notification from here, unlike those to the status.
    std::lock_guard lock(mMutex);
    mTypeSpecificProperties = properties;
}

void KXTask::setValueForTypeSpecificPropertiesKey(const QVariant& value, const QString& key)
{
    std::lock_guard lock(mMutex);
    if (value.isValid())
        mTypeSpecificProperties.insert(key, value);
    else
        mTypeSpecificProperties.remove(key);
}

QVariant KXTask::valueForTypeSpecificPropertiesKey(const QString& key) const
{
    std::lock_guard lock(mMutex);
    return mTypeSpecificProperties.value(key);
}

QByteArray KXTask::archivedData() const
{
    // The type is stored as "identifier", which the reading constructor expects, while
    // valueForKey() calls it "type". The two maps are copied under separate locks, so a change
    // made in between may show in the second only.
    QVariantMap archive{{QStringLiteral("UUID"), mUUID},
                        {QStringLiteral("identifier"), mType},
                        {QStringLiteral("creator"), mCreator},
                        {kKXTaskTypeSpecificKey, kxTaskArchivableValues(typeSpecificProperties())},
                        {kKXTaskStatusInfoKey, kxTaskArchivableValues(statusInfo())}};
    // An invalid date is left out; reading the archive then gives an invalid date again.
    if (mCreationDate.isValid())
        archive.insert(QStringLiteral("creationDate"), mCreationDate);
    return kpPropertyListData(archive, KPPropertyListFormat::Binary);
}

QString KXTask::description() const
{
    // Must not be called with mMutex held, since both map getters lock it.
    return kpFormat(QStringLiteral("<%@\n   UUID: %@,\ntype: %@,\ncreator: %@,\ncreationDate: %@,\n"
                                   "typeSpecificProperties: %@\n statusInfo: %@>"),
                    KPObject::description(), mUUID, mType, mCreator, mCreationDate, typeSpecificProperties(), statusInfo());
}

QVariant KXTask::valueForKey(const QString& key) const
{
    // The maps are read through their getters, to get a copy made under the lock.
    if (key == kKXTaskStatusInfoKey)
        return statusInfo();
    if (key == kKXTaskTypeSpecificKey)
        return typeSpecificProperties();
    if (key == QLatin1String("UUID"))
        return mUUID;
    if (key == QLatin1String("type"))
        return mType;
    if (key == QLatin1String("creator"))
        return mCreator;
    if (key == QLatin1String("creationDate"))
        return mCreationDate;
    return KPObject::valueForKey(key);
}

bool KXTask::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The status setters send their own notifications around each change, so an automatic one
    // would come on top of them.
    if (key == kKXTaskStatusInfoKey)
        return false;
    return KPObject::automaticallyNotifiesObserversForKey(key);
}
