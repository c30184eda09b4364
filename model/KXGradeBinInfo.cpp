#include "model/KXGradeBinInfo.h"

#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXGradeBinInfo, KPManagedObject);

KXFolderRef KXGradeBinInfo::folder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXGradeBinInfo::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

QList<KXGradeRef> KXGradeBinInfo::grades() const
{
    return kxCastObjects<KXGrade>(objectsForKey(QStringLiteral("grades")));
}

void KXGradeBinInfo::setGrades(const QList<KXGradeRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("grades"));
}

void KXGradeBinInfo::addGradesObject(const KXGradeRef& value)
{
    addObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfo::removeGradesObject(const KXGradeRef& value)
{
    removeObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfo::addGrades(const QList<KXGradeRef>& values)
{
    for (const KXGradeRef& value : values)
        addObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfo::removeGrades(const QList<KXGradeRef>& values)
{
    for (const KXGradeRef& value : values)
        removeObjectForKey(value, QStringLiteral("grades"));
}
