#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

class KPEntityDescription;

// The identity of an object: store, entity and row. A value type that may cross threads; a
// new object's identifier is temporary (no row yet) until it is saved or given a permanent
// identifier. The entity pointer belongs to the model, which outlives every identifier that
// names it while a coordinator holds the model. Three words that copy bitwise (the store's
// identifier is held as one shared text per store), so that a value holds one in its own
// storage instead of a heap block per value.
class KPManagedObjectID
{
public:
    KPManagedObjectID() = default;
    static KPManagedObjectID permanent(const QString& storeIdentifier, const KPEntityDescription* entity, qint64 rowID);
    static KPManagedObjectID temporary(const KPEntityDescription* entity);

    bool isNull() const { return !mEntity; }
    explicit operator bool() const { return mEntity != nullptr; }
    bool isTemporaryID() const { return mStore == &sTemporaryStore; }
    const KPEntityDescription* entity() const { return mEntity; }
    QString entityName() const;
    const QString& storeIdentifier() const { return mStore ? *mStore : sTemporaryStore; }
    // The row id of a permanent identifier; the serial number of a temporary one.
    qint64 rowID() const { return mRow; }

    // "x-kpstore://<store>/<Entity>/p<row>", or "x-kpstore:///<Entity>/t<serial>" for a
    // temporary identifier.
    QUrl URIRepresentation() const;
    QString description() const { return URIRepresentation().toString(); }

    bool operator==(const KPManagedObjectID& other) const;
    bool operator!=(const KPManagedObjectID& other) const { return !(*this == other); }

private:
    // The empty text that temporary identifiers point at.
    static const QString sTemporaryStore;
    const QString* mStore = nullptr; // one text per store identifier, never freed
    const KPEntityDescription* mEntity = nullptr;
    qint64 mRow = 0;
};
Q_DECLARE_TYPEINFO(KPManagedObjectID, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(KPManagedObjectID)

// The identifier a value holds (a to-one's in an object's values, a row's or a saved value),
// nullptr for any other value; without value<>()'s conversion attempt for an empty one.
inline const KPManagedObjectID* kpStoreHeldID(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<KPManagedObjectID>() ? static_cast<const KPManagedObjectID*>(value.constData())
                                                                         : nullptr;
}

size_t qHash(const KPManagedObjectID& id, size_t seed = 0);
