#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <memory>
#include <mutex>

// One choice of a rendering enumeration. Each enumeration makes its elements once for the life
// of the process, so elements are compared by identity.
class KREnumElement : public KPObject
{
    KP_OBJECT(KREnumElement)
public:
    KREnumElement(const QString& identifier, const QString& name, const QVariant& value = QVariant());

    QString identifier() const { return mIdentifier; }
    QString name() const { return mName; }
    // What the element stands for (a size, a number), invalid for none.
    QVariant value() const { return mValue; }
    QVariant valueForKey(const QString& key) const override;

private:
    QString mIdentifier;
    QString mName;
    QVariant mValue;
};
using KREnumElementRef = std::shared_ptr<KREnumElement>;

// A closed list of choices with one observable selected element ("selectedElement"), never null:
// the first element until another is chosen. The rendering layer keeps no user default for it.
class KREnum : public KPObject
{
    KP_OBJECT(KREnum)
public:
    // The same element objects on every call, in display order.
    virtual QList<KREnumElementRef> elements() const = 0;

    KREnumElementRef selectedElement() const;
    // A null element or one not of this enumeration selects the first element.
    void setSelectedElement(const KREnumElementRef& element);
    // Null for an identifier that names no element.
    KREnumElementRef elementWithIdentifier(const QString& identifier) const;

    template <typename T> static std::shared_ptr<T> enumWithSelectedElement(const KREnumElementRef& element)
    {
        auto result = std::make_shared<T>();
        result->setSelectedElement(element);
        return result;
    }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    mutable std::mutex mMutex;
    KREnumElementRef mSelectedElement;
};
