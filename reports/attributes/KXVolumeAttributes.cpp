/*
 * Gathers what a report says about a volume: titles, capacities, logos, a summary and the tree of
 * its files. A registered key leads through value to one entry map per volume, requested from the
 * session with generateAllAdditionalAttributes as its generator. That function lists the volume's
 * resources once and feeds the same list to the running summary and to the path tree. The session
 * supplies the report folder, the export type and the report object, so results hold for the
 * current run only. generatePathStats and sortPathStats offer the tree in steps, one resource at a
 * time with sorting apart, and spaceLeftRespectingRunningJobs works from the jobs alone.
 */
#include "reports/attributes/KXVolumeAttributes.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXEntityValues.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXOffloadJob.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPValue.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "utilities/text/KUStringFileSize.h"

#include <QHash>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The name under which the whole entry is cached; the single values are looked up inside it.
const QString kxVolumeVolumeEntryKey = QStringLiteral("volumeReportValues");
const QString kxVolumeReportProjectFolderKey = QStringLiteral("reportProjectFolder");
// A block is a map with its rows under this key. The summary and the path tree share that form,
// and the name and size keys below serve both.
const QString kxVolumeStat = QStringLiteral("stat");
const QString kxVolumeName = QStringLiteral("name");
const QString kxVolumeContents = QStringLiteral("contents");
const QString kxVolumeSizeInBytes = QStringLiteral("sizeInBytes");
const QString kxVolumeSize = QStringLiteral("size");

// A value that generateAllAdditionalAttributes puts into the entry becomes a key of the volume
// only if it is listed here.
const QStringList kxVolumeEntryKeys = {kProjectTitle,
                                       kReportName,
                                       kReportDate,
                                       kReportDateString,
                                       kProductName,
                                       kVolumeLogoURL,
                                       kProductionLogoURL,
                                       kTotalCapacityHumanReadable,
                                       kFreeCapacityHumanReadable,
                                       kUsedCapacity,
                                       kUsedCapacityHumanReadable,
                                       kResourcesSummary,
                                       kPathStats};

// Compares the entity's name, so an entity derived from it does not match.
// resourcesSummaryWithCurrentSummary relies on this for its static_cast.
bool kxVolumeIsExactlyVideoClip(const KXResourceOwner* owner)
{
    return owner && owner->entity() && owner->entity()->name() == QStringLiteral("VideoClip");
}

QString kxVolumeStatusIconURL(const KXActivityTask& task)
{
    return QStringLiteral("img/%1.png").arg(task.tinyActivityStatusIconName());
}

QVariantMap kxVolumeProjectTitle(const KXVolume& volume)
{
    const KXFolderRef reportFolder = KXReportSession::sharedSession().reportFolder();
    // A report on the root of all volumes has no single project, so the title names the projects
    // of this volume instead.
    if (reportFolder && reportFolder->folderType().value_or(0) == KXFolderTypeVolumesRoot) {
        QStringList names;
        for (const KXProjectInfoRef& project : volume.projects())
            if (const KXFolderRef folder = project ? project->folder() : nullptr)
                names.append(folder->name());
        // Sorted so that the title does not depend on the order in which projects() returns them.
        std::sort(names.begin(), names.end());
        QString title;
        for (const QString& name : names)
            title += name + QStringLiteral(", ");
        // Each name brought its separator along, so "A, B, " loses its last two characters and
        // becomes "A, B". Without projects the title is empty and stays so.
        if (title.size() > 2)
            title.chop(2);
        return {{kProjectTitle, title}};
    }
    const KXFolderRef project = reportFolder ? reportFolder->projectFolder() : nullptr;
    // Without a project the key is still present, holding the null value.
    return {{kProjectTitle, project ? QVariant(project->name()) : kpNull()}};
}

