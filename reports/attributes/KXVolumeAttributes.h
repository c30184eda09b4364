#pragma once

#include "datastore/KDXMLGenerateProviders.h"

#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class KXFolder;
class KXVideoResource;
class KXVolume;

// KXVolume(KXAttributesExtension): the values of a volume report (header, capacities, the summary
// of the report folder's files on the volume and their folder tree with sizes, checksums and copy
// tasks), computed together once per run and kept in the report session's cache; also keys of the
// volume. And the space a volume has left once its queued and running jobs are done.
namespace KXVolumeAttributes {
// The report hooks: the stored bookkeeping is left out; the header and capacity texts are added
// (logos outside XML exports), and the summary, the path tree and the report's project folder.
QSet<QString> ignoredProperties(const KXVolume& volume);
KDXMLAttributeDescriptions additionalAttributes(const KXVolume& volume);
QStringList additionalRelationships(const KXVolume& volume);

// The cache entry's value of the key ("projectTitle", "reportName", "reportDate",
// "reportDateString", "productName", "volumeLogoURL", "productionLogoURL",
// "totalCapacityHumanReadable", "freeCapacityHumanReadable", "usedCapacity",
// "usedCapacityHumanReadable", "resourcesSummary", "pathStats"); computed on first request.
QVariant value(const KXVolume& volume, const QString& key);
// The whole entry, computed now (not cached).
QVariantMap generateAllAdditionalAttributes(const KXVolume& volume);

// The listed files: the report folder's video resources on the volume whose owner is a video
// clip (all of them with showResiduals).
QList<std::shared_ptr<KXVideoResource>> listedResources(const KXVolume& volume);
// The block with the resource added to the tree (folder rows found by a scan of their level); an
// empty block gets {"stat": []}. A run builds its whole tree with an index per folder instead and
// gets the same rows.
QVariantMap generatePathStats(QVariantMap block, const KXVideoResource& resource);
// The sorted block of the files, as generatePathStats and sortPathStats give it.
QVariantMap pathStatsForResources(const QList<std::shared_ptr<KXVideoResource>>& resources);
// Rows ordered by "name" (code-point order, case-sensitive) at every level.
QVariantMap sortPathStats(const QVariantMap& block);
QVariantList sortContentPath(const QVariantList& rows);
// The project folder of the session's report folder; null without.
std::shared_ptr<KXFolder> reportProjectFolder(const KXVolume& volume);

// The free capacity less the size of every queued or running offload job once per destination
// path on this disk and of every render job once per render configuration writing to it;
// negative when the jobs need more than is free.
qint64 spaceLeftRespectingRunningJobs(const KXVolume& volume);
} // namespace KXVolumeAttributes

// KXVideoResource(KXAttributesExtensions).
namespace KXVideoResourceAttributes {
// The summary block {"name": "Report Summary", "stat": [row]} with this file counted: count,
// its own size, and the duration of its clip when its owner is exactly a video clip.
QVariantMap resourcesSummaryWithCurrentSummary(const KXVideoResource& resource, QVariantMap summary);
} // namespace KXVideoResourceAttributes
