/*
 * Declares the typed face of a searchable property key over the generic managed object it derives
 * from. The class adds no data members, so every getter and setter pair works on state held by the
 * base. Scalars, a single section and two object lists are exposed, and the lists can be replaced
 * whole or changed by element.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SearchablePropertyKey".
class KXSearchablePropertyKeyProperties : public KPManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    // An optional, so that code can tell an unset version from version 0.
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    QString name() const;
    void setName(const QString& value);
    QString key() const;
    void setKey(const QString& value);
    QString type() const;
    void setType(const QString& value);
    std::optional<qint64> index() const;
    void setIndex(std::optional<qint64> value);
    // Returns a list by value; editing the returned list does not change the relation, so use the
    // setter, add or remove methods for that.
    QList<KXSearchablePropertyRef> values() const;
    void setValues(const QList<KXSearchablePropertyRef>& values);
    void addValuesObject(const KXSearchablePropertyRef& value);
    void removeValuesObject(const KXSearchablePropertyRef& value);
    void addValues(const QList<KXSearchablePropertyRef>& values);
    void removeValues(const QList<KXSearchablePropertyRef>& values);
    QList<KXSearchablePropertyEnumValueRef> enumValues() const;
    void setEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values);
    void addEnumValuesObject(const KXSearchablePropertyEnumValueRef& value);
    void removeEnumValuesObject(const KXSearchablePropertyEnumValueRef& value);
    void addEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values);
    void removeEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values);
    // May be empty, so test it before following it to the section.
    KXSearchablePropertySectionRef section() const;
    void setSection(const KXSearchablePropertySectionRef& value);
};
