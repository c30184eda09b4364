#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVolumeProperties.h"

#include <functional>

class KUStatInfo;

// The library entity "Volume": a disk, card or share known to the library, found again by its
// persisted identity (diskUuid) wherever it is mounted.
class KXVolume : public KXVolumeProperties
{
    KP_OBJECT(KXVolume)
public:
    // Refreshed from the live statistics when they give a size (stored without notification).
    std::optional<qint64> freeCapacity() const;
    void setFreeCapacity(std::optional<qint64> value);
    std::optional<qint64> totalCapacity() const;
    void setTotalCapacity(std::optional<qint64> value);
    // The volume's resources that belong to the folder's project (all of them for the global
    // volumes root), in no order; KXVolumeFolders.cpp.
    QList<KXVideoResourceRef> videoResourcesInFolder(const KXFolderRef& folder) const;
    bool hasVideoResoucesInFolder(const KXFolderRef& folder) const;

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
