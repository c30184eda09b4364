#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "GradeBinInfo".
class KXGradeBinInfoProperties : public KPManagedObject
{
public:
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);
    QList<KXGradeRef> grades() const;
    void setGrades(const QList<KXGradeRef>& values);
    void addGradesObject(const KXGradeRef& value);
    void removeGradesObject(const KXGradeRef& value);
    void addGrades(const QList<KXGradeRef>& values);
    void removeGrades(const QList<KXGradeRef>& values);
};
