#pragma once

#include "model/KXModelForward.h"

#include <QString>
#include <functional>

class KDManagedObjectContext;

// KDManagedObjectContext(XMManagedObjectContext), the volume operations: the library volume
// that holds a path, found by the persisted identity of the live statistics.
namespace XMManagedObjectContext {
// The volume of the path's live identity; inserted when none is known and create is true.
KXVolumeRef volumeForPath(KDManagedObjectContext* context, const QString& path, bool createIfNil);
// The same; pathFoundOnDisk: the caller has just found the path on disk (by a stat of its own),
// so the file is not looked at again.
KXVolumeRef volumeForPath(KDManagedObjectContext* context, const QString& path, bool createIfNil, bool pathFoundOnDisk);
// The volume with the identity, from the context's "volumeByUUID" cache once found. A share
// stored without its "_url=" part is found by the identity with it and takes it over.
// Deleted volumes and volumes of another context are never handed out.
KXVolumeRef volumeWithUUID(KDManagedObjectContext* context, const QString& uuid);
// A new volume filled from the statistics of the path; null when there are none.
KXVolumeRef insertNewVolumeForPath(KDManagedObjectContext* context, const QString& path);
KXVolumeRef insertNewVolumeForPath(KDManagedObjectContext* context, const QString& path, bool pathFoundOnDisk);
// The store fetches volumeWithUUID has made in this process (tests and benchmarks).
quint64 volumeFetchCount();

// KDManagedObjectContext(KXDeletion) deleteVolume:, which the library services replace at
// start-up (they also remove the volume's cached icon); a plain delete by default. A null
// volume does nothing.
void deleteVolume(KDManagedObjectContext* context, const KXVolumeRef& volume);
using DeleteVolumeHook = std::function<void(KDManagedObjectContext*, const KXVolumeRef&)>;
void setDeleteVolumeHook(DeleteVolumeHook hook);
} // namespace XMManagedObjectContext
