#pragma once

#include "datastore/KDXMLGenerateProviders.h"
#include "model/KXModelForward.h"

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
// "cameraRollStats", "backupStats", "labelStats", "ratingStats", "versionsSummary") and its report
// header values, kept in the report session's cache of the folder's context until its reset; also
// keys of the folder. One walk over its owners and versions learns what every block needs of each
// owner; the formats and camera rolls are summed only when asked for. A block is a map with "name" and "stat" (the
// rows); a block that no owner reached is empty.
namespace KXFolderAttributes {
// The report hooks: the folder's bookkeeping properties are left out; the report folder adds its
// statistics blocks (a clip report its versions summary and listed versions).
QSet<QString> ignoredProperties(const KXFolder& folder);
// The report folder's header values (logos not in XML exports); none for other folders.
KDXMLAttributeDescriptions additionalAttributes(const KXFolder& folder);
// "projectFolderProjectInfo" while the report folder lies below its project; for the report
// folder also "productionInfo" and its blocks.
QStringList additionalRelationships(const KXFolder& folder);
// The production info of the folder's project info; null without.
KXProductionInfoRef productionInfo(const KXFolder& folder);
// The project info of the report folder's project folder (the project's crew in reports of
// folders below it); null without.
KXProjectInfoRef projectFolderProjectInfo(const KXFolder& folder);
// A header value ("projectTitle", "projectUID", "reportName", "reportDate", "reportDateString",
// "productName", "startDate", "startDateString", "endDate", "endDateString", "folderLogoURL",
// "productionLogoURL"), computed together once per run. The dates are the first and last
// creation date of the listed owners (null without); the logos are made for the report object
// only (null for other folders) and are absent from XML exports.
QVariant headerValue(const KXFolder& folder, const QString& key);
// "Project", "Smart Folder", "Folder", "Volume", "Grade Bin", "Media Bin", "Camera Roll"; null
// for other types.
QString folderTypeString(const KXFolder& folder);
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
// The owner's file: a video file with its companions (companionsIncludedFileSize), else its
// bytes; 0 without files. Unlike reportFileSize a companion sidecar counts its own file.
quint64 fileSize(const KXResourceOwner& owner);
} // namespace KXResourceOwnerAttributes

// KXVideoResource(KXAttributesExtensions).
namespace KXVideoResourceAttributes {
// The file's bytes, plus one file of each companion sidecar of its clip.
quint64 companionsIncludedFileSize(const KXVideoResource& resource);
} // namespace KXVideoResourceAttributes
