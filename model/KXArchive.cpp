#include "model/KXArchive.h"

#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXTape.h"
#include "platform/core/KPClassRegistry.h"

#include <algorithm>

KP_REGISTER_CLASS(KXArchive, KPManagedObject);

QString KXArchive::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXArchive::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

QString KXArchive::label() const
{
    const QVariant v = valueForKey(QStringLiteral("label"));
    return v.toString();
}

void KXArchive::setLabel(const QString& value)
{
    setValueForKey(value, QStringLiteral("label"));
}

QString KXArchive::relativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("relativePath"));
    return v.toString();
}

void KXArchive::setRelativePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativePath"));
}

KXArchiveResourceRef KXArchive::resource() const
{
    return std::dynamic_pointer_cast<KXArchiveResource>(objectForKey(QStringLiteral("resource")));
}

void KXArchive::setResource(const KXArchiveResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("resource"));
}

QList<KXArchiveSliceRef> KXArchive::parts() const
{
    return kxCastObjects<KXArchiveSlice>(objectsForKey(QStringLiteral("parts")));
}

void KXArchive::setParts(const QList<KXArchiveSliceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("parts"));
}

void KXArchive::addPartsObject(const KXArchiveSliceRef& value)
{
    addObjectForKey(value, QStringLiteral("parts"));
}

void KXArchive::removePartsObject(const KXArchiveSliceRef& value)
{
    removeObjectForKey(value, QStringLiteral("parts"));
}

void KXArchive::addParts(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        addObjectForKey(value, QStringLiteral("parts"));
}

void KXArchive::removeParts(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        removeObjectForKey(value, QStringLiteral("parts"));
}

bool KXArchive::isPartial() const
{
    return objectsForKey(QStringLiteral("parts")).size() > 1;
}

quint64 KXArchive::blockCount() const
{
    quint64 count = 0;
    for (const KXArchiveSliceRef& slice : parts())
        count += slice->blockCount();
    return count;
}

KXTapeSetRef KXArchive::tapeSet() const
{
    const QList<KXArchiveSliceRef> slices = parts();
    if (slices.isEmpty())
        return nullptr;
    const KXTapeRef tape = slices.first()->tape();
    return tape ? tape->tapeSet() : nullptr;
}

QList<KXArchiveSliceRef> KXArchive::sortedParts() const
{
    QList<KXArchiveSliceRef> slices = parts();
    std::stable_sort(slices.begin(), slices.end(), [](const KXArchiveSliceRef& a, const KXArchiveSliceRef& b) {
        return a->index().value_or(0) < b->index().value_or(0);
    });
    return slices;
}

QStringList KXArchive::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("isPartial") || key == QLatin1String("blockCount"))
        return {QStringLiteral("parts")};
    return KPManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
