#include "platform/store/KPManagedObjectID.h"

#include "platform/store/KPManagedObjectModel.h"

#include <atomic>

KPManagedObjectID KPManagedObjectID::permanent(const QString& storeIdentifier, const KPEntityDescription* entity,
                                               qint64 rowID)
{
    KPManagedObjectID id;
    id.mStore = storeIdentifier;
    id.mEntity = entity;
    id.mRow = rowID;
    return id;
}

KPManagedObjectID KPManagedObjectID::temporary(const KPEntityDescription* entity)
{
    static std::atomic<qint64> serial{0};
    KPManagedObjectID id;
    id.mEntity = entity;
    id.mRow = ++serial;
    id.mTemporary = true;
    return id;
}

QString KPManagedObjectID::entityName() const
{
    return mEntity ? mEntity->name() : QString();
}

QUrl KPManagedObjectID::URIRepresentation() const
{
    if (!mEntity)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("x-kpstore"));
    url.setHost(mTemporary ? QString() : mStore.toLower());
    url.setPath(QStringLiteral("/%1/%2%3").arg(mEntity->name(), mTemporary ? QStringLiteral("t") : QStringLiteral("p")).arg(mRow));
    return url;
}

bool KPManagedObjectID::operator==(const KPManagedObjectID& other) const
{
    if (mTemporary != other.mTemporary || mRow != other.mRow)
        return false;
    if (!mEntity || !other.mEntity)
        return mEntity == other.mEntity;
    if (mTemporary)
        return true;
    // Row ids are unique within an inheritance root's table.
    // Identifiers of one store share its identifier's text.
    return mEntity->rootEntity() == other.mEntity->rootEntity() &&
           ((mStore.constData() == other.mStore.constData() && mStore.size() == other.mStore.size()) || mStore == other.mStore);
}

size_t qHash(const KPManagedObjectID& id, size_t seed)
{
    return qHashMulti(seed, id.rowID(), id.isTemporaryID(), id.entity() ? id.entity()->rootEntity() : nullptr);
}
