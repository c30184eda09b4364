#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

// One regular file found under the relink folder: its absolute path, its path below the folder
// (no leading "/") and its size (a link to a file: the link's own path, its target's size).
struct KXRelinkScanEntry
{
    QString path;
    qint64 size = 0;
    // Where the path below the folder starts in path.
    qsizetype folderOffset = 0;
    QString folderPath() const { return path.mid(folderOffset); }
};

// The relink folder's walk, for a worker thread: depth first, each folder's names sorted (the
// file system's order is not stable), hidden entries skipped, each folder (device, inode) entered
// once, links to folders not followed. Listing errors leave the folder out. Progress is reported
// every `interval` entries with the number looked at so far; a set cancel flag ends the walk at
// the next entry (the entries found so far are returned).
class KXRelinkFileScanner
{
public:
    using Progress = std::function<void(qint64 entries)>;
    static std::vector<KXRelinkScanEntry> scan(const QString& root, const std::atomic<bool>* cancel = nullptr,
                                               const Progress& progress = {}, qint64 interval = 2000);
};