QVariantMap kxVolumeUsedCapacity(const KXVolume& volume)
{
    // An offline volume reports 0 bytes with the text "N/A", so its stored capacities are not
    // shown as a measured use.
    if (volume.isOffline().value_or(false))
        return {{kUsedCapacity, quint64(0)}, {kUsedCapacityHumanReadable, QStringLiteral("N/A")}};
    // A capacity that is not known counts as 0; total 1000 and free 400 give 600 used.
    const quint64 used = quint64(volume.totalCapacity().value_or(0)) - quint64(volume.freeCapacity().value_or(0));
    return {{kUsedCapacity, used},
            {kUsedCapacityHumanReadable, KUStringFileSize::humanReadableFileSizeStringFromByteCount(used)}};
}

QVariant kxVolumeVolumeLogoURL(const KXVolume& volume)
{
    // Compared by address: only the volume the report is about gets a logo. That also keeps other
    // volumes of the run from writing under the same fixed image name.
    if (KXReportSession::sharedSession().reportObject().get() != &volume)
        return kpNull();
    const QString path = volume.cachedIconFilePath();
    const QImage icon = path.isEmpty() ? QImage() : QImage(path);
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(icon, QStringLiteral("volume_image"), QSizeF(128, 128));
}

QVariant kxVolumeProductionLogoURL(const KXVolume& volume)
{
    if (KXReportSession::sharedSession().reportObject().get() != &volume)
        return kpNull();
    // From the report's project the path leads over its info and its production to the logo. A gap
    // at any step leaves the path empty, and the helper receives a null image.
    const KXFolderRef project = KXVolumeAttributes::reportProjectFolder(volume);
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    const KXProductionInfoRef production = info ? info->productionInfo() : nullptr;
    const QString path = production ? production->logoPath() : QString();
    const QImage logo = path.isEmpty() ? QImage() : QImage(path);
    return KXReportHelper::urlOfTemporaryImageCopyWithImage(logo, QStringLiteral("production_logo"), QSizeF(128, 128));
}

// Only checksums that exist become keys, so a row never carries an empty one; without an owner the
// row stays as it was.
void kxVolumeUpdateChecksums(QVariantMap& row, const KXResourceOwner* owner)
{
    if (!owner)
        return;
    const QString md5 = owner->MD5Sum();
    const QString sha1 = owner->SHA1Sum();
    if (!md5.isEmpty())
        row.insert(kMD5, md5);
    if (!sha1.isEmpty())
        row.insert(kSHA1, sha1);
}

void kxVolumeUpdateTaskInformation(QVariantMap& row, const KXVideoResource& resource)
{
    QVariantList entries;
    for (const KXCopyTaskRef& task : resource.sourceOfCopyTasks()) {
        // A task that has been restarted is left out, so its restart stands for it in the list.
        if (!task || !task->restartedBy().isEmpty())
            continue;
        QString destinations;
        for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
            if (path)
                destinations += path->absolutePath() + QLatin1Char('\n');
        // Both kinds of task entry use the same two keys. Here "sourcePath" carries the
        // destination paths, each followed by a line break, the last one included.
        entries.append(QVariantMap{{QStringLiteral("statusIconURL"), kxVolumeStatusIconURL(*task)},
                                   {QStringLiteral("sourcePath"), destinations}});
    }
    // The key is added only when a task remains, so its presence means there is at least one
    // entry.
    if (!entries.isEmpty())
        row.insert(QStringLiteral("destinationTasks"), QVariantMap{{QStringLiteral("task"), entries}});
    if (const KXCopyTaskRef task = resource.destinationOfCopyTask()) {
        const KXVideoResourceRef source = task->sourceResource();
        row.insert(QStringLiteral("sourceTask"),
                   QVariantMap{{QStringLiteral("statusIconURL"), kxVolumeStatusIconURL(*task)},
                               {QStringLiteral("sourcePath"), source ? source->absolutePath() : QString()}});
    }
}

