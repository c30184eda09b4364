/*
 * Collects the regular files below a folder with their sizes, working on open directory
 * descriptors instead of full paths. scan builds a KXRelinkWalk for one run; run opens the root
 * and walk calls itself for each subfolder, adding to one shared result. The entry counter, the
 * visited set and the result belong to that object, so nothing carries over between scans.
 */
#include "app/ingest/KXRelinkFileScanner.h"

#include "platform/core/KPFileNames.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Plain ASCII names (nearly all camera files) skip the kept-bytes decoding.
QString kxRelinkDecode(const QByteArray& raw)
{
    // ASCII reads the same in Latin-1, so a single byte of 0x80 or above sends the whole name to
    // KPFileNames.
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80)
            return KPFileNames::decode(raw);
    return QString::fromLatin1(raw);
}

class KXRelinkWalk
{
public:
    KXRelinkWalk(const QString& root, const std::atomic<bool>* cancel, const KXRelinkFileScanner::Progress& progress,
                 qint64 interval)
        : mRoot(root), mCancel(cancel), mProgress(progress), mInterval(std::max<qint64>(1, interval))
    {
    }

    std::vector<KXRelinkScanEntry> run()
    {
        const QByteArray encoded = KPFileNames::encode(mRoot);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {};
        // Counts the separator once: "/a/b" and "/a/b/" both give 5, so "/a/b/c.mov" has the
        // folder path "c.mov".
        mFolderOffset = mRoot.endsWith(QLatin1Char('/')) ? mRoot.size() : mRoot.size() + 1;
        walk(fd, mRoot, 0);
        return std::move(mFound);
    }

private:
    static constexpr int kMaxDepth = 512;

    bool cancelled() const { return mCancel && mCancel->load(std::memory_order_relaxed); }

    void counted()
    {
        ++mEntries;
        if (mProgress && mEntries % mInterval == 0)
            mProgress(mEntries);
    }

    // Takes the folder's descriptor and closes it.
    void walk(int fd, const QString& folder, int depth)
    {
        struct stat st;
        // The insert both tests and marks the folder, so one reached a second time, for instance
        // through a bind mount, is closed unread.
        if (::fstat(fd, &st) != 0 || !mVisited.insert({st.st_dev, st.st_ino}).second || depth > kMaxDepth) {
            ::close(fd);
            return;
        }
        std::vector<QByteArray> names;
        // closedir also closes the descriptor it was given, so the listing gets a duplicate and fd
        // stays open for the fstatat and openat calls below.
        if (const int listing = ::dup(fd); listing >= 0) {
            if (DIR* dir = ::fdopendir(listing)) {
                while (const dirent* entry = ::readdir(dir))
                    if (entry->d_name[0] != '.')
                        names.emplace_back(entry->d_name);
                ::closedir(dir);
            } else {
                ::close(listing);
            }
        }
        // Byte order, not number order: "A10" comes before "A2".
        std::sort(names.begin(), names.end());
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (const QByteArray& raw : names) {
            if (cancelled())
                break;
            counted();
            // An entry that vanished after the listing is counted but left out.
            if (::fstatat(fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const QString name = kxRelinkDecode(raw);
            if (S_ISLNK(st.st_mode)) {
                // A linked file is a candidate under the link's own path; a linked folder is
                // never entered (no loops, no walks outside the tree).
                if (::fstatat(fd, raw.constData(), &st, 0) == 0 && S_ISREG(st.st_mode))
                    mFound.push_back({prefix + name, qint64(st.st_size), mFolderOffset});
            } else if (S_ISDIR(st.st_mode)) {
                // O_NOFOLLOW makes the open fail if the folder has been replaced by a link since
                // it was examined.
                const int child = ::openat(fd, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walk(child, prefix + name, depth + 1);
            } else if (S_ISREG(st.st_mode)) {
                mFound.push_back({prefix + name, qint64(st.st_size), mFolderOffset});
            }
        }
        ::close(fd);
    }

    QString mRoot;
    const std::atomic<bool>* mCancel;
    KXRelinkFileScanner::Progress mProgress;
    qint64 mInterval;
    qint64 mEntries = 0;
    qsizetype mFolderOffset = 0;
    std::set<std::pair<dev_t, ino_t>> mVisited;
    std::vector<KXRelinkScanEntry> mFound;
};
} // namespace

std::vector<KXRelinkScanEntry> KXRelinkFileScanner::scan(const QString& root, const std::atomic<bool>* cancel,
                                                         const Progress& progress, qint64 interval)
{
    if (root.isEmpty())
        return {};
    return KXRelinkWalk(root, cancel, progress, interval).run();
}
