/*
 * Declares a typed interface over the keyed storage of KDManagedObject for render configurations.
 * There are no data members, so the values live in the base object and two references to the same
 * object see the same values. Getters return copies or shared references, which means that changes
 * to plain values and lists must go back through a setter or an add or remove method.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "RenderConfiguration".
class KXRenderConfigurationProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    // The optional separates a missing value from a stored false.
    std::optional<bool> enabled() const;
    void setEnabled(std::optional<bool> value);
    KXProjectInfoRef project() const;
    void setProject(const KXProjectInfoRef& value);
    KXRenderPresetRef renderPreset() const;
    void setRenderPreset(const KXRenderPresetRef& value);
    // Appending to the returned list leaves the stored relation as it was.
    QList<KXRenderJobRef> usedInRenderJobs() const;
    void setUsedInRenderJobs(const QList<KXRenderJobRef>& values);
    void addUsedInRenderJobsObject(const KXRenderJobRef& value);
    void removeUsedInRenderJobsObject(const KXRenderJobRef& value);
    void addUsedInRenderJobs(const QList<KXRenderJobRef>& values);
    void removeUsedInRenderJobs(const QList<KXRenderJobRef>& values);
    QList<KXRenderTaskRef> usedInRenderTasks() const;
    void setUsedInRenderTasks(const QList<KXRenderTaskRef>& values);
    void addUsedInRenderTasksObject(const KXRenderTaskRef& value);
    void removeUsedInRenderTasksObject(const KXRenderTaskRef& value);
    void addUsedInRenderTasks(const QList<KXRenderTaskRef>& values);
    void removeUsedInRenderTasks(const QList<KXRenderTaskRef>& values);
    KXDestinationPathRef destinationPath() const;
    void setDestinationPath(const KXDestinationPathRef& value);
};
