#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SearchablePropertyTemplate".
class KXSearchablePropertyTemplateProperties : public KPManagedObject
{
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
