#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "SearchablePropertySection".
class KXSearchablePropertySection : public KPManagedObject
{
    KP_OBJECT(KXSearchablePropertySection)
public:
    QString name() const;
    void setName(const QString& value);
    std::optional<qint64> index() const;
    void setIndex(std::optional<qint64> value);
    QList<KXSearchablePropertyKeyRef> keys() const;
    void setKeys(const QList<KXSearchablePropertyKeyRef>& values);
    void addKeysObject(const KXSearchablePropertyKeyRef& value);
    void removeKeysObject(const KXSearchablePropertyKeyRef& value);
    void addKeys(const QList<KXSearchablePropertyKeyRef>& values);
    void removeKeys(const QList<KXSearchablePropertyKeyRef>& values);

    // The keys ordered by index.
    QList<KXSearchablePropertyKeyRef> sortedKeys() const;
};