// Number and text are written together so that they agree. The number also serves as the running
// total that later calls read back.
void kxVolumeSetSize(QVariantMap& row, quint64 bytes)
{
    row.insert(kxVolumeSizeInBytes, bytes);
    row.insert(kxVolumeSize, KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
}

void kxVolumeAddToTree(const KXVideoResource& resource, QStringList::const_iterator component,
                       QStringList::const_iterator end, QVariantList& rows)
{
    const QString name = *component;
    const quint64 bytes = quint64(resource.fileSize().value_or(0));
    // The last component is the file. It is appended without looking for a row of that name, so
    // two files with equal names stay two rows.
    if (std::next(component) == end) {
        QVariantMap file{{kxVolumeName, name}};
        kxVolumeSetSize(file, bytes);
        kxVolumeUpdateChecksums(file, resource.owner().get());
        kxVolumeUpdateTaskInformation(file, resource);
        rows.append(file);
        return;
    }
    // Folder rows are found by a linear scan of their level.
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&](const QVariant& row) { return row.toMap().value(kxVolumeName).toString() == name; });
    if (found == rows.end()) {
        rows.append(QVariantMap{{kxVolumeName, name}});
        found = std::prev(rows.end());
    }
    // toMap shares its data with the variant in the list. Emptying that variant leaves the local
    // map as sole owner, so the changes below do not copy it; the row is put back at the end.
    QVariantMap folder = found->toMap();
    *found = QVariant();
    // A new folder has no size yet and reads as 0. With files of 300 and 200 bytes below it, the
    // row goes to 300 and then to 500.
    kxVolumeSetSize(folder, folder.value(kxVolumeSizeInBytes).toULongLong() + bytes);
    QVariantList contents = folder.value(kxVolumeContents).toList();
    // Taken out for the same reason: the recursion can then extend the list in place.
    folder.remove(kxVolumeContents);
    kxVolumeAddToTree(resource, std::next(component), end, contents);
    folder.insert(kxVolumeContents, contents);
    *found = folder;
}

