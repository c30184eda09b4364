#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SearchablePropertySection".
class KXSearchablePropertySectionProperties : public KPManagedObject
{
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
};
