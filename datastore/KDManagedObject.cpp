#include "datastore/KDManagedObject.h"

#include "datastore/KDDataStoreErrors.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "logging/KULogger.h"

#include <QDateTime>
#include <QUuid>

KP_REGISTER_CLASS(KDManagedObject, KPManagedObject);

void KDManagedObject::didSave()
{
    KPManagedObject::didSave();
    if (mWasInitiallyInserted)
        KPNotificationCenter::defaultCenter().post(KXManagedObjectDidSaveAfterInsert, this,
                                                   {{KXObjectIDKey, QVariant::fromValue(objectID())}});
}

void KDManagedObject::awakeFromFetch()
{
    KPManagedObject::awakeFromFetch();
    initialize();
}

void KDManagedObject::awakeFromSnapshotEvents(int flags)
{
    KPManagedObject::awakeFromSnapshotEvents(flags);
    initialize();
}

namespace {
// A new UUID in upper case: its text holds only hex digits and dashes, so only a to f change.
QString kdUpperCaseUuid()
{
    QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (QChar& c : text)
        if (c >= u'a' && c <= u'f')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}
} // namespace

void KDManagedObject::awakeFromInsert()
{
    KPManagedObject::awakeFromInsert();
    initialize();
    // Set through the attributes found here, without a second lookup by name.
    static const QString kdUidKey = QStringLiteral("uid");
    static const QString kdCreationDateKey = QStringLiteral("creationDate");
    if (const KPPropertyDescription* uid = entity() ? entity()->attributeNamed(kdUidKey) : nullptr)
        setStoredAttributeValue(uid, kdUpperCaseUuid());
    else
        KU_LOG_ERROR(KDLogModule, kpFormat("Subclass %@ of KDManagedObject does not implement setUid:", className()));
    if (const KPPropertyDescription* created = entity() ? entity()->attributeNamed(kdCreationDateKey) : nullptr)
        setStoredAttributeValue(created, QDateTime::currentDateTimeUtc());
    else
        KU_LOG_ERROR(KDLogModule, kpFormat("Subclass %@ of KDManagedObject does not implement setCreationDate:", className()));
    mWasInitiallyInserted = true;
    KPNotificationCenter::defaultCenter().post(KXManagedObjectDidAwakeFromInsert, this);
}

KPError KDManagedObject::errorFromOriginalError(const KPError& original, const KPError& newError)
{
    QVariantMap info = original.userInfo();
    QVariantList detailed{QVariant::fromValue(newError)};
    if (original.code() == 1560)
        detailed += original.userInfo().value(KPDetailedErrorsKey).toList();
    else
        detailed.append(QVariant::fromValue(original));
    info.insert(KPDetailedErrorsKey, detailed);
    return KPError(KPCocoaErrorDomain, 1560, info);
}

std::shared_ptr<KDUndoManager> KDUndoManager::sharedManager()
{
    static std::shared_ptr<KDUndoManager>* shared = new std::shared_ptr<KDUndoManager>(new KDUndoManager);
    return *shared;
}
