#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

// A key-value store of at most maxNumberOfItems entries that drops its least recently used entry
// when a new key overflows it. Only a hit (valueForKey) makes a key more recent; replacing a
// value keeps the key's place. One recursive lock guards the entries and the access list
// together, so any thread may use a cache.
class KXItemCache
{
public:
    KXItemCache() = default;
    ~KXItemCache();
    KXItemCache(const KXItemCache&) = delete;
    KXItemCache& operator=(const KXItemCache&) = delete;

    static constexpr quint32 defaultMaxNumberOfItems = 500;

    // The value, or an invalid variant on a miss (a miss changes nothing).
    QVariant valueForKey(const QString& key);
    // An invalid value clears the key. Lowering the maximum evicts nothing at once: each later
    // new key evicts one entry.
    void setValueForKey(const QVariant& value, const QString& key);
    void clearCacheForKey(const QString& key);
    void clearCache();

    quint32 maxNumberOfItems() const { return mMaxNumberOfItems.load(std::memory_order_relaxed); }
    void setMaxNumberOfItems(quint32 count) { mMaxNumberOfItems.store(count, std::memory_order_relaxed); }

    // Copies of the entries and of the keys from least to most recently used.
    QHash<QString, QVariant> items() const;
    QStringList keyAccessList() const;
    std::recursive_mutex& accessLock() const { return mAccessLock; }

private:
    struct Entry
    {
        QVariant value;
        std::list<QString>::iterator access;
    };

    mutable std::recursive_mutex mAccessLock;
    std::atomic<quint32> mMaxNumberOfItems{defaultMaxNumberOfItems};
    std::unordered_map<QString, Entry> mItems;
    std::list<QString> mKeyAccessList;
};

// The process-wide registry of item caches by name.
class KXCacheManager
{
public:
    static KXCacheManager& sharedManager();

    // The cache of that name; without one, a new cache of default settings when create is true
    // (two threads asking first get the same one), else null.
    std::shared_ptr<KXItemCache> itemCacheWithName(const QString& name, bool createIfNil);
    // Nothing happens for a name without cache.
    void deleteItemCacheWithName(const QString& name);
    QHash<QString, std::shared_ptr<KXItemCache>> itemCaches() const;

    KXCacheManager() = default;
    ~KXCacheManager();

private:
    mutable std::mutex mMutex;
    QHash<QString, std::shared_ptr<KXItemCache>> mItemCaches;
};
