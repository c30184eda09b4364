#include "inputdevice/KIDPlaceholderImportFileScanner.h"

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/store/KPFetchRequest.h"
#include "utilities/values/KUExtensionRegistry.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPHeapPolicy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/store/predicates/KPPredicate.h"
#include "utilities/files/KUFileSequence.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Numbered files of these kinds form runs of residual files when no sequence predicate is set.
const QSet<QString>& kidDefaultSequenceExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("dpx"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                             QStringLiteral("exr"), QStringLiteral("dng"),  QStringLiteral("ari"),
                                             QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                             QStringLiteral("cin"), QStringLiteral("tga")};
    return extensions;
}

// One name of a folder's listing, looked at.
struct KIDListedEntry
{
    enum LinkProblem { NoLinkProblem, LeadsNowhere, LeadsOutside, Unreadable };
    QString name;
    QString path;
    QString extension;
    qint64 size = 0;
    // A stat that failed (or of the link's problem).
    int error = 0;
    // What it is (links followed).
    unsigned char type = DT_UNKNOWN;
    LinkProblem linkProblem = NoLinkProblem;
    bool linkTargetIsFolder = false;
};

// A folder's listing: its names looked at, or why it could not be read or entered.
struct KIDFolderListing
{
    int readError = 0;
    int enterError = 0;
    std::vector<KIDListedEntry> entries;
};

// One pending report for the main thread.
struct KIDScanReport
{
    enum Kind { Folder, Clip, Residual, Sidecar, UpdatedClip } kind;
    QString path;
    std::shared_ptr<XBFilePlaceholder> placeholder;
};

QString kidRelativePath(const QString& root, const QString& path)
{
    if (path == root)
        return QString();
    const bool inside = path.size() > root.size() && path.at(root.size()) == QLatin1Char('/') && path.startsWith(root);
    return inside ? path.mid(root.size() + 1) : path;
}

bool kidIsInside(const QString& root, const QString& path)
{
    return path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
}

std::optional<QString> kidRealPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(KPFileNames::encode(path).constData(), resolved))
        return std::nullopt;
    return KPFileNames::decode(resolved);
}

// The library's duplicates of a scan's files, asked on the worker in a background context of
// the library's model manager, one fetch per folder: the video resources of the sizes the
// folder holds. A resource of the scanned volume with the file's relative path and size makes
// the file a certain duplicate (1.0); a clip of the clip's name with a resource of its size
// elsewhere a likely one (0.5).
class KIDDuplicateFinder
{
public:
    KIDDuplicateFinder(KDModelManager* manager, const QString& root) : mManager(manager)
    {
        if (!mManager)
            return;
        mContext =
            mManager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("KIDPlaceholderImportFileScanner"));
        if (!mContext)
            return;
        mContext->lock();
        mVolume = XMManagedObjectContext::volumeForPath(mContext.get(), root, false);
    }
    ~KIDDuplicateFinder()
    {
        if (!mContext)
            return;
        mVolume.reset();
        mContext->unlock();
        mManager->deregisterManagedObjectContext(mContext);
    }
    bool active() const { return mContext != nullptr; }

    // Reads the resources of the sizes once for the folder.
    void loadFolder(const QList<KIDScanEntry>& files)
    {
        mBySize.clear();
        if (!mContext || files.isEmpty())
            return;
        QVariantList sizes;
        for (const KIDScanEntry& entry : files)
            sizes.append(qlonglong(entry.size));
        KPFetchRequest request(QStringLiteral("VideoResource"));
        request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("fileSize IN %@"), QVariantList{QVariant(sizes)}));
        for (const KPManagedObjectRef& object : mContext->executeFetchRequest(request))
            if (auto resource = std::dynamic_pointer_cast<KXVideoResource>(object))
                mBySize[resource->fileSize().value_or(-1)].append(resource);
    }

    float probability(const QString& path, qint64 size, const QString& clipName) const
    {
        const QList<KXVideoResourceRef> candidates = mBySize.value(size);
        if (candidates.isEmpty())
            return 0;
        const QString relative = mVolume ? mVolume->relativePathForPath(path) : QString();
        float best = 0;
        for (const KXVideoResourceRef& resource : candidates) {
            if (mVolume && resource->volume() == mVolume && resource->relativePath() == relative)
                return 1.0f;
            if (!clipName.isEmpty())
                if (const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource->owner());
                    clip && clip->name() == clipName)
                    best = 0.5f;
        }
        return best;
    }

private:
    KDModelManager* mManager;
    KDManagedObjectContextRef mContext;
    KXVolumeRef mVolume;
    QHash<qint64, QList<KXVideoResourceRef>> mBySize;
};

} // namespace

