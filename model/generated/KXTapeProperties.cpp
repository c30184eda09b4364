// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXTapeProperties.h"

#include "model/KXArchiveSlice.h"
#include "model/KXTapeSet.h"

// Typed access to one tape's identity, type, full flag, tape set and archive slices, all held by
// the inherited store. The tape set is a single object link and the slices are a list, so they use
// different store calls and must not be swapped.
QString KXTapeProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTapeProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTapeProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // Yields an invalid QDateTime when the entry is missing.
    return v.toDateTime();
}

void KXTapeProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXTapeProperties::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    // Separate from uid: the two strings live under their own keys, and setting one leaves the
    // other alone.
    return v.toString();
}

void KXTapeProperties::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

std::optional<qint64> KXTapeProperties::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    // An optional integer here, whereas a searchable property key stores its "type" as text.
    return kxOptionalInteger(v);
}

void KXTapeProperties::setType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("type"));
}

std::optional<bool> KXTapeProperties::isFull() const
{
    const QVariant v = valueForKey(QStringLiteral("isFull"));
    // Unset, false and true are distinct. A check such as if (tape.isFull()) is true even for a
    // stored false, because it tests presence; use value_or or compare with true.
    return kxOptionalBool(v);
}

void KXTapeProperties::setIsFull(std::optional<bool> value)
{
    // Stores the flag as given; adding or removing slices in this class does not update it.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isFull"));
}

KXTapeSetRef KXTapeProperties::tapeSet() const
{
    // An empty reference covers both no tape set and an object of another class.
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("tapeSet")));
}

void KXTapeProperties::setTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("tapeSet"));
}

QList<KXArchiveSliceRef> KXTapeProperties::archiveSlices() const
{
    // Converts the generic objects to slice references; edit the relation through the methods
    // below, as the returned list is separate.
    return kxCastObjects<KXArchiveSlice>(objectsForKey(QStringLiteral("archiveSlices")));
}

void KXTapeProperties::setArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("archiveSlices"));
}

void KXTapeProperties::addArchiveSlicesObject(const KXArchiveSliceRef& value)
{
    addObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTapeProperties::removeArchiveSlicesObject(const KXArchiveSliceRef& value)
{
    removeObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTapeProperties::addArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    // Adding two slices makes two store calls, in list order. The calls are not grouped here, so
    // the relation passes through the state with only the first one added.
    for (const KXArchiveSliceRef& value : values)
        addObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTapeProperties::removeArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    // Works one slice at a time like the bulk add, and an empty list does nothing.
    for (const KXArchiveSliceRef& value : values)
        removeObjectForKey(value, QStringLiteral("archiveSlices"));
}
