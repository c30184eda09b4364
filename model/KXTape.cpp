#include "model/KXTape.h"

#include "model/KXArchiveSlice.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXTape, KDManagedObject);

QString KXTape::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTape::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTape::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXTape::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXTape::identifier() const
{
    const QVariant v = valueForKey(QStringLiteral("identifier"));
    return v.toString();
}

void KXTape::setIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("identifier"));
}

std::optional<qint64> KXTape::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return kxOptionalInteger(v);
}

void KXTape::setType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("type"));
}

std::optional<bool> KXTape::isFull() const
{
    const QVariant v = valueForKey(QStringLiteral("isFull"));
    return kxOptionalBool(v);
}

void KXTape::setIsFull(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isFull"));
}

QString KXTape::slotIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("slotIdentifier"));
    return v.toString();
}

void KXTape::setSlotIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("slotIdentifier"));
}

KXTapeSetRef KXTape::tapeSet() const
{
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("tapeSet")));
}

void KXTape::setTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("tapeSet"));
}

QList<KXArchiveSliceRef> KXTape::archiveSlices() const
{
    return kxCastObjects<KXArchiveSlice>(objectsForKey(QStringLiteral("archiveSlices")));
}

void KXTape::setArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("archiveSlices"));
}

void KXTape::addArchiveSlicesObject(const KXArchiveSliceRef& value)
{
    addObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTape::removeArchiveSlicesObject(const KXArchiveSliceRef& value)
{
    removeObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTape::addArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        addObjectForKey(value, QStringLiteral("archiveSlices"));
}

void KXTape::removeArchiveSlices(const QList<KXArchiveSliceRef>& values)
{
    for (const KXArchiveSliceRef& value : values)
        removeObjectForKey(value, QStringLiteral("archiveSlices"));
}
