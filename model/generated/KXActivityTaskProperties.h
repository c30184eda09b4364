/*
 * Gives typed access to a task record whose values live under string keys in the managed-object
 * base, with no data members added. Optional numbers can report that nothing is stored, while
 * texts come back empty in that case. Links lead up to the owning job and sideways to other tasks
 * through the restart relationships, and each may be null or empty, so callers must check before
 * following them.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ActivityTask".
class KXActivityTaskProperties : public KDManagedObject
{
public:
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString uid() const;
    void setUid(const QString& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<double> progress() const;
    void setProgress(std::optional<double> value);
    std::optional<qint64> size() const;
    void setSize(std::optional<qint64> value);
    QString status() const;
    void setStatus(const QString& value);
    QString error() const;
    void setError(const QString& value);
    QString shortError() const;
    void setShortError(const QString& value);
    KXActivityJobRef job() const;
    void setJob(const KXActivityJobRef& value);
    KXActivityTaskRef restartedFrom() const;
    void setRestartedFrom(const KXActivityTaskRef& value);
    QList<KXActivityTaskRef> restartedBy() const;
    void setRestartedBy(const QList<KXActivityTaskRef>& values);
    void addRestartedByObject(const KXActivityTaskRef& value);
    void removeRestartedByObject(const KXActivityTaskRef& value);
    void addRestartedBy(const QList<KXActivityTaskRef>& values);
    void removeRestartedBy(const QList<KXActivityTaskRef>& values);
};