// The placeholders of one device that later folders may still link to.
struct KIDDeviceCache
{
    QHash<QString, std::shared_ptr<XBClipPlaceholder>> clipsByKey;
    QHash<QString, QList<std::shared_ptr<XBFilePlaceholder>>> pendingSidecarsByKey;
    int clipCount = 0;
};

struct KIDPlaceholderImportFileScanner::State
{
    QHash<QString, KIDDeviceCache> devices;
};

KP_REGISTER_CLASS(KIDPlaceholderImportFileScanner, KPObject);

namespace {

// The walk of one scan on the worker: the configuration copied at its start, the reports of the
// folder being scanned and what it ignored.
class KIDScanWalk
{
public:
    KIDScanWalk(QList<KIDImportFileScannerItemRef> items, QString root, std::shared_ptr<const KPPredicate> ignore,
                std::shared_ptr<const KPPredicate> single, std::shared_ptr<const KPPredicate> sequence,
                KIDPlaceholderImportFileScanner::State* state, const std::atomic<bool>* stop,
                std::function<void(std::vector<KIDScanReport>&&)> post, KIDDuplicateFinder* duplicates)
        : mItems(std::move(items)), mRoot(std::move(root)), mIgnore(std::move(ignore)), mSingle(std::move(single)),
          mSequence(std::move(sequence)), mState(state), mStop(stop), mPost(std::move(post)), mDuplicates(duplicates)
    {
    }

    // False when the walk was stopped.
    bool walk()
    {
        struct stat st;
        const bool found = ::stat(KPFileNames::encode(mRoot).constData(), &st) == 0;
        if (!found || !S_ISDIR(st.st_mode)) {
            ignore(ignoredFolders, mRoot, !found ? cannot("cannot be read", errno) : QStringLiteral("not a folder"));
            return !mStop->load();
        }
        mVisited.insert({quint64(st.st_dev), quint64(st.st_ino)});
        walkFolder(mRoot, 0);
        return !mStop->load();
    }

    QStringList ignoredFolders;
    QStringList ignoredFiles;
    QHash<QString, QString> ignoredReasons;
    // The sequence clips found, whose header infos wait for their first use.
    std::vector<std::shared_ptr<XBClip>> sequenceClips;

private:
    static constexpr int kMaxDepth = 256;

    static QString cannot(const char* what, int error)
    {
        return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
    }

    void ignore(QStringList& list, const QString& path, const QString& reason)
    {
        list.append(path);
        ignoredReasons.insert(path, reason);
    }

    bool accepts(const std::shared_ptr<const KPPredicate>& predicate, const QString& path) const
    {
        return predicate && predicate->evaluateWithObject(path);
    }

    // A folder of at least this many entries is looked at on several threads.
    static constexpr size_t kParallelLookThreshold = 256;

    // The walk's helper threads (none on a machine of one core).
    QThreadPool* pool()
    {
        if (!mPool) {
            const int helpers = std::min(3, QThread::idealThreadCount() - 1);
            if (helpers < 1)
                return nullptr;
            mPool = std::make_unique<QThreadPool>();
            mPool->setMaxThreadCount(helpers);
        }
        return mPool.get();
    }

