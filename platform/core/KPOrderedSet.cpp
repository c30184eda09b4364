/*
 * Keeps a list free of duplicates by searching it before each insertion.
 */
#include "platform/core/KPOrderedSet.h"

KPOrderedSet::KPOrderedSet(const QVariantList& elements)
{
    mElements.reserve(elements.size());
    // Going through append keeps the first of equal values: a, b, a gives a, b.
    for (const QVariant& element : elements)
        append(element);
}

bool KPOrderedSet::append(const QVariant& value)
{
    if (mElements.contains(value))
        return false;
    mElements.append(value);
    return true;
}

bool KPOrderedSet::remove(const QVariant& value)
{
    const qsizetype index = mElements.indexOf(value);
    if (index < 0)
        return false;
    mElements.removeAt(index);
    return true;
}
