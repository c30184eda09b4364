#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <functional>

class KUStatInfo;

// The library entity "Volume": a disk, card or share known to the library, found again by its
// persisted identity (diskUuid) wherever it is mounted.
class KXVolume : public KDManagedObject
{
    KP_OBJECT(KXVolume)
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
    std::optional<bool> isOffline() const;
    void setIsOffline(std::optional<bool> value);
    // Refreshed from the live statistics when they give a size (stored without notification).
    std::optional<qint64> availableCapacity() const;
    void setAvailableCapacity(std::optional<qint64> value);
    std::optional<qint64> freeCapacity() const;
    void setFreeCapacity(std::optional<qint64> value);
    std::optional<qint64> totalCapacity() const;
    void setTotalCapacity(std::optional<qint64> value);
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
    // The volume's resources that belong to the folder's project (all of them for the global
    // volumes root), in no order; KXVolumeFolders.cpp.
    QList<KXVideoResourceRef> videoResourcesInFolder(const KXFolderRef& folder) const;
    bool hasVideoResoucesInFolder(const KXFolderRef& folder) const;
    QList<KXDestinationPathRef> usedByDestinationPaths() const;
    void setUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addUsedByDestinationPathsObject(const KXDestinationPathRef& value);
    void removeUsedByDestinationPathsObject(const KXDestinationPathRef& value);
    void addUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeUsedByDestinationPaths(const QList<KXDestinationPathRef>& values);

    // The path below the mount path (keeping its leading "/"; unchanged for "/"), compared by
    // path components. Null, with a log entry, for a volume without mount path or a path that
    // lies neither below the stored mount path nor on this volume's live mount.
    QString relativePathForPath(const QString& path) const;
    // "/media/<login name>/<label>", where the desktop mounts removable media.
    QString defaultMountPath() const;
    std::shared_ptr<KUStatInfo> statInfo() const;
    QString onlineOfflineString() const;
    QString totalCapacityString() const;
    QString freeCapacityString() const;
    QString diskUsageString() const;
    QString labelIncludingState() const;
    bool hasVideoResources() const;
    // Null when the statistics report an error.
    QString fileSystemType() const;
    bool isUnmountable() const;

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    std::optional<qint64> refreshedCapacity(const QString& key, const std::function<quint64(KUStatInfo&)>& live) const;
};