    // What a name of the listing is, on any thread: the decisions that need the walk's
    // predicates are taken in listing order afterwards.
    void lookAtEntry(int fd, const QString& folder, const char* raw, unsigned char type, KIDListedEntry& out) const
    {
        // Bytes that are no UTF-8 are kept in the text (KPFileNames): the path names the file.
        out.name = KPFileNames::decode(raw);
        out.path = folder == QLatin1String("/") ? QLatin1Char('/') + out.name : folder + QLatin1Char('/') + out.name;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                out.error = errno;
                return;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const bool link = type == DT_LNK;
        if (link) {
            // A link is followed only where it leads to a place inside the root.
            const std::optional<QString> target = kidRealPath(out.path);
            if (!target || !kidIsInside(mRoot, *target) || ::fstatat(fd, raw, &st, 0) != 0) {
                out.linkProblem = !target                        ? KIDListedEntry::LeadsNowhere
                                  : !kidIsInside(mRoot, *target) ? KIDListedEntry::LeadsOutside
                                                                 : KIDListedEntry::Unreadable;
                out.error = errno;
                out.linkTargetIsFolder = target && QFileInfo(*target).isDir();
                return;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        out.type = type;
        if (type != DT_REG)
            return;
        if (!link && ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            out.error = errno;
            return;
        }
        out.size = qint64(st.st_size);
        out.extension = KIDCardLayout::extension(out.name);
    }

    // A folder's listing with every name looked at, or why it could not be read or entered; on
    // any thread. The looking is split over the helper threads when asked.
    KIDFolderListing listFolder(const QString& folder, bool split)
    {
        KIDFolderListing listing;
        const QByteArray encoded = KPFileNames::encode(folder);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            listing.readError = errno;
            if (fd >= 0)
                ::close(fd);
            return listing;
        }
        // A folder that can be listed but not entered (no search permission) shows names whose
        // files cannot be opened.
        if (::faccessat(AT_FDCWD, encoded.constData(), X_OK, AT_EACCESS) != 0) {
            listing.enterError = errno;
            ::closedir(dir);
            return listing;
        }
        // The names are read first, then looked at (the costly part: a stat each).
        QByteArray names;
        std::vector<std::pair<qsizetype, unsigned char>> offsets;
        while (const dirent* entry = ::readdir(dir)) {
            const char* raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            offsets.emplace_back(names.size(), entry->d_type);
            names.append(raw, qsizetype(std::strlen(raw)) + 1);
        }
        std::vector<KIDListedEntry>& listed = listing.entries;
        listed.resize(offsets.size());
        const auto lookAt = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                lookAtEntry(fd, folder, names.constData() + offsets[i].first, offsets[i].second, listed[i]);
        };
        if (split && listed.size() >= kParallelLookThreshold && mPool) {
            const size_t chunks = size_t(mPool->maxThreadCount()) + 1;
            const size_t step = (listed.size() + chunks - 1) / chunks;
            QSemaphore done;
            int started = 0;
            for (size_t begin = step; begin < listed.size(); begin += step) {
                const size_t end = std::min(listed.size(), begin + step);
                mPool->start([&lookAt, &done, begin, end] {
                    lookAt(begin, end);
                    done.release();
                });
                ++started;
            }
            lookAt(0, std::min(step, listed.size()));
            done.acquire(started);
        } else {
            lookAt(0, listed.size());
        }
        ::closedir(dir);
        return listing;
    }

    // Lists the folders on the helper threads while the walk scans the folders before them.
    void prefetch(const QStringList& folders)
    {
        if (!pool())
            return;
        for (const QString& folder : folders) {
            if (mPrefetched.size() >= kMaxPrefetched)
                return;
            if (mPrefetched.count(folder))
                continue;
            auto task = std::make_shared<std::packaged_task<KIDFolderListing()>>(
                [this, folder] { return mStop->load() ? KIDFolderListing() : listFolder(folder, false); });
            mPrefetched.emplace(folder, task->get_future());
            mPool->start([task] { (*task)(); });
        }
    }

    void walkFolder(const QString& folder, int depth)
    {
        if (mStop->load())
            return;
        KIDFolderListing listing;
        if (auto found = mPrefetched.find(folder); found != mPrefetched.end()) {
            listing = found->second.get();
            mPrefetched.erase(found);
        } else {
            pool();
            listing = listFolder(folder, true);
        }
        if (listing.readError) {
            ignore(ignoredFolders, folder, cannot("cannot be read", listing.readError));
            return;
        }
        if (listing.enterError) {
            ignore(ignoredFolders, folder, cannot("cannot be entered", listing.enterError));
            return;
        }
        std::vector<KIDListedEntry>& listed = listing.entries;
        QList<KIDScanEntry> files;
        QStringList folders;
        files.reserve(qsizetype(listed.size()));
        for (KIDListedEntry& entry : listed) {
            const QString& path = entry.path;
            if (entry.linkProblem != KIDListedEntry::NoLinkProblem) {
                ignore(entry.linkTargetIsFolder ? ignoredFolders : ignoredFiles, path,
                       entry.linkProblem == KIDListedEntry::LeadsNowhere ? QStringLiteral("a link that leads nowhere")
                       : entry.linkProblem == KIDListedEntry::LeadsOutside
                           ? QStringLiteral("a link that leads outside the card")
                           : cannot("cannot be read", entry.error));
                continue;
            }
            if (entry.type == DT_DIR) {
                if (accepts(mIgnore, path))
                    ignoredFolders.append(path);
                else
                    folders.append(path);
                continue;
            }
            if (entry.type != DT_REG && entry.error == 0)
                continue;
            if (accepts(mIgnore, path)) {
                ignoredFiles.append(path);
                continue;
            }
            if (entry.error != 0) {
                ignore(ignoredFiles, path, cannot("cannot be read", entry.error));
                continue;
            }
            files.append({std::move(entry.path), std::move(entry.name), entry.size, std::move(entry.extension)});
        }
        std::sort(files.begin(), files.end(), [](const KIDScanEntry& a, const KIDScanEntry& b) { return a.name < b.name; });
        std::sort(folders.begin(), folders.end());

        // The sub-folders are listed ahead while this folder's files are scanned.
        prefetch(folders.mid(0, qsizetype(kMaxPrefetched)));
        QStringList folderNames;
        folderNames.reserve(folders.size());
        for (const QString& child : folders)
            folderNames.append(child.section(QLatin1Char('/'), -1));
        scanFiles(folder, files, folderNames);

        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString& child = folders.at(i);
            if (mStop->load())
                return;
            prefetch(folders.mid(i, qsizetype(kMaxPrefetched)));
            struct stat st;
            const bool walked = ::stat(KPFileNames::encode(child).constData(), &st) == 0 &&
                                mVisited.insert({quint64(st.st_dev), quint64(st.st_ino)}).second;
            if (walked && depth + 1 >= kMaxDepth)
                ignore(ignoredFolders, child, QStringLiteral("nested too deep"));
            if (walked && depth + 1 < kMaxDepth)
                walkFolder(child, depth + 1);
            else
                mPrefetched.erase(child); // a listing made ahead for nothing
        }
    }

