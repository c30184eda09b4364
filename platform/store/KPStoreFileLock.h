#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <memory>

// The program's hold on one library: an exclusive flock on "<store>.lock" beside the store,
// shared by every store of this program on that file and released with the last of them.
// Another program meets KPPersistentStoreLockedError.
class KPStoreFileLock
{
public:
    ~KPStoreFileLock();
    KPStoreFileLock(const KPStoreFileLock&) = delete;
    KPStoreFileLock& operator=(const KPStoreFileLock&) = delete;

    // Null with an error when another program holds the library; null without an error when
    // the folder takes no lock file (a read-only volume: nobody can write the store there).
    static std::unique_ptr<KPStoreFileLock> acquire(const QString& storePath, KPError* error);
    // True when a file or folder is at the path and no program holds an flock on it.
    static bool isUnheld(const QString& path);
    // True when the store's lock file lies there though no program holds it: the last program
    // that opened the store ended without closing it (a clean close removes the file).
    static bool isLeftByUncleanExit(const QString& storePath);
    // Removes a store file left behind (and its journal) unless a program holds it.
    static bool removeUnheldStore(const QString& storePath);

private:
    explicit KPStoreFileLock(QString lockPath) : mLockPath(std::move(lockPath)) {}
    QString mLockPath;
};
