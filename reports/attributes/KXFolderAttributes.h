#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class KXFolder;
class KXResourceOwner;
class KXVersion;
class KXVideoResource;

// KXFolder(KXAttributesExtension): the statistics blocks of a folder ("statistics", "formatStats",
// "cameraRollStats", "backupStats", "labelStats", "ratingStats", "versionsSummary"), computed in
// one walk over its owners and versions and kept in the report session's cache of the folder's
// context until its reset; also keys of the folder. A block is a map with "name" and "stat" (the
// rows); a block that no owner reached is empty.
namespace KXFolderAttributes {
// The report hooks: the folder's bookkeeping properties are left out; the report folder adds its
// statistics blocks (a clip report its versions summary and listed versions).
QSet<QString> ignoredProperties(const KXFolder& folder);
QStringList additionalRelationships(const KXFolder& folder);
// The listed versions: those of clips, or all with showResiduals; camera-roll versions only with
// includeOriginalVersion. In the folder's version order.
QList<std::shared_ptr<KXVersion>> versionsDependingOnShowingResiduals(const KXFolder& folder);
// The block of the key (one of the seven above); empty for another key.
QVariantMap statisticsBlock(const KXFolder& folder, const QString& key);
qint64 clipsCount(const KXFolder& folder);
// Owners without companion sidecars with showResiduals, else the clips.
qint64 ownersCountDependingOnShowingResiduals(const KXFolder& folder);
} // namespace KXFolderAttributes

// KXResourceOwner(KXAttributesExtension): the bytes that reports count for an owner.
namespace KXResourceOwnerAttributes {
// A clip's file with its companion sidecars' files, 0 for a companion sidecar (companion set),
// else the owner's file; 0 without files.
quint64 reportFileSize(const KXResourceOwner& owner, bool* companion = nullptr);
} // namespace KXResourceOwnerAttributes

// KXVideoResource(KXAttributesExtensions).
namespace KXVideoResourceAttributes {
// The file's bytes, plus one file of each companion sidecar of its clip.
quint64 companionsIncludedFileSize(const KXVideoResource& resource);
} // namespace KXVideoResourceAttributes