    // The shared rows can name the first 64 devices; a device after them has rows of its own.
    static constexpr int kMaxSharingDevices = 64;

    // The identifiers of the devices of the mask, the generic one first (a row of several devices
    // is a residual of the card as a whole), one list per mask for the whole walk.
    const QStringList& identifiersOfDevices(quint64 mask)
    {
        auto found = mIdentifiersOfMask.find(mask);
        if (found != mIdentifiersOfMask.end())
            return found->second;
        QStringList identifiers;
        for (int i = 0; i < mItems.size() && i < kMaxSharingDevices; ++i)
            if (mask & (quint64(1) << i)) {
                if (mItems.at(i)->isGeneric())
                    identifiers.prepend(mItems.at(i)->inputDeviceIdentifier());
                else
                    identifiers.append(mItems.at(i)->inputDeviceIdentifier());
            }
        return mIdentifiersOfMask.emplace(mask, identifiers).first->second;
    }

    // The residual groups of a folder, once for every device: numbered runs of two files or more
    // and single files.
    QList<QStringList> residualGroups(const QList<KIDScanEntry>& files) const
    {
        QList<QStringList> groups;
        // The runs are found by name (the folder part of every path is the same, and comparing
        // it for each pair is most of the cost), then given their paths again.
        QStringList candidates;
        QString folderPrefix;
        // Whether the last extension seen is of a sequence kind (files of one kind come together).
        const QString* lastExtension = nullptr;
        bool lastIsSequenceKind = false;
        const auto isSequenceKind = [&](const QString& extension) {
            if (!lastExtension || *lastExtension != extension) {
                lastExtension = &extension;
                lastIsSequenceKind = kidDefaultSequenceExtensions().contains(extension);
            }
            return lastIsSequenceKind;
        };
        for (const KIDScanEntry& entry : files) {
            const bool numbered = !accepts(mSingle, entry.path) &&
                                  (mSequence ? accepts(mSequence, entry.path) : isSequenceKind(entry.extension)) &&
                                  KUFileSequence::frameStringForFile(entry.name).has_value();
            if (numbered) {
                candidates.append(entry.name);
                folderPrefix = entry.path.left(entry.path.size() - entry.name.size());
            } else {
                groups.append(QStringList{entry.path});
            }
        }
        if (!candidates.isEmpty())
            for (QStringList run : KUFileSequence::sequencesWithFiles(candidates)) {
                for (QString& name : run)
                    name.prepend(folderPrefix);
                groups.append(run);
            }
        return groups;
    }

    // A residual of one file, or of a numbered run (its sequence made once per folder and
    // shared by the devices' files). A known relative path (of the file or the run, found by the
    // first device) is shared by the devices' placeholders.
    void addResidual(const QStringList& identifiers, const QString& folder, const QStringList& paths,
                     const std::shared_ptr<KUFileSequence>& knownSequence, std::vector<KIDScanReport>& reports,
                     QString* knownRelativePath = nullptr)
    {
        std::shared_ptr<XBFile> file;
        if (paths.size() > 1) {
            const auto sequence = knownSequence ? knownSequence : KUFileSequence::sequenceWithSequenceOfFiles(paths);
            if (!sequence) {
                // A run that makes no sequence goes file by file.
                for (const QString& path : paths)
                    addResidual(identifiers, folder, {path}, nullptr, reports);
                return;
            }
            auto run = std::make_shared<XBResidualFileSequence>();
            run->initWithPath(sequence->identifier());
            run->setFileSequence(sequence);
            file = run;
        } else if (!paths.isEmpty()) {
            file = XBFile::fileWithPath<XBResidualFileSingle>(paths.first());
        }
        if (!file)
            return;
        file->setImportPluginIdentifier(identifiers.first());
        auto placeholder = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(kpObjectValue(file));
        if (knownRelativePath && knownRelativePath->isNull())
            *knownRelativePath = kidRelativePath(mRoot, file->path());
        fillFilePlaceholder(*placeholder, identifiers.first(), folder, file->path(), knownRelativePath);
        if (identifiers.size() > 1)
            placeholder->setInputDeviceIdentifiers(identifiers);
        reports.push_back({KIDScanReport::Residual, QString(), placeholder});
    }

