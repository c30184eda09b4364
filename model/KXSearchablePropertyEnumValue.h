#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "SearchablePropertyEnumValue".
class KXSearchablePropertyEnumValue : public KPManagedObject
{
    KP_OBJECT(KXSearchablePropertyEnumValue)
public:
    QString value() const;
    void setValue(const QString& value);
    std::optional<qint64> index() const;
    void setIndex(std::optional<qint64> value);
    KXSearchablePropertyKeyRef key() const;
    void setKey(const KXSearchablePropertyKeyRef& value);
};
