// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXGradeBinInfoProperties.h"

#include "model/KXFolder.h"
#include "model/KXGrade.h"

KXFolderRef KXGradeBinInfoProperties::folder() const
{
    // A null reference covers both a missing folder and a linked object that is not a KXFolder.
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXGradeBinInfoProperties::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

QList<KXGradeRef> KXGradeBinInfoProperties::grades() const
{
    // Builds a typed list from the base objects under the key; editing that list does not change
    // which grades are in the bin.
    return kxCastObjects<KXGrade>(objectsForKey(QStringLiteral("grades")));
}

void KXGradeBinInfoProperties::setGrades(const QList<KXGradeRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("grades"));
}

void KXGradeBinInfoProperties::addGradesObject(const KXGradeRef& value)
{
    addObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfoProperties::removeGradesObject(const KXGradeRef& value)
{
    removeObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfoProperties::addGrades(const QList<KXGradeRef>& values)
{
    // Goes through the grades one by one and keeps those already linked, unlike setGrades, which
    // supplies the whole list.
    for (const KXGradeRef& value : values)
        addObjectForKey(value, QStringLiteral("grades"));
}

void KXGradeBinInfoProperties::removeGrades(const QList<KXGradeRef>& values)
{
    // Only the link to this bin is removed; the loop does not touch the grade's other links.
    for (const KXGradeRef& value : values)
        removeObjectForKey(value, QStringLiteral("grades"));
}