    void fillFilePlaceholder(XBFilePlaceholder& placeholder, const QString& identifier, const QString& folder,
                             const QString& path, const QString* relativePath = nullptr) const
    {
        placeholder.setInputDeviceIdentifier(identifier);
        placeholder.setFolderPath(folder);
        placeholder.setRelativePath(relativePath ? *relativePath : kidRelativePath(mRoot, path));
        placeholder.setEnabled(1);
    }

    // Adds the sidecar to the clip: the pending placeholder itself when it has no parent yet,
    // else a placeholder of its own for this clip.
    void attachSidecar(XBClipPlaceholder& clip, const std::shared_ptr<XBFilePlaceholder>& sidecar)
    {
        if (!sidecar->parent()) {
            clip.addObjectToChildren(sidecar);
            return;
        }
        auto copy = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(sidecar->representedObject());
        fillFilePlaceholder(*copy, sidecar->inputDeviceIdentifier(), sidecar->folderPath(), sidecar->path());
        clip.addObjectToChildren(copy);
    }

    void scanFiles(const QString& folder, const QList<KIDScanEntry>& files, const QStringList& folderNames)
    {
        const QList<QStringList> groups = residualGroups(files);
        auto extensions = std::make_shared<QSet<QString>>();
        {
            // Runs of files of one kind are the rule: only a change of extension is looked up.
            const QString* last = nullptr;
            for (const KIDScanEntry& entry : files)
                if (!last || *last != entry.extension) {
                    extensions->insert(entry.extension);
                    last = &entry.extension;
                }
        }
        std::vector<KIDScanReport> reports;
        // Each group is reported about once (a shared row or a clip).
        reports.reserve(1 + size_t(groups.size()) + size_t(mItems.size()));
        reports.push_back({KIDScanReport::Folder, folder, nullptr});
        // The sequences of the runs, made when a device first needs one, and the relative paths of
        // the groups left whole.
        QList<std::shared_ptr<KUFileSequence>> sequences(groups.size());
        QList<bool> sequenceMade(groups.size(), false);
        QList<QString> relativePaths(groups.size());
        const auto sequenceOfGroup = [&](qsizetype g) {
            if (!sequenceMade[g]) {
                sequenceMade[g] = true;
                sequences[g] = KUFileSequence::sequenceWithSequenceOfFiles(groups.at(g));
            }
            return sequences[g];
        };
        const auto relativePathOfGroup = [&](qsizetype g) -> QString* {
            return groups.at(g).size() == 1 || sequenceOfGroup(g) ? &relativePaths[g] : nullptr;
        };
        // The devices (by their items' places) that leave each group whole.
        std::vector<quint64> wholeBy(size_t(groups.size()), 0);
        int itemIndex = 0;
        for (const KIDImportFileScannerItemRef& item : mItems) {
            if (mStop->load())
                return;
            const QString identifier = item->inputDeviceIdentifier();
            KIDDeviceCache& cache = mState->devices[identifier];
            KIDFolderScan scan(mRoot, folder, files, folderNames, extensions);
            item->scanFolder(scan);
            for (const KIDFolderScan::Event& event : scan.events()) {
                if (event.kind == KIDFolderScan::Event::Sidecar) {
                    event.sidecar->setImportPluginIdentifier(identifier);
                    auto placeholder =
                        XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(kpObjectValue(event.sidecar));
                    fillFilePlaceholder(*placeholder, identifier, folder, event.sidecar->path());
                    bool attached = false;
                    for (const QString& key : event.clipKeys) {
                        if (const auto clip = cache.clipsByKey.value(key)) {
                            attachSidecar(*clip, placeholder);
                            reports.push_back({KIDScanReport::UpdatedClip, QString(), clip});
                            attached = true;
                        } else {
                            cache.pendingSidecarsByKey[key].append(placeholder);
                        }
                    }
                    if (!attached)
                        reports.push_back({KIDScanReport::Sidecar, QString(), placeholder});
                    continue;
                }
                std::shared_ptr<XBClipPlaceholder> placeholder;
                if (event.clip) {
                    event.clip->setImportPluginIdentifier(identifier);
                    if (std::dynamic_pointer_cast<XBSequenceClip>(event.clip))
                        sequenceClips.push_back(event.clip);
                    placeholder =
                        XBPlaceholder::placeholderWithRepresentedObject<XBClipPlaceholder>(kpObjectValue(event.clip));
                    placeholder->setIsSequence(event.clip->isSequence());
                    placeholder->setFileCount(quint32(event.files.size()));
                    fillFilePlaceholder(*placeholder, identifier, folder, event.clip->path());
                } else {
                    placeholder = XBPlaceholder::placeholderWithRepresentedObject<XBClipPlaceholder>(QVariant());
                    placeholder->setPath(event.key);
                    fillFilePlaceholder(*placeholder, identifier, folder, event.key);
                }
                for (const auto& pending : cache.pendingSidecarsByKey.take(event.key))
                    attachSidecar(*placeholder, pending);
                cache.clipsByKey.insert(event.key, placeholder);
                ++cache.clipCount;
                reports.push_back({KIDScanReport::Clip, QString(), placeholder});
            }
            const QSet<QString>& claimed = scan.claimed();
            for (qsizetype g = 0; g < groups.size(); ++g) {
                const QStringList& group = groups.at(g);
                // Most groups are untouched by a layout: they become one row shared by every
                // device that leaves them whole, made after the last layout.
                const bool touched = !claimed.isEmpty() && std::any_of(group.begin(), group.end(), [&](const QString& path) {
                    return claimed.contains(path);
                });
                if (!touched && itemIndex < kMaxSharingDevices) {
                    wholeBy[g] |= quint64(1) << itemIndex;
                    continue;
                }
                QStringList left;
                for (const QString& path : group)
                    if (!claimed.contains(path))
                        left.append(path);
                if (left.size() == group.size() && group.size() > 1) {
                    addResidual({identifier}, folder, group, sequenceOfGroup(g), reports, relativePathOfGroup(g));
                    continue;
                }
                if (left.size() <= 1) {
                    if (!left.isEmpty())
                        addResidual({identifier}, folder, left, nullptr, reports,
                                    group.size() == 1 ? relativePathOfGroup(g) : nullptr);
                    continue;
                }
                for (const QStringList& run : KUFileSequence::sequencesWithFiles(left))
                    addResidual({identifier}, folder, run, nullptr, reports);
            }
            ++itemIndex;
        }
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (!wholeBy[g])
                continue;
            const QStringList& group = groups.at(g);
            addResidual(identifiersOfDevices(wholeBy[g]), folder, group, group.size() > 1 ? sequenceOfGroup(g) : nullptr,
                        reports, relativePathOfGroup(g));
        }
        if (mDuplicates && mDuplicates->active())
            markDuplicates(files, reports);
        mPost(std::move(reports));
    }

    void markDuplicates(const QList<KIDScanEntry>& files, std::vector<KIDScanReport>& reports)
    {
        mDuplicates->loadFolder(files);
        QHash<QString, qint64> sizes;
        for (const KIDScanEntry& entry : files)
            sizes.insert(entry.path, entry.size);
        for (const KIDScanReport& report : reports) {
            if (!report.placeholder || report.kind == KIDScanReport::UpdatedClip)
                continue;
            const QString path = report.placeholder->path();
            const auto clipPlaceholder = std::dynamic_pointer_cast<XBClipPlaceholder>(report.placeholder);
            const auto clip = clipPlaceholder ? clipPlaceholder->clip() : nullptr;
            QString name;
            if (const auto movie = std::dynamic_pointer_cast<XBMovieClip>(clip))
                name = movie->clipNameFromFilename();
            else if (const auto frames = std::dynamic_pointer_cast<XBSequenceClip>(clip))
                name = frames->clipNameFromFilename();
            const qint64 size = sizes.contains(path) ? sizes.value(path) : clip ? qint64(clip->clipSize()) : -1;
            if (size >= 0)
                report.placeholder->setDuplicateProbability(mDuplicates->probability(path, size, name));
        }
    }

    QList<KIDImportFileScannerItemRef> mItems;
    QString mRoot;
    std::shared_ptr<const KPPredicate> mIgnore;
    std::shared_ptr<const KPPredicate> mSingle;
    std::shared_ptr<const KPPredicate> mSequence;
    KIDPlaceholderImportFileScanner::State* mState;
    const std::atomic<bool>* mStop;
    std::function<void(std::vector<KIDScanReport>&&)> mPost;
    KIDDuplicateFinder* mDuplicates;
    std::set<std::pair<quint64, quint64>> mVisited;
    std::map<quint64, QStringList> mIdentifiersOfMask;
    // Listings made ahead, by folder (at most so many at a time).
    static constexpr size_t kMaxPrefetched = 8;
    std::map<QString, std::future<KIDFolderListing>> mPrefetched;
    // Last: its threads end, with their work, before the walk goes.
    std::unique_ptr<QThreadPool> mPool;
};

} // namespace

