#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/KXWorkState.h"

// The library entity "ActivityJob".
class KXActivityJob : public KDManagedObject, public KXWorkStateHolder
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
    QString stateIdentifier() const override;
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
    // KXActivityJob(KXWorkState): as the task's; a change of state also stores NO in readFlag.
    void setState(const KXWorkStateRef& state);
    // The store's validation of "stateIdentifier" (a failed job needs no error).
    bool validateStateIdentifier(const QVariant& value, KPError* outError) const;

    // Walks over the tasks, stopping at the first match.
    bool anySubtaskIsFailed() const;
    bool anySubtaskIsStarted() const;
    // YES for a job without tasks.
    bool allSubtasksAreFinished() const;

    // The running task's status, else the job's name.
    QString taskStatus() const;
    // The status of the first running task found; null when none runs.
    QString statusFromRunningTask() const;
    KXActivityTaskRef currentlyRunningTask() const;
    KXActivityTaskRef taskByUUID(const QString& uid) const;
    QList<KXActivityJobRef> sortRestartedByObjectsByCreationDate() const;
    // YES when at least one task is restartable.
    virtual bool isRestartable() const;
    bool isFailedAndRestartable() const { return isRestartable() && isFailed(); }
    bool isRestarted() const;
    // Called by the job engine after a successful finish; does nothing here.
    virtual void handleSuccess() {}
    // "generic"; render jobs run on "rendering".
    virtual QString operationQueueName() const;
    // Estimated seconds left; infinity while too little is known.
    double remainingTime() const;

    // KXActivityJob(XMThumbnail): the names of the status images.
    QString bigActivityStatusIconName() const;
    QString tinyActivityStatusIconName() const;
    QString activityStatusIconName() const;

    bool validateValueForKey(QVariant& value, const QString& key, KPError* outError) override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