// The tree of one run's files, built with an index per folder and sorted once at the end; the
// rows are those of generatePathStats.
class KXVolumePathTree
{
public:
    // Finds the chain of folders for the file's path, adds the file's size to each of them, builds
    // the row and stores it in the last folder. Nothing is sorted here; block does that.
    void add(const KXVideoResource& resource)
    {
        const Keys& keys = keysOf(resource);
        // The stored attribute is read directly where the entity has one, otherwise the accessor
        // is called.
        const QString path =
            keys.relativePath ? resource.storedAttributeValue(keys.relativePath).toString() : resource.relativePath();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // A path without a slash adds nothing, just as in generatePathStats, where removing the
        // first component leaves none.
        if (slash < 0)
            return;
        const quint64 bytes = quint64(
            (keys.fileSize ? kxOptionalInteger(resource.storedAttributeValue(keys.fileSize)) : resource.fileSize()).value_or(0));
        // Files often come folder by folder: the last folder's chain is taken again without a
        // lookup; any other folder's is looked up once by its whole path.
        const QStringView folderPath = QStringView(path).left(slash);
        if (!mLast || folderPath != mLast->path) {
            // By the path's hash, so that only a new folder's path is copied.
            std::vector<std::unique_ptr<Chain>>& bucket = mChains[qHash(folderPath)];
            // Different paths can share a hash, so the bucket is searched for the exact path.
            const auto found = std::find_if(bucket.cbegin(), bucket.cend(),
                                            [&](const std::unique_ptr<Chain>& c) { return c->path == folderPath; });
            if (found != bucket.cend()) {
                mLast = found->get();
            } else {
                // The chain sits behind a unique_ptr, so mLast stays valid when the bucket or the
                // map grows.
                bucket.push_back(chain(folderPath));
                mLast = bucket.back().get();
            }
        }
        // 500 bytes in "/A/B/c.mov" are added to A and to B. The root is in no chain and keeps no
        // total.
        for (Node* folder : mLast->folders)
            folder->bytes += bytes;
        File file{path.mid(slash + 1), {}};
        // The same keys as kxVolumeSetSize writes, but with the text from the shared store.
        file.row.insert(kxVolumeName, file.name);
        file.row.insert(kxVolumeSizeInBytes, bytes);
        file.row.insert(kxVolumeSize, sizeText(bytes));
        if (keys.owner) {
            // The reference is held in a local while the cast pointer is in use. A target that is
            // no resource owner casts to null, which the checksum function ignores.
            const KPManagedObjectRef owner = resource.toOneTarget(keys.owner);
            kxVolumeUpdateChecksums(file.row, dynamic_cast<const KXResourceOwner*>(owner.get()));
        } else {
            kxVolumeUpdateChecksums(file.row, resource.owner().get());
        }
        // Most files are in no copy task: that is seen from the relationships themselves.
        if (!keys.sources || !keys.destination || !resource.toManyMembers(keys.sources).empty() ||
            resource.toOneTarget(keys.destination))
            kxVolumeUpdateTaskInformation(file.row, resource);
        mLast->node->files.push_back(std::move(file));
    }
    // {"stat": rows} sorted at every level; empty without files.
    QVariantMap block() const
    {
        // An empty map without the rows key; generatePathStats, by contrast, sets that key even
        // when it adds no file.
        if (mRoot.children.empty() && mRoot.files.empty())
            return {};
        return {{kxVolumeStat, rows(mRoot)}};
    }

private:
    // The name is kept beside the row so that sorting need not read it out of the map.
    struct File
    {
        QString name;
        QVariantMap row;
    };
    struct Node
    {
        // The folder's own name, not its path; within one parent it is unique.
        QString name;
        // The sum of the files in this folder and in the folders below it.
        quint64 bytes = 0;
        // Owns the subfolders in order of arrival. The hash after it indexes the same nodes by
        // name without owning them, and its pointers survive growth of the vector because the
        // nodes are allocated singly.
        std::vector<std::unique_ptr<Node>> children;
        QHash<QString, Node*> folders;
        std::vector<File> files;
    };
    // Folders and files of a level by name (stable: two files of one name keep their order).
    static QVariantList rows(const Node& node)
    {
        // The pointers refer to names inside the nodes, which stay unchanged while the entries are
        // sorted.
        std::vector<std::pair<const QString*, QVariant>> entries;
        entries.reserve(node.children.size() + node.files.size());
        for (const auto& child : node.children) {
            QVariantMap folder{{kxVolumeName, child->name}};
            kxVolumeSetSize(folder, child->bytes);
            folder.insert(kxVolumeContents, rows(*child));
            entries.emplace_back(&child->name, folder);
        }
        for (const File& file : node.files)
            entries.emplace_back(&file.name, file.row);
        // Folders were entered first, so a folder precedes a file of the same name. QString's
        // operator compares code units, which puts "B" before "a".
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        QVariantList list;
        list.reserve(qsizetype(entries.size()));
        for (auto& entry : entries)
            list.append(std::move(entry.second));
        return list;
    }
    // The attributes, to-ones and to-many a file's row reads, looked up once per entity (null
    // where the entity has none of that kind: the accessors are used then).
    struct Keys
    {
        // The entity the pointers below belong to; keysOf compares it to see whether they still
        // apply.
        const KPEntityDescription* entity = nullptr;
        const KPRelationshipDescription* owner = nullptr;
        const KPRelationshipDescription* sources = nullptr;
        const KPRelationshipDescription* destination = nullptr;
        const KPPropertyDescription* relativePath = nullptr;
        const KPPropertyDescription* fileSize = nullptr;
    };
    const Keys& keysOf(const KXVideoResource& resource)
    {
        const KPEntityDescription* entity = resource.entity();
        // Only the last entity's lookups are kept, so resources of one entity in a row cost one
        // lookup. Without an entity the pointers are all null and add falls back to the accessors.
        if (!entity || entity != mKeys.entity) {
            const auto named = [&](const char* name, bool toMany) -> const KPRelationshipDescription* {
                const KPRelationshipDescription* r = entity ? entity->relationshipNamed(QLatin1String(name)) : nullptr;
                // A relationship of the wrong kind counts as absent, because add calls the to-one
                // and to-many readers according to these pointers.
                return r && r->isToMany() == toMany ? r : nullptr;
            };
            const auto attribute = [&](const char* name) -> const KPPropertyDescription* {
                const KPPropertyDescription* p = entity ? entity->propertyNamed(QLatin1String(name)) : nullptr;
                return p && p->isAttribute() ? p : nullptr;
            };
            mKeys = {entity,
                     named("owner", false),
                     named("sourceOfCopyTasks", true),
                     named("destinationOfCopyTask", false),
                     attribute("relativePath"),
                     attribute("fileSize")};
        }
        return mKeys;
    }
    // A size's text, one shared copy of each (files of similar sizes have the same text).
    const QString& sizeText(quint64 bytes)
    {
        // The formatter fills this buffer and returns the length. Both uses below pass that
        // length, so no terminating zero is needed, but the longest text must fit in 16
        // characters.
        char text[16];
        const qsizetype length = KUStringFileSize::humanReadableFileSizeCharacters(bytes, text);
        // try_emplace creates an empty string only for a new text, and the conversion then runs
        // once per text. Rows copying the QString share its characters.
        const auto [found, added] = mSizeTexts.try_emplace(std::string(text, size_t(length)));
        if (added)
            found->second = QString::fromLatin1(text, length);
        return found->second;
    }
    // The folders of a path from the top down, the last holding its files.
    struct Chain
    {
        QString path;
        // Excludes the root and does not own the nodes; the tree does.
        std::vector<Node*> folders;
        // The node that receives the files: the last folder, or the root when the path names none.
        Node* node = nullptr;
    };
    std::unique_ptr<Chain> chain(QStringView folderPath)
    {
        auto result = std::make_unique<Chain>();
        result->path = folderPath.toString();
        Node* node = &mRoot;
        const QList<QStringView> components = folderPath.split(QLatin1Char('/'));
        // Starts at 1 to skip whatever stands before the first slash: "/A/B" splits into "", "A"
        // and "B". A file directly at the top has an empty folder path, the loop does not run and
        // the root is used.
        for (qsizetype i = 1; i < components.size(); ++i) {
            const QString name = components.at(i).toString();
            auto found = node->folders.constFind(name);
            if (found == node->folders.cend()) {
                // The new node goes into both the owning vector and the index, so that the next
                // path through this folder finds it.
                node->children.push_back(std::make_unique<Node>());
                node->children.back()->name = name;
                found = node->folders.insert(name, node->children.back().get());
            }
            node = found.value();
            result->folders.push_back(node);
        }
        result->node = node;
        return result;
    }
    Node mRoot;
    // Keyed by the hash of the folder path, with the chains of equal hash in one bucket.
    std::unordered_map<size_t, std::vector<std::unique_ptr<Chain>>> mChains;
    // Points at a chain owned by the map above; null until the first file with a folder path
    // arrives.
    const Chain* mLast = nullptr;
    std::unordered_map<std::string, QString> mSizeTexts;
    Keys mKeys;
};

