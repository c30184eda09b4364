#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ActivityJob".
class KXActivityJob : public KDManagedObject
{
    KP_OBJECT(KXActivityJob)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    QString jobTypeIdentifier() const;
    void setJobTypeIdentifier(const QString& value);
    QString iconIdentifier() const;
    void setIconIdentifier(const QString& value);
    QString stateIdentifier() const;
    void setStateIdentifier(const QString& value);
    QDateTime startDate() const;
    void setStartDate(const QDateTime& value);
    QDateTime finishDate() const;
    void setFinishDate(const QDateTime& value);
    std::optional<double> progress() const;
    void setProgress(std::optional<double> value);
    std::optional<bool> readFlag() const;
    void setReadFlag(std::optional<bool> value);
    std::optional<bool> waitForPostprocessing() const;
    void setWaitForPostprocessing(std::optional<bool> value);
    KXProjectInfoRef project() const;
    void setProject(const KXProjectInfoRef& value);
    QList<KXActivityTaskRef> children() const;
    void setChildren(const QList<KXActivityTaskRef>& values);
    void addChildrenObject(const KXActivityTaskRef& value);
    void removeChildrenObject(const KXActivityTaskRef& value);
    void addChildren(const QList<KXActivityTaskRef>& values);
    void removeChildren(const QList<KXActivityTaskRef>& values);
    KXActivityJobRef restartedFrom() const;
    void setRestartedFrom(const KXActivityJobRef& value);
    QList<KXActivityJobRef> restartedBy() const;
    void setRestartedBy(const QList<KXActivityJobRef>& values);
    void addRestartedByObject(const KXActivityJobRef& value);
    void removeRestartedByObject(const KXActivityJobRef& value);
    void addRestartedBy(const QList<KXActivityJobRef>& values);
    void removeRestartedBy(const QList<KXActivityJobRef>& values);
};
