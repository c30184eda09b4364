#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <QStringList>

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

    // A new key of the template numbered after its others (counting from 1); the index argument
    // is not used. With values, the allowed values in their order.
    KXSearchablePropertyKeyRef addKey(const QString& key, const QString& type, qint64 index,
                                      const KXSearchablePropertySectionRef& section);
    KXSearchablePropertyKeyRef addKey(const QString& key, const QString& type, const QStringList& values, qint64 index,
                                      const KXSearchablePropertySectionRef& section);
    bool isKeyUsed(const QString& key) const;
    QList<KXSearchablePropertyKeyRef> keysSorted() const;
};
