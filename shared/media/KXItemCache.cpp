/*
 * Keeps named in-memory caches with least-recently-used eviction. Each cache pairs a map for
 * lookup with a list for order, and the two change together under one lock; every map entry holds
 * the iterator of its key's list node. The manager hands out caches by name as shared pointers
 * under a lock of its own.
 */
#include "shared/media/KXItemCache.h"

KXItemCache::~KXItemCache()
{
    clearCache();
}

QVariant KXItemCache::valueForKey(const QString& key)
{
    std::lock_guard lock(mAccessLock);
    const auto found = mItems.find(key);
    if (found == mItems.end())
        return {};
    // A hit becomes the most recently used key; the list node moves, nothing is copied.
    mKeyAccessList.splice(mKeyAccessList.end(), mKeyAccessList, found->second.access);
    return found->second.value;
}

void KXItemCache::setValueForKey(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        clearCacheForKey(key);
        return;
    }
    std::lock_guard lock(mAccessLock);
    const auto found = mItems.find(key);
    if (found != mItems.end()) {
        found->second.value = value;
        return;
    }
    // New keys join at the recent end. With a maximum of 2, storing a and b, reading a, then
    // storing c gives the order b, a, c; 3 exceeds 2, so b is dropped.
    mKeyAccessList.push_back(key);
    mItems.emplace(key, Entry{value, std::prev(mKeyAccessList.end())});
    // The key is copied because its list node is erased during the call, which also takes the lock
    // again and so relies on it being recursive.
    if (mKeyAccessList.size() > maxNumberOfItems())
        clearCacheForKey(QString(mKeyAccessList.front()));
}

void KXItemCache::clearCacheForKey(const QString& key)
{
    std::lock_guard lock(mAccessLock);
    const auto found = mItems.find(key);
    if (found == mItems.end())
        return;
    mKeyAccessList.erase(found->second.access);
    mItems.erase(found);
}

void KXItemCache::clearCache()
{
    std::lock_guard lock(mAccessLock);
    mItems.clear();
    mKeyAccessList.clear();
}

QHash<QString, QVariant> KXItemCache::items() const
{
    std::lock_guard lock(mAccessLock);
    QHash<QString, QVariant> copy;
    copy.reserve(qsizetype(mItems.size()));
    for (const auto& [key, entry] : mItems)
        copy.insert(key, entry.value);
    return copy;
}

QStringList KXItemCache::keyAccessList() const
{
    std::lock_guard lock(mAccessLock);
    return QStringList(mKeyAccessList.begin(), mKeyAccessList.end());
}

KXCacheManager& KXCacheManager::sharedManager()
{
    // Never destroyed: caches may still be reached from threads that outlive static destruction.
    static KXCacheManager* manager = new KXCacheManager;
    return *manager;
}

KXCacheManager::~KXCacheManager()
{
    std::lock_guard lock(mMutex);
    mItemCaches.clear();
}

std::shared_ptr<KXItemCache> KXCacheManager::itemCacheWithName(const QString& name, bool createIfNil)
{
    std::lock_guard lock(mMutex);
    if (const auto found = mItemCaches.constFind(name); found != mItemCaches.constEnd())
        return *found;
    if (!createIfNil)
        return nullptr;
    auto cache = std::make_shared<KXItemCache>();
    mItemCaches.insert(name, cache);
    return cache;
}

// Holders of the shared pointer keep using the removed cache, while a later request for the name
// creates a separate one.
void KXCacheManager::deleteItemCacheWithName(const QString& name)
{
    std::lock_guard lock(mMutex);
    mItemCaches.remove(name);
}

// The returned hash is a copy, but its pointers lead to the same caches.
QHash<QString, std::shared_ptr<KXItemCache>> KXCacheManager::itemCaches() const
{
    std::lock_guard lock(mMutex);
    return mItemCaches;
}
