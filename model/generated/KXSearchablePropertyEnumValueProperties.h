#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SearchablePropertyEnumValue".
class KXSearchablePropertyEnumValueProperties : public KPManagedObject
{
public:
    QString value() const;
    void setValue(const QString& value);
    std::optional<qint64> index() const;
    void setIndex(std::optional<qint64> value);
    KXSearchablePropertyKeyRef key() const;
    void setKey(const KXSearchablePropertyKeyRef& value);
};
