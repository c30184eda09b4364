#include "platform/store/KPManagedObjectID.h"

#include "platform/store/KPManagedObjectModel.h"

#include <atomic>
#include <mutex>

const QString KPManagedObjectID::sTemporaryStore;

namespace {

// The one text of a store identifier. Callers mostly pass the store's own identifier, which
// shares its characters with the text kept here: the thread's last answer serves without the lock.
const QString* kpInternedStoreIdentifier(const QString& text)
{
    thread_local const QString* last = nullptr;
    if (last && last->constData() == text.constData() && last->size() == text.size())
        return last;
    static std::mutex mutex;
    static QHash<QString, const QString*> texts;
    std::lock_guard lock(mutex);
    const QString*& kept = texts[text];
    if (!kept)
        kept = new QString(text);
    last = kept;
    return kept;
}

} // namespace

KPManagedObjectID KPManagedObjectID::permanent(const QString& storeIdentifier, const KPEntityDescription* entity,
                                               qint64 rowID)
{
    KPManagedObjectID id;
    id.mStore = kpInternedStoreIdentifier(storeIdentifier);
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
    id.mStore = &sTemporaryStore;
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
    const bool temporary = isTemporaryID();
    url.setHost(temporary ? QString() : storeIdentifier().toLower());
    url.setPath(
        QStringLiteral("/%1/%2%3").arg(mEntity->name(), temporary ? QStringLiteral("t") : QStringLiteral("p")).arg(mRow));
    return url;
}

bool KPManagedObjectID::operator==(const KPManagedObjectID& other) const
{
    if (isTemporaryID() != other.isTemporaryID() || mRow != other.mRow)
        return false;
    if (!mEntity || !other.mEntity)
        return mEntity == other.mEntity;
    if (isTemporaryID())
        return true;
    // Row ids are unique within an inheritance root's table; one store identifier is one text.
    return mEntity->rootEntity() == other.mEntity->rootEntity() && mStore == other.mStore;
}

size_t qHash(const KPManagedObjectID& id, size_t seed)
{
    return qHashMulti(seed, id.rowID(), id.isTemporaryID(), id.entity() ? id.entity()->rootEntity() : nullptr);
}
