/*
 * Maps absolute paths to a mounted volume plus a path relative to it, and finds which component
 * tells similar paths apart. KUPath asks the shared volume cache for the deepest mount that holds
 * a path; the cache rereads the mount table when a path in a media folder matches none. The table
 * is read and replaced under the cache's mutex. KUPathShortener then works on the relative parts
 * alone.
 */
#include "utilities/files/KUPath.h"

#include "platform/core/KPFolders.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPVolume.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "utilities/files/KUStatInfo.h"


namespace {

// The added slash keeps "/Volumes/A" from matching "/Volumes/AB". For the mount "/" only the path
// "/" itself matches, so the root needs separate handling.
bool holds(const QString& mountPath, const QString& path)
{
    return path == mountPath || path.startsWith(mountPath + QLatin1Char('/'));
}

} // namespace

// Creation happens under the lock, so the first callers cannot build two caches. If the folder
// cannot be made the result is null and the next call tries again.
KUVolumeInfoCache* KUVolumeInfoCache::sharedCache()
{
    static std::mutex classLock;
    static KUVolumeInfoCache* shared = nullptr;
    std::lock_guard<std::mutex> lock(classLock);
    if (!shared && createCacheFolder()) {
        shared = new KUVolumeInfoCache;
        shared->reloadVolumeInfos();
    }
    return shared;
}

QString KUVolumeInfoCache::cachesFolder()
{
    QString caches = KPFolders::cachesDirectory();
    if (caches.isEmpty())
        caches = KPFolders::temporaryDirectory();
    return kpStringByAppendingPathComponent(caches, QStringLiteral("Korvane/Utilities/VolumeIcons"));
}

bool KUVolumeInfoCache::createCacheFolder()
{
    const QString folder = cachesFolder();
    if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(folder))
        return true;
    return KPFolders::createDirectory(folder, 0755);
}

bool KUVolumeInfoCache::isInMediaFolder(const QString& path)
{
    static const QStringList folders = {QStringLiteral("/Volumes"), QStringLiteral("/media"),
                                        QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    for (const QString& folder : folders)
        if (holds(folder, path))
            return true;
    return false;
}

// The caller must hold mMutex.
KUVolumeInfoRef KUVolumeInfoCache::lookup(const QString& path) const
{
    KUVolumeInfoRef best;
    for (auto it = mVolumeInfos.cbegin(); it != mVolumeInfos.cend(); ++it) {
        // The root is left out so that a miss stays visible: volumeInfoForPath needs it to decide
        // between a reload and the root volume.
        if (it.key() == QLatin1String("/") || !holds(it.key(), path))
            continue;
        // A volume mounted inside another one: the deeper mount holds the path.
        if (!best || it.key().size() > best->path().size())
            best = it.value();
    }
    return best;
}

KUVolumeInfoRef KUVolumeInfoCache::volumeInfoForPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (KUVolumeInfoRef found = lookup(path))
        return found;
    // A card mounted after the last reload is missing from the table, so the mounts are read again
    // once. If it is still not found the result is null rather than the root volume, which would
    // be the wrong disk.
    if (isInMediaFolder(path)) {
        // The mutex is already held and is not recursive, so reloadVolumeInfos, which locks it
        // again, must not be called here.
        reloadLocked();
        return lookup(path);
    }
    return mVolumeInfos.value(QStringLiteral("/"));
}

void KUVolumeInfoCache::reloadVolumeInfos()
{
    std::lock_guard<std::mutex> lock(mMutex);
    reloadLocked();
}

// Builds a new table and then replaces the old one, so volumes no longer mounted drop out. The
// caller must hold mMutex.
void KUVolumeInfoCache::reloadLocked()
{
    QHash<QString, KUVolumeInfoRef> table;
    for (const QString& mountPath : KPVolume::mountedVolumePaths()) {
        const auto info = KUStatInfo::statInfoForPath(mountPath, nullptr);
        table.insert(mountPath, std::make_shared<KUVolumeInfo>(mountPath, info ? info->volumeName() : QString()));
    }
    mVolumeInfos = table;
}

