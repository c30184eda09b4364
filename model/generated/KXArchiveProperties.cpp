// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXArchiveProperties.h"

#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"

// Empty text stands for both a missing and an empty identifier, so test isEmpty() before using it
// for a lookup.
QString KXArchiveProperties::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXArchiveProperties::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXArchiveProperties::label() const
{
    const QVariant v = valueForKey(QStringLiteral("label"));
    return v.toString();
}

void KXArchiveProperties::setLabel(const QString& value)
{
    setValueForKey(value, QStringLiteral("label"));
}

// Returned exactly as stored, with no base folder joined on; the caller must resolve it before
// opening a file.
QString KXArchiveProperties::relativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("relativePath"));
    return v.toString();
}

void KXArchiveProperties::setRelativePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativePath"));
}

// Null for an empty link or an object that is not a KXArchiveResource.
KXArchiveResourceRef KXArchiveProperties::resource() const
{
    return std::dynamic_pointer_cast<KXArchiveResource>(objectForKey(QStringLiteral("resource")));
}

void KXArchiveProperties::setResource(const KXArchiveResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("resource"));
}

// A typed copy of the linked slices. Reordering or trimming it does not alter the archive until it
// is passed to setParts.
QList<KXArchiveSliceRef> KXArchiveProperties::parts() const
{
    return kxCastObjects<KXArchiveSlice>(objectsForKey(QStringLiteral("parts")));
}

// Replaces the relationship in one call; use addParts to keep the slices already linked.
void KXArchiveProperties::setParts(const QList<KXArchiveSliceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("parts"));
}

void KXArchiveProperties::addPartsObject(const KXArchiveSliceRef& value)
{
    addObjectForKey(value, QStringLiteral("parts"));
}

void KXArchiveProperties::removePartsObject(const KXArchiveSliceRef& value)
{
    removeObjectForKey(value, QStringLiteral("parts"));
}

// Goes slice by slice in list order, so two slices mean two store calls.
void KXArchiveProperties::addParts(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        addObjectForKey(value, QStringLiteral("parts"));
}

// Unlinks the given slices one at a time; the method itself makes no call to delete the slice
// objects.
void KXArchiveProperties::removeParts(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        removeObjectForKey(value, QStringLiteral("parts"));
}
