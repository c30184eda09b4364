#pragma once

#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>

// A new UUID string (36 upper-case characters in 8-4-4-4-12 groups), owned by the caller.
QString CreateUUID();

// The transient record of one tool run: who it is, what kind of run, who made it and when, the
// inputs (type-specific properties) and the live status (status information). "statusInfo" is
// announced by hand: exactly one change per set.
class KXTask : public KPObject
{
    KP_OBJECT(KXTask)

public:
    KXTask();
    // An empty UUID is replaced by a new one.
    KXTask(const QString& UUID, const QString& type, const QString& creator, const QDateTime& creationDate,
           const QVariantMap& typeSpecificProperties);
    // Reads back what archivedData() wrote; an object with an empty UUID when the data is no
    // archive of a task.
    explicit KXTask(const QByteArray& archivedData);

    QString UUID() const { return mUUID; }
    QString type() const { return mType; }
    QString creator() const { return mCreator; }
    QDateTime creationDate() const { return mCreationDate; }

    QVariantMap statusInfo() const;
    void setStatusInfo(const QVariantMap& statusInfo);
    void setValueForStatusInfoKey(const QVariant& value, const QString& key);
    QVariant valueOfStatusInfoForKey(const QString& key) const;

    QVariantMap typeSpecificProperties() const;
    void setTypeSpecificProperties(const QVariantMap& properties);
    void setValueForTypeSpecificPropertiesKey(const QVariant& value, const QString& key);
    QVariant valueForTypeSpecificPropertiesKey(const QString& key) const;

    // A binary property list of the keys "UUID", "identifier", "creator", "creationDate",
    // "typeSpecificProperties" and "statusInfo". Status values that are no property-list
    // values (error objects) are left out.
    QByteArray archivedData() const;

    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    QString mUUID;
    QString mType;
    QString mCreator;
    QDateTime mCreationDate;
    mutable std::mutex mMutex;
    QVariantMap mStatusInfo;
    QVariantMap mTypeSpecificProperties;
};

using KXTaskRef = std::shared_ptr<KXTask>;