// Returns a copy taken under the lock; later reloads do not change it.
QHash<QString, KUVolumeInfoRef> KUVolumeInfoCache::volumeInfos() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVolumeInfos;
}

std::shared_ptr<KUPath> KUPath::pathWithAbsoluteFilePath(const QString& path)
{
    KUVolumeInfoCache* cache = KUVolumeInfoCache::sharedCache();
    const KUVolumeInfoRef volume = cache ? cache->volumeInfoForPath(path) : nullptr;
    if (!volume)
        return nullptr;
    QString relative;
    const QString mountPath = volume->path();
    // "/Volumes/CARD/DCIM/a.dng" on "/Volumes/CARD" leaves "/DCIM/a.dng", whose slash is then
    // removed. On the mount "/" the slash goes with the mount path.
    if (path.startsWith(mountPath)) {
        relative = path.mid(mountPath.size());
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
    }
    // A trailing slash in the text is the only sign of a directory used here; the disk is not
    // asked.
    return std::make_shared<KUPath>(volume, relative, path.endsWith(QLatin1Char('/')));
}

std::shared_ptr<KUPath> KUPath::pathWithVolumeInfo(const KUVolumeInfoRef& volumeInfo, const QString& relativePath,
                                                   bool isDirectory)
{
    return std::make_shared<KUPath>(volumeInfo, relativePath, isDirectory);
}

QString KUPath::absoluteFilePath() const
{
    // An empty relative path means the volume itself.
    if (mRelativeFilePath.isEmpty())
        return volumeMountPath();
    return kpStringByAppendingPathComponent(volumeMountPath(), mRelativeFilePath);
}

int KUPath::compare(const KUPath& other) const
{
    const int c = absoluteFilePath().compare(other.absoluteFilePath());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

KUPathShortener::KUPathShortener(const QList<KUPathRef>& paths, bool includeVolumeInfo, bool includeFolderInfo,
                                 bool includeFileInfo)
    : mPaths(paths), mIncludeVolumeInfo(includeVolumeInfo), mIncludeFolderInfo(includeFolderInfo),
      mIncludeFileInfo(includeFileInfo)
{
    // A single path has nothing to be told apart from, so no component is marked.
    if (mPaths.size() == 1) {
        mUniquePathComponentIndices.append(quint64(KPNotFound));
        return;
    }
    for (const KUPathRef& path : mPaths) {
        QList<KUPathRef> others;
        for (const KUPathRef& other : mPaths)
            if (other.get() != path.get())
                others.append(other);
        mUniquePathComponentIndices.append(indexOfComponentInPath(*path, others));
    }
}

// Compares components from the end and drops each rival at its first difference; the index where
// the last one drops out is returned. For "A/DCIM/1.dng" against "B/DCIM/1.dng" that is 0, and
// against "A/MISC/1.dng" it is 1. Volumes are not compared, so equal relative paths on two volumes
// give KPNotFound.
quint64 KUPathShortener::indexOfComponentInPath(const KUPath& path, const QList<KUPathRef>& otherPaths)
{
    const QStringList components = kpPathComponents(path.relativeFilePath());
    const qsizetype n = components.size();
    QList<QStringList> remaining;
    for (const KUPathRef& other : otherPaths)
        remaining.append(kpPathComponents(other->relativeFilePath()));
    for (qsizetype i = 0; i < n; ++i) {
        const QString& mine = components[n - 1 - i];
        // A rival that has run out of components differs too: "B/DCIM/1.dng" against "DCIM/1.dng"
        // gives 0, while the reverse finds no difference and gives KPNotFound.
        remaining.removeIf([i, &mine](const QStringList& c) {
            return c.isEmpty() || c.size() <= i || c[c.size() - 1 - i] != mine;
        });
        if (remaining.isEmpty())
            return quint64(n - 1 - i);
    }
    return quint64(KPNotFound);
}
