#include "model/KXTapeSet.h"

#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXTapeSet, KDManagedObject);

QString KXTapeSet::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTapeSet::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTapeSet::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXTapeSet::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXTapeSet::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXTapeSet::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

KXProjectInfoRef KXTapeSet::projectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("projectInfo")));
}

void KXTapeSet::setProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("projectInfo"));
}

QList<KXTapeRef> KXTapeSet::tapes() const
{
    return kxCastObjects<KXTape>(objectsForKey(QStringLiteral("tapes")));
}

void KXTapeSet::setTapes(const QList<KXTapeRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("tapes"));
}

void KXTapeSet::addTapesObject(const KXTapeRef& value)
{
    addObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSet::removeTapesObject(const KXTapeRef& value)
{
    removeObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSet::addTapes(const QList<KXTapeRef>& values)
{
    for (const KXTapeRef& value : values)
        addObjectForKey(value, QStringLiteral("tapes"));
}

void KXTapeSet::removeTapes(const QList<KXTapeRef>& values)
{
    for (const KXTapeRef& value : values)
        removeObjectForKey(value, QStringLiteral("tapes"));
}