KIDPlaceholderImportFileScanner::KIDPlaceholderImportFileScanner() : mState(std::make_shared<State>()) {}

KIDPlaceholderImportFileScanner::~KIDPlaceholderImportFileScanner()
{
    mStopRequested = true;
    joinWorker();
}

void KIDPlaceholderImportFileScanner::setIgnorePredicate(const std::shared_ptr<const KPPredicate>& predicate)
{
    std::lock_guard lock(mMutex);
    mIgnorePredicate = predicate;
}

void KIDPlaceholderImportFileScanner::setSinglePredicate(const std::shared_ptr<const KPPredicate>& predicate)
{
    std::lock_guard lock(mMutex);
    mSinglePredicate = predicate;
}

void KIDPlaceholderImportFileScanner::setSequencePredicate(const std::shared_ptr<const KPPredicate>& predicate)
{
    std::lock_guard lock(mMutex);
    mSequencePredicate = predicate;
}

void KIDPlaceholderImportFileScanner::setDelegate(KIDPlaceholderImportFileScannerDelegate* delegate)
{
    std::lock_guard lock(mMutex);
    mDelegate = delegate;
}

void KIDPlaceholderImportFileScanner::setInputDeviceFileScannerItems(const QList<KIDImportFileScannerItemRef>& items)
{
    std::lock_guard lock(mMutex);
    mItems = items;
}

