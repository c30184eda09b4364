#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "SearchablePropertyTemplate".
class KXSearchablePropertyTemplate : public KPManagedObject
{
    KP_OBJECT(KXSearchablePropertyTemplate)
public:
    QString entityClass() const;
    void setEntityClass(const QString& value);
    QList<KXSearchablePropertyKeyRef> keys() const;
    void setKeys(const QList<KXSearchablePropertyKeyRef>& values);
    void addKeysObject(const KXSearchablePropertyKeyRef& value);
    void removeKeysObject(const KXSearchablePropertyKeyRef& value);
    void addKeys(const QList<KXSearchablePropertyKeyRef>& values);
    void removeKeys(const QList<KXSearchablePropertyKeyRef>& values);
};