// The entry is requested as a whole with the generator as a callback, so the separate keys read
// from one map instead of each listing the files again.
QVariantMap kxVolumeEntry(const KXVolume& volume)
{
    return KXReportSession::sharedSession()
        .cachedValue(volume, kxVolumeVolumeEntryKey,
                     [&] { return QVariant(KXVolumeAttributes::generateAllAdditionalAttributes(volume)); })
        .toMap();
}

template <typename T> const T& kxVolumeAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// Has to stand below the key list: statics of one file are initialised in order, and the loop
// reads that list.
[[maybe_unused]] const bool gKXVolumeAttributeKeys = [] {
    // Each lambda captures its key by value, since it outlives the loop variable.
    for (const QString& key : kxVolumeEntryKeys)
        KPKeyExtensions::registerKey(QStringLiteral("KXVolume"), key, [key](const KPObject& o) {
            return KXVolumeAttributes::value(kxVolumeAs<KXVolume>(o), key);
        });
    // Registered apart from the entry keys because it returns a folder object taken straight from
    // the session, without generating an entry.
    KPKeyExtensions::registerKey(QStringLiteral("KXVolume"), kxVolumeReportProjectFolderKey, [](const KPObject& o) {
        return kpObjectValue(KXVolumeAttributes::reportProjectFolder(kxVolumeAs<KXVolume>(o)));
    });
    KPKeyExtensions::registerKey(
        QStringLiteral("KXVolume"), QStringLiteral("spaceLeftRespectingRunningJobs"), [](const KPObject& o) {
            return QVariant(KXVolumeAttributes::spaceLeftRespectingRunningJobs(kxVolumeAs<KXVolume>(o)));
        });
    return true;
}();

} // namespace