QList<KIDImportFileScannerItemRef> KIDPlaceholderImportFileScanner::inputDeviceFileScannerItems() const
{
    std::lock_guard lock(mMutex);
    return mItems;
}

void KIDPlaceholderImportFileScanner::setModelManager(KDModelManager* manager)
{
    std::lock_guard lock(mMutex);
    mModelManager = manager;
}

void KIDPlaceholderImportFileScanner::setRootFolder(const QString& folder)
{
    std::lock_guard lock(mMutex);
    // The walk compares real paths, so the root is resolved once here.
    const std::optional<QString> real = kidRealPath(folder);
    mRootFolder = real ? *real : folder;
}

QString KIDPlaceholderImportFileScanner::rootFolder() const
{
    std::lock_guard lock(mMutex);
    return mRootFolder;
}

void KIDPlaceholderImportFileScanner::joinWorker()
{
    if (mWorker.joinable())
        mWorker.join();
}

void KIDPlaceholderImportFileScanner::startScanning()
{
    // A scan makes and its listeners drop a placeholder and a file object for every file and
    // device (about 12 MB for a card of 10,000 files): the worker's arena keeps the space freed
    // instead of faulting it in again for the next folders and scans.
    kpKeepFreedHeapSpace();
    if (mScanning.load())
        stopScanning();
    // A finished walk may still be reading its clips' headers: that stops as well.
    mStopRequested = true;
    joinWorker();
    mStopRequested = false;
    mScanning = true;
    const quint64 generation = ++mGeneration;
    std::shared_ptr<State> state;
    {
        std::lock_guard lock(mMutex);
        state = mState;
    }
    mWorker = std::thread([this, state, generation] { run(state, generation); });
}

void KIDPlaceholderImportFileScanner::stopScanning()
{
    if (mScanning.load())
        mStopRequested = true;
}

