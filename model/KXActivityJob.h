#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/KXWorkState.h"
#include "model/generated/KXActivityJobProperties.h"

#include <functional>

// The library entity "ActivityJob".
class KXActivityJob : public KXActivityJobProperties, public KXWorkStateHolder
{
    KP_OBJECT(KXActivityJob)
public:
    QString stateIdentifier() const override;
    void setStateIdentifier(const QString& value);
    QDateTime startDate() const;
    void setStartDate(const QDateTime& value);
    QDateTime finishDate() const;
    void setFinishDate(const QDateTime& value);
    // KXActivityJob(KXWorkState): as the task's; a change of state also stores NO in readFlag.
    void setState(const KXWorkStateRef& state);
    // The store's validation of "stateIdentifier" (a failed job needs no error).
    bool validateStateIdentifier(const QVariant& value, KPError* outError) const;

    // Calls the visitor with each task and its state, read from the stored values directly: the
    // walk of the figures over thousands of tasks.
    void visitTasks(const std::function<void(const KXActivityTask& task, KXWorkStateKind state)>& visit) const;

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
