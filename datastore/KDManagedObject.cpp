/*
 * Gives a new object its uid and creation time and announces its insertion and its saves
 * afterwards by notification. Insertion, fetch and snapshot events run the base class first and
 * then the initialize() hook. The flag set on insertion is what makes didSave post. Validation
 * errors are also combined here, and the shared undo manager is created.
 */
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
    // The flag is left set after posting; setWasInitiallyInserted(false) ends the notices for this
    // object.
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
// A new UUID in upper case, written digit by digit from its bytes (the text form's lower case
// and a second pass over it are left out).
QString kdUpperCaseUuid()
{
    const QUuid uuid = QUuid::createUuid();
    // The fields are split high byte first, so the text does not depend on the machine's byte
    // order: a data1 of 0x12AB34CD starts the text with 12AB34CD.
    const quint8 bytes[16] = {quint8(uuid.data1 >> 24), quint8(uuid.data1 >> 16), quint8(uuid.data1 >> 8),
                              quint8(uuid.data1),       quint8(uuid.data2 >> 8),  quint8(uuid.data2),
                              quint8(uuid.data3 >> 8),  quint8(uuid.data3),       uuid.data4[0],
                              uuid.data4[1],            uuid.data4[2],            uuid.data4[3],
                              uuid.data4[4],            uuid.data4[5],            uuid.data4[6],
                              uuid.data4[7]};
    static constexpr char16_t kdUuidHexDigits[] = u"0123456789ABCDEF";
    // Room for 32 digits and 4 hyphens. The buffer starts uninitialized, so the loop has to fill
    // all 36 places.
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = kdUuidHexDigits[bytes[i] >> 4];
        *out++ = kdUuidHexDigits[bytes[i] & 0xF];
    }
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
    // A missing entity is treated like a missing attribute: it is logged and the insertion goes
    // on.
    if (const KPPropertyDescription* uid = entity() ? entity()->attributeNamed(kdUidKey) : nullptr)
        setStoredAttributeValue(uid, kdUpperCaseUuid());
    else
        KU_LOG_ERROR(KDLogModule, kpFormat("Subclass %@ of KDManagedObject does not implement setUid:", className()));
    if (const KPPropertyDescription* created = entity() ? entity()->attributeNamed(kdCreationDateKey) : nullptr)
        setStoredAttributeValue(created, QDateTime::currentDateTimeUtc());
    else
        KU_LOG_ERROR(KDLogModule, kpFormat("Subclass %@ of KDManagedObject does not implement setCreationDate:", className()));
    mWasInitiallyInserted = true;
    // Posted last, so observers find the uid, the date and the flag already set.
    KPNotificationCenter::defaultCenter().post(KXManagedObjectDidAwakeFromInsert, this);
}

KPError KDManagedObject::errorFromOriginalError(const KPError& original, const KPError& newError)
{
    QVariantMap info = original.userInfo();
    QVariantList detailed{QVariant::fromValue(newError)};
    // A 1560 error is a container, so its list is taken over instead of nested: new error C with
    // an original listing A and B gives C, A, B.
    if (original.code() == 1560)
        detailed += original.userInfo().value(KPDetailedErrorsKey).toList();
    else
        detailed.append(QVariant::fromValue(original));
    info.insert(KPDetailedErrorsKey, detailed);
    return KPError(KPCocoaErrorDomain, 1560, info);
}

std::shared_ptr<KDUndoManager> KDUndoManager::sharedManager()
{
    // The pointer is deliberately not freed, so the manager outlives static destruction.
    static std::shared_ptr<KDUndoManager>* shared = new std::shared_ptr<KDUndoManager>(new KDUndoManager);
    return *shared;
}