QSet<QString> KXVolumeAttributes::ignoredProperties(const KXVolume&)
{
    // The files are reported by the path tree; the walk does not follow them.
    return {kUID,
            kVersion,
            kCreationDate,
            QStringLiteral("projects"),
            QStringLiteral("usedByDestinationPaths"),
            QStringLiteral("videoResources")};
}

KDXMLAttributeDescriptions KXVolumeAttributes::additionalAttributes(const KXVolume&)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    QStringList keys = {kProjectTitle,
                        kReportName,
                        kReportDate,
                        kReportDateString,
                        kProductName,
                        kTotalCapacityHumanReadable,
                        kFreeCapacityHumanReadable,
                        kUsedCapacity,
                        kUsedCapacityHumanReadable};
    // These conditions must match those in generateAllAdditionalAttributes; otherwise a key would
    // be described without having a value, or the reverse.
    if (session.reportExportType() != KXReportExportTypeXML) {
        keys << kVolumeLogoURL;
        const KXFolderRef folder = session.reportFolder();
        if (!folder || folder->folderType().value_or(0) != KXFolderTypeVolumesRoot)
            keys << kProductionLogoURL;
    }
    KDXMLAttributeDescriptions descriptions = KXReportHelper::attributeDescriptionsForKeys(keys);
    // This is the plain byte count, so it is declared as a 64-bit integer; its readable text is a
    // key of its own.
    descriptions[kUsedCapacity].attributeType = KPAttributeType::Integer64;
    return descriptions;
}

// These answer with nested content, two blocks and a folder, and so are listed as relationships,
// not attributes.
QStringList KXVolumeAttributes::additionalRelationships(const KXVolume&)
{
    return {kResourcesSummary, kPathStats, kxVolumeReportProjectFolderKey};
}

// A key the entry does not hold gives an invalid QVariant.
QVariant KXVolumeAttributes::value(const KXVolume& volume, const QString& key)
{
    return kxVolumeEntry(volume).value(key);
}

QVariantMap KXVolumeAttributes::generateAllAdditionalAttributes(const KXVolume& volume)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    QVariantMap entry;
    // Inserting a map merges its pairs into the entry, so a helper can contribute several keys at
    // once, as the used capacity does with number and text.
    entry.insert(kxVolumeProjectTitle(volume));
    entry.insert(kReportName, KXReportHelper::reportTypeName());
    entry.insert(KXReportHelper::reportDate());
    entry.insert(KXReportHelper::productName());
    entry.insert(kTotalCapacityHumanReadable, volume.totalCapacityString());
    entry.insert(kFreeCapacityHumanReadable, volume.freeCapacityString());
    entry.insert(kxVolumeUsedCapacity(volume));
    if (session.reportExportType() != KXReportExportTypeXML) {
        entry.insert(kVolumeLogoURL, kxVolumeVolumeLogoURL(volume));
        const KXFolderRef folder = session.reportFolder();
        if (!folder || folder->folderType().value_or(0) != KXFolderTypeVolumesRoot)
            entry.insert(kProductionLogoURL, kxVolumeProductionLogoURL(volume));
    }
    QVariantMap summary;
    // Listed once for both uses, so that the summary's count and the tree rest on the same files.
    const QList<KXVideoResourceRef> listed = listedResources(volume);
    for (const KXVideoResourceRef& resource : listed)
        summary = KXVideoResourceAttributes::resourcesSummaryWithCurrentSummary(*resource, std::move(summary));
    entry.insert(kPathStats, pathStatsForResources(listed));
    entry.insert(kResourcesSummary, summary);
    return entry;
}

