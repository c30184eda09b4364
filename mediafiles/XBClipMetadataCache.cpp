/*
 * Keeps metadata and resources in two maps behind one mutex and hands out copies, so callers hold
 * no references into the maps. metadataForKey() also tracks the keys being made and lets go of the
 * mutex while a creator runs, so different keys can be made in parallel.
 */
#include "mediafiles/XBClipMetadataCache.h"

#include <QSet>

XBClipMetadataCache& XBClipMetadataCache::sharedCache()
{
    // Never freed: clips may ask for it until the process ends.
    static XBClipMetadataCache* cache = new XBClipMetadataCache;
    return *cache;
}

void XBClipMetadataCache::cacheMetadata(const std::optional<QVariantMap>& metadata, const QString& key)
{
    cacheResource(QVariant(), metadata, key);
}

void XBClipMetadataCache::cacheResource(const QVariant& resource, const std::optional<QVariantMap>& metadata,
                                        const QString& key)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (resource.isValid())
        mFilePathResourceCache.insert(key, resource);
    if (metadata)
        mFilePathMetadataCache.insert(key, *metadata);
}

QVariant XBClipMetadataCache::cachedResourceForFilePath(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFilePathResourceCache.value(key);
}

std::optional<QVariantMap> XBClipMetadataCache::cachedMetadataForFilePath(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mFilePathMetadataCache.constFind(key);
    if (it == mFilePathMetadataCache.constEnd())
        return std::nullopt;
    return *it;
}

void XBClipMetadataCache::clearCache()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFilePathResourceCache.clear();
    mFilePathMetadataCache.clear();
}

std::optional<QVariantMap> XBClipMetadataCache::metadataForKey(
    const QString& key, const std::function<std::optional<QVariantMap>()>& creator)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            auto it = mFilePathMetadataCache.constFind(key);
            if (it != mFilePathMetadataCache.constEnd())
                return *it;
            if (!mCreating.contains(key))
                break;
            // After waking, the lookup starts over. If the creator gave none or threw, there is
            // neither an entry nor a mark, and one waiter goes on to become the next creator.
            mCreated.wait(lock);
        }
        // Marked under the same lock as the lookup, so two threads cannot both find the key free.
        mCreating.insert(key);
    }
    std::optional<QVariantMap> created;
    try {
        // Runs without the mutex, so the creator may use the cache. It must not call
        // metadataForKey() with this same key, as it would wait for itself.
        created = creator();
    } catch (...) {
        std::lock_guard<std::mutex> lock(mMutex);
        // If the mark stayed after an exception, threads waiting for this key would never get past
        // the loop.
        mCreating.remove(key);
        mCreated.notify_all();
        throw;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (created)
        mFilePathMetadataCache.insert(key, *created);
    mCreating.remove(key);
    // Waiters for different keys share one condition variable, so waking just one might reach a
    // thread whose key is still being made.
    mCreated.notify_all();
    return created;
}

QVariantMap XBClipMetadataCache::filePathResourceCache() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFilePathResourceCache;
}

QMap<QString, QVariantMap> XBClipMetadataCache::filePathMetadataCache() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFilePathMetadataCache;
}
