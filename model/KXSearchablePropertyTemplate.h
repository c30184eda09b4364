#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSearchablePropertyTemplateProperties.h"

#include <QStringList>

// The library entity "SearchablePropertyTemplate".
class KXSearchablePropertyTemplate : public KXSearchablePropertyTemplateProperties
{
    KP_OBJECT(KXSearchablePropertyTemplate)
public:
    // A new key of the template numbered after its others (counting from 1); the index argument
    // is not used. With values, the allowed values in their order.
    KXSearchablePropertyKeyRef addKey(const QString& key, const QString& type, qint64 index,
                                      const KXSearchablePropertySectionRef& section);
    KXSearchablePropertyKeyRef addKey(const QString& key, const QString& type, const QStringList& values, qint64 index,
                                      const KXSearchablePropertySectionRef& section);
    bool isKeyUsed(const QString& key) const;
    QList<KXSearchablePropertyKeyRef> keysSorted() const;
};