QList<KXVideoResourceRef> KXVolumeAttributes::listedResources(const KXVolume& volume)
{
    const KXReportSession& session = KXReportSession::sharedSession();
    const KXFolderRef folder = session.reportFolder();
    if (!folder)
        return {};
    // Without residuals only files owned by a video clip are listed. The dynamic cast accepts
    // subclasses of the clip as well, unlike the exact entity test that decides on durations in
    // the summary.
    const bool all = session.showResidualsFor(volume);
    QList<KXVideoResourceRef> listed;
    for (const KXVideoResourceRef& resource : volume.videoResourcesInFolder(folder))
        if (resource && (all || std::dynamic_pointer_cast<KXVideoClip>(resource->owner())))
            listed.append(resource);
    return listed;
}

// Adds one resource to a block and returns it, creating the rows key when absent. New rows go to
// the end of their level, so the order is that of the calls until sortPathStats is applied.
QVariantMap KXVolumeAttributes::generatePathStats(QVariantMap block, const KXVideoResource& resource)
{
    QVariantMap result = std::move(block);
    if (!result.contains(kxVolumeStat))
        result.insert(kxVolumeStat, QVariantList());
    QStringList components = resource.relativePath().split(QLatin1Char('/'));
    // Drops what stands before the first slash: "/A/c.mov" splits into "", "A" and "c.mov", and
    // the tree starts at A.
    components.removeFirst();
    if (components.isEmpty())
        return result;
    QVariantList rows = result.value(kxVolumeStat).toList();
    // The list is removed from the map while it is changed, so it is not shared and needs no copy.
    result.remove(kxVolumeStat);
    kxVolumeAddToTree(resource, components.cbegin(), components.cend(), rows);
    result.insert(kxVolumeStat, rows);
    return result;
}

QVariantMap KXVolumeAttributes::pathStatsForResources(const QList<KXVideoResourceRef>& resources)
{
    KXVolumePathTree tree;
    for (const KXVideoResourceRef& resource : resources)
        if (resource)
            tree.add(*resource);
    return tree.block();
}

// Sorts the inner levels first, then this one. Rows without contents, the files, pass through
// unchanged, and equal names keep their order.
QVariantList KXVolumeAttributes::sortContentPath(const QVariantList& rows)
{
    QVariantList sorted;
    sorted.reserve(rows.size());
    for (const QVariant& row : rows) {
        QVariantMap map = row.toMap();
        const auto contents = map.find(kxVolumeContents);
        if (contents != map.end())
            *contents = sortContentPath(contents->toList());
        sorted.append(map);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(kxVolumeName).toString() < b.toMap().value(kxVolumeName).toString();
    });
    return sorted;
}

QVariantMap KXVolumeAttributes::sortPathStats(const QVariantMap& block)
{
    QVariantMap result = block;
    const auto rows = result.find(kxVolumeStat);
    // A block without rows is returned as it came.
    if (rows != result.end())
        *rows = sortContentPath(rows->toList());
    return result;
}

// The volume plays no part: the project is that of the folder being reported, null when there is
// none.
KXFolderRef KXVolumeAttributes::reportProjectFolder(const KXVolume&)
{
    const KXFolderRef folder = KXReportSession::sharedSession().reportFolder();
    return folder ? folder->projectFolder() : nullptr;
}

