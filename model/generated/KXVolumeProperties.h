/*
 * Puts typed accessors for a storage volume directly on KDManagedObject: its identity, mount and
 * capacity details, and its links to projects, video resources and destination paths. Values are
 * reached by key in the inherited store, since the class declares no data members. Offline state,
 * free space and mount path are stored values with setters, so other code has to keep them up to
 * date. The three links are lists, each with calls to replace it whole or change it in part.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Volume".
class KXVolumeProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString label() const;
    void setLabel(const QString& value);
    QString diskUuid() const;
    void setDiskUuid(const QString& value);
    QString mountPath() const;
    void setMountPath(const QString& value);
    std::optional<bool> isRemovable() const;
    void setIsRemovable(std::optional<bool> value);
    // An empty optional leaves the state open, so write value_or(false) or value_or(true) to make
    // the fallback visible at the call.
    std::optional<bool> isOffline() const;
    void setIsOffline(std::optional<bool> value);
    std::optional<qint64> availableCapacity() const;
    // The parameter is 64 bits wide, so byte counts above 2147483647 fit; do the arithmetic in
    // qint64 before the call, as an int overflow would already have happened.
    void setAvailableCapacity(std::optional<qint64> value);
    QString comment() const;
    void setComment(const QString& value);
    std::optional<qint64> playbackPriority() const;
    void setPlaybackPriority(std::optional<qint64> value);
    QString cachedIconFilePath() const;
    void setCachedIconFilePath(const QString& value);
    QList<KXProjectInfoRef> projects() const;
    void setProjects(const QList<KXProjectInfoRef>& values);
    void addProjectsObject(const KXProjectInfoRef& value);
    void removeProjectsObject(const KXProjectInfoRef& value);
    void addProjects(const QList<KXProjectInfoRef>& values);
    void removeProjects(const QList<KXProjectInfoRef>& values);
    QList<KXVideoResourceRef> videoResources() const;
    void setVideoResources(const QList<KXVideoResourceRef>& values);
    void addVideoResourcesObject(const KXVideoResourceRef& value);
    void removeVideoResourcesObject(const KXVideoResourceRef& value);
    void addVideoResources(const QList<KXVideoResourceRef>& values);
    void removeVideoResources(const QList<KXVideoResourceRef>& values);
    QList<KXDestinationPathRef> usedByDestinationPaths() const;
    void setUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addUsedByDestinationPathsObject(const KXDestinationPathRef& value);
    void removeUsedByDestinationPathsObject(const KXDestinationPathRef& value);
    void addUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);
};
