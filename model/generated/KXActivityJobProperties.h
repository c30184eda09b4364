/*
 * Gives typed access to a job record held as keyed values in the managed-object base; the class
 * adds no data members, so whatever is set goes to that base. Simple values travel as QVariant,
 * and links travel as shared pointers to project, task or job objects. Each to-many link can be
 * replaced as a whole or changed object by object, and the list a getter returns is a copy, so
 * edits must go back through a setter, add or remove call.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ActivityJob".
class KXActivityJobProperties : public KDManagedObject
{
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
    // An empty optional means no value, which differs from a stored 0.0.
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