// Starts from the free capacity and subtracts a job's whole size once per destination on this
// disk. With 1000 free and an offload of 300 to two folders here, 400 remain. The result is signed
// and falls below 0 when the jobs need more than there is.
qint64 KXVolumeAttributes::spaceLeftRespectingRunningJobs(const KXVolume& volume)
{
    qint64 result = volume.freeCapacity().value_or(0);
    auto* context = dynamic_cast<KDManagedObjectContext*>(volume.managedObjectContext());
    // Without a context of this type the jobs cannot be looked up, and the plain free capacity is
    // returned.
    if (!context)
        return result;
    const QString disk = volume.diskUuid();
    const auto onThisDisk = [&](const KXDestinationPathRef& path) {
        const KXVolumeRef other = path ? path->volumeInfo() : nullptr;
        // Disks are matched by UUID, so another volume object for the same disk counts too. An
        // empty UUID matches nothing, which keeps unidentified disks from being taken for one
        // another.
        return other && !disk.isEmpty() && other->diskUuid() == disk;
    };
    // If the lookup yields no list, an empty one takes its place and nothing is subtracted.
    for (const KXActivityJobRef& job :
         XMManagedObjectContext::queuedOrRunningActivityJobs(context).value_or(QList<KXActivityJobRef>())) {
        const auto size = qint64(KXActivityJobAttributes::sizeByteCountValue(*job));
        if (const auto offload = std::dynamic_pointer_cast<KXOffloadJob>(job)) {
            for (const KXDestinationPathRef& path : offload->destinationPaths())
                if (onThisDisk(path))
                    result -= size;
        } else if (const auto render = std::dynamic_pointer_cast<KXRenderJob>(job)) {
            for (const KXRenderConfigurationRef& configuration : render->renderConfigurations())
                if (configuration && onThisDisk(configuration->destinationPath()))
                    result -= size;
        }
    }
    return result;
}

// Adds one resource to the totals in the block's single row and returns the block. Clips of 48
// frames at 24 and 50 frames at 25 bring the row to count 2 and 2 + 2 = 4 seconds.
QVariantMap KXVideoResourceAttributes::resourcesSummaryWithCurrentSummary(const KXVideoResource& resource, QVariantMap summary)
{
    QVariantMap result = std::move(summary);
    // The first call sets up the block with one empty row, whose absent totals read as 0 below.
    if (!result.contains(kxVolumeStat)) {
        result.insert(kxVolumeStat, QVariantList{QVariantMap()});
        result.insert(kxVolumeName, QStringLiteral("Report Summary"));
    }
    QVariantList rows = result.value(kxVolumeStat).toList();
    QVariantMap row = rows.isEmpty() ? QVariantMap() : rows.first().toMap();
    const qint64 count = row.value(QStringLiteral("count")).toLongLong() + 1;
    double seconds = row.value(QStringLiteral("durationInSec")).toDouble();
    quint64 bytes = row.value(kxVolumeSizeInBytes).toULongLong();
    const KXResourceOwnerRef owner = resource.owner();
    // Only a plain video clip adds running time; other resources still count as files and bytes.
    if (kxVolumeIsExactlyVideoClip(owner.get())) {
        const auto& clip = static_cast<const KXVideoClip&>(*owner);
        const double fps = clip.fps().value_or(0.0);
        // The same fallback to 24 as in durationInSeconds, but calculated in double.
        seconds += double(clip.duration().value_or(0)) / (fps == 0.0 ? 24.0 : fps);
    }
    bytes += quint64(resource.fileSize().value_or(0));
    row.insert(QStringLiteral("count"), count);
    row.insert(QStringLiteral("durationInSec"), seconds);
    // The text is made anew from the total, since readable durations cannot be added up.
    row.insert(QStringLiteral("duration"), KUStringDuration::humanReadableStringForDuration(float(seconds)));
    kxVolumeSetSize(row, bytes);
    // True only for a block that arrived with an empty rows list.
    if (rows.isEmpty())
        rows.append(row);
    else
        rows[0] = row;
    result.insert(kxVolumeStat, rows);
    return result;
}
