/*
 * Implements a list of choices with one selected element, reachable through typed methods and
 * through string keys. Subclasses supply the elements, and a mutex guards the stored selection.
 */
#include "platform/rendering/KREnum.h"

KREnumElement::KREnumElement(const QString& identifier, const QString& name, const QVariant& value)
    : mIdentifier(identifier), mName(name), mValue(value)
{
}

QVariant KREnumElement::valueForKey(const QString& key) const
{
    if (key == QLatin1String("identifier"))
        return mIdentifier;
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("value"))
        return mValue;
    return KPObject::valueForKey(key);
}

KREnumElementRef KREnum::selectedElement() const
{
    {
        std::lock_guard lock(mMutex);
        if (mSelectedElement)
            return mSelectedElement;
    }
    // Reached while nothing has been chosen. The virtual elements() is called with the lock
    // released, and an empty list gives null.
    const QList<KREnumElementRef> all = elements();
    return all.isEmpty() ? nullptr : all.first();
}

void KREnum::setSelectedElement(const KREnumElementRef& element)
{
    const QList<KREnumElementRef> all = elements();
    // Membership compares pointers, so an equal-looking element made elsewhere does not count and
    // the first is chosen instead.
    KREnumElementRef chosen = element && all.contains(element) ? element : (all.isEmpty() ? nullptr : all.first());
    changeValueForKey(QStringLiteral("selectedElement"), [&] {
        // Locked only around the assignment: the mutex is not recursive, so calling
        // selectedElement() while it is held would deadlock.
        std::lock_guard lock(mMutex);
        mSelectedElement = chosen;
    });
}

KREnumElementRef KREnum::elementWithIdentifier(const QString& identifier) const
{
    for (const KREnumElementRef& element : elements()) {
        if (element->identifier() == identifier)
            return element;
    }
    return nullptr;
}

QVariant KREnum::valueForKey(const QString& key) const
{
    if (key == QLatin1String("selectedElement"))
        return QVariant::fromValue(KPObjectRef(selectedElement()));
    if (key == QLatin1String("elements")) {
        QVariantList list;
        for (const KREnumElementRef& element : elements())
            list.append(QVariant::fromValue(KPObjectRef(element)));
        return list;
    }
    return KPObject::valueForKey(key);
}

void KREnum::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("selectedElement")) {
        // A value that holds no KREnumElement casts to null, which selects the first element.
        setSelectedElement(std::dynamic_pointer_cast<KREnumElement>(value.value<KPObjectRef>()));
        return;
    }
    KPObject::setValueForKey(value, key);
}
