#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "GradeBinInfo".
class KXGradeBinInfo : public KPManagedObject
{
    KP_OBJECT(KXGradeBinInfo)
public:
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);
    QList<KXGradeRef> grades() const;
    void setGrades(const QList<KXGradeRef>& values);
    void addGradesObject(const KXGradeRef& value);
    void removeGradesObject(const KXGradeRef& value);
    void addGrades(const QList<KXGradeRef>& values);
    void removeGrades(const QList<KXGradeRef>& values);

    // The folder's name; announced when "folder" or "folder.name" changes.
    QString name() const;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