void KIDPlaceholderImportFileScanner::run(std::shared_ptr<State> state, quint64 generation)
{
    QList<KIDImportFileScannerItemRef> items;
    QString root;
    std::shared_ptr<const KPPredicate> ignore, single, sequence;
    {
        std::lock_guard lock(mMutex);
        items = mItems;
        root = mRootFolder;
        ignore = mIgnorePredicate;
        single = mSinglePredicate;
        sequence = mSequencePredicate;
    }
    const std::weak_ptr<KPObject> weak = weak_from_this();
    auto live = [weak, generation]() -> std::shared_ptr<KIDPlaceholderImportFileScanner> {
        auto self = std::static_pointer_cast<KIDPlaceholderImportFileScanner>(weak.lock());
        return self && self->mGeneration.load() == generation ? self : nullptr;
    };
    auto post = [live](std::vector<KIDScanReport>&& reports) {
        KPMainThread::perform([live, reports = std::move(reports)] {
            const auto self = live();
            if (!self || self->mStopRequested.load())
                return;
            KIDPlaceholderImportFileScannerDelegate* delegate;
            {
                std::lock_guard lock(self->mMutex);
                delegate = self->mDelegate;
            }
            for (const KIDScanReport& report : reports) {
                if (!delegate)
                    return;
                switch (report.kind) {
                case KIDScanReport::Folder:
                    delegate->fileScannerWillScanFolderAtPath(self.get(), report.path);
                    break;
                case KIDScanReport::Clip:
                    delegate->fileScannerDidFindClipPlaceholder(
                        self.get(), std::static_pointer_cast<XBClipPlaceholder>(report.placeholder));
                    break;
                case KIDScanReport::UpdatedClip:
                    delegate->fileScannerDidUpdateClipPlaceholder(
                        self.get(), std::static_pointer_cast<XBClipPlaceholder>(report.placeholder));
                    break;
                case KIDScanReport::Residual:
                    delegate->fileScannerDidFindResidualPlaceholder(self.get(), report.placeholder);
                    break;
                case KIDScanReport::Sidecar:
                    delegate->fileScannerDidFindSidecarPlaceholder(self.get(), report.placeholder);
                    break;
                }
            }
        });
    };

    KDModelManager* manager;
    {
        std::lock_guard lock(mMutex);
        manager = mModelManager;
    }
    if (!manager)
        manager = dynamic_cast<KDModelManager*>(
            KUExtensionRegistry::sharedInstanceForRole(QStringLiteral("com.korvane.data.modelManager")).get());
    KIDDuplicateFinder duplicates(manager, root);
    KIDScanWalk walk(items, root, ignore, single, sequence, state.get(), &mStopRequested, post, &duplicates);
    for (auto& device : state->devices)
        device.clipCount = 0;
    const bool finished = walk.walk();
    {
        std::lock_guard lock(mMutex);
        mIgnoredFolders = walk.ignoredFolders;
        mIgnoredFiles = walk.ignoredFiles;
        mIgnoredReasons = walk.ignoredReasons;
        mClipCounts.clear();
        for (const KIDImportFileScannerItemRef& item : items)
            mClipCounts.append({item->inputDeviceIdentifier(), state->devices.value(item->inputDeviceIdentifier()).clipCount});
    }
    KPMainThread::perform([weak, generation, finished] {
        auto self = std::static_pointer_cast<KIDPlaceholderImportFileScanner>(weak.lock());
        if (!self)
            return;
        const bool current = self->mGeneration.load() == generation;
        const bool aborted = !finished || self->mStopRequested.load() || !current;
        if (current)
            self->mScanning = false;
        KIDPlaceholderImportFileScannerDelegate* delegate;
        {
            std::lock_guard lock(self->mMutex);
            delegate = self->mDelegate;
        }
        if (!delegate)
            return;
        if (aborted)
            delegate->fileScannerDidAbort(self.get());
        else
            delegate->fileScannerDidFinish(self.get());
    });
    // The sequence clips' first-frame headers are read here, after the card is reported and off
    // the main thread, so that their rows' values are there when the window asks (a caller
    // that asks first reads the header itself, and this worker then waits for it).
    for (const std::shared_ptr<XBClip>& clip : walk.sequenceClips) {
        if (mStopRequested.load())
            break;
        clip->headerInfo();
    }
}

void KIDPlaceholderImportFileScanner::clearPlaceholderCaches()
{
    std::lock_guard lock(mMutex);
    mState = std::make_shared<State>();
}

QString KIDPlaceholderImportFileScanner::mostCommonInputDeviceIdentifier() const
{
    std::lock_guard lock(mMutex);
    QString best;
    int bestCount = 0;
    for (const auto& [identifier, count] : mClipCounts) {
        if (identifier == QLatin1String("com.korvane.importPlugin.generic"))
            continue;
        if (count > bestCount) {
            best = identifier;
            bestCount = count;
        }
    }
    return best;
}

std::shared_ptr<KIDInputDevice> KIDPlaceholderImportFileScanner::getMostCommonInputDevice() const
{
    const QString identifier = mostCommonInputDeviceIdentifier();
    return identifier.isEmpty() ? nullptr : KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(identifier);
}

int KIDPlaceholderImportFileScanner::clipPlaceholderCountForIdentifier(const QString& identifier) const
{
    std::lock_guard lock(mMutex);
    for (const auto& [id, count] : mClipCounts)
        if (id == identifier)
            return count;
    return 0;
}

QStringList KIDPlaceholderImportFileScanner::ignoredFolders() const
{
    std::lock_guard lock(mMutex);
    return mIgnoredFolders;
}

QStringList KIDPlaceholderImportFileScanner::ignoredFiles() const
{
    std::lock_guard lock(mMutex);
    return mIgnoredFiles;
}

QHash<QString, QString> KIDPlaceholderImportFileScanner::ignoredReasons() const
{
    std::lock_guard lock(mMutex);
    return mIgnoredReasons;
}
