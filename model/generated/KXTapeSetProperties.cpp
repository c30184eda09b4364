// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXTapeSetProperties.h"

#include "model/KXProjectInfo.h"
#include "model/KXTape.h"

// Gives typed access to values kept by string key in the KDManagedObject base, with no fields
// added here. Each getter reads one key and converts the result, and its setter writes under the
// same literal, so both spellings must change together. Text and dates travel as plain values, the
// project info as one object, and the tapes as a collection that can be replaced whole or changed
// object by object.
QString KXTapeSetProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTapeSetProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTapeSetProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXTapeSetProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXTapeSetProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXTapeSetProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

KXProjectInfoRef KXTapeSetProperties::projectInfo() const
{
    // Null comes back when the object is absent or is not a KXProjectInfo, so test the pointer
    // before use.
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXTapeSetProperties::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

QList<KXTapeRef> KXTapeSetProperties::tapes() const
{
    return kxCastObjects<KXTape>(objectsForKey(QStringLiteral("tapes")));
}

void KXTapeSetProperties::setTapes(const QList<KXTapeRef>& values)
{
    // A list of KXTapeRef is not a list of base pointers, so it is converted before the whole
    // collection is replaced.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("tapes"));
}

void KXTapeSetProperties::addTapesObject(const KXTapeRef& value)
{
    addObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSetProperties::removeTapesObject(const KXTapeRef& value)
{
    removeObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSetProperties::addTapes(const QList<KXTapeRef>& values)
{
    // An empty list makes no calls and leaves the collection as it was.
    for (const KXTapeRef& value : values)
        addObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSetProperties::removeTapes(const QList<KXTapeRef>& values)
{
    for (const KXTapeRef& value : values)
        removeObjectForKey(value, QStringLiteral("tapes"));
}
