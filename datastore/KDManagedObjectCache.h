#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"

#include <QMap>
#include <QSet>
#include <QVariantList>
#include <mutex>
#include <vector>

class KDManagedObject;

// Answers, for one object of an affecting collection, the object to cache for a cache key, or
// an invalid value to leave it out.
class KDManagedObjectCacheDelegate
{
public:
    virtual ~KDManagedObjectCacheDelegate() = default;
    virtual QVariant cacheObjectForKey(const QString& cacheKey, const QVariant& affectingObject) = 0;
    // The whole set for a cache key at once, as a rebuild would make it from cacheObjectForKey
    // over the affecting collection (same order, no object twice): for delegates that can read
    // their collection without values. False leaves the rebuild to the per-object answers.
    virtual bool buildCacheForKey(const QString& /*cacheKey*/, QVariantList& /*set*/) { return false; }
};

// Derived sets of objects of one entity object (its delegate), each dropped as soon as the key
// path it derives from changes; observers of the derived property are told. Used under the
// lock of the delegate's context; the cache lives inside its delegate.
class KDManagedObjectCache : public KPObject
{
    KP_OBJECT(KDManagedObjectCache)
public:
    // affections: cache key -> affecting key path of the delegate.
    KDManagedObjectCache(const QMap<QString, QString>& affections = {}, const QString& name = {});
    ~KDManagedObjectCache() override;

    QSet<QString> affectingKeys() const;
    QSet<QString> affectedKeys() const;
    QString affectingKeyForAffectedKey(const QString& cacheKey) const;
    QSet<QString> affectedKeysForAffectingKey(const QString& keyPath) const;

    void startListening();
    void stopListening();
    bool isListening() const { return mListening; }

    // The cached set (no object twice), rebuilt from the delegate when invalid.
    QVariantList cacheForKey(const QString& cacheKey);
    bool removeObjectFromCacheForKey(const QVariant& object, const QString& cacheKey);
    bool addObjectToCacheForKey(const QVariant& affectingObject, const QString& cacheKey);
    void invalidateCacheForKey(const QString& cacheKey);
    void rebuildCacheForKey(const QString& cacheKey);

    const QMap<QString, QString>& affections() const { return mAffections; }
    void setAffections(const QMap<QString, QString>& affections) { mAffections = affections; }
    const QMap<QString, QVariantList>& caches() const { return mCaches; }
    KDManagedObject* delegate() const { return mDelegate; }
    void setDelegate(KDManagedObject* delegate) { mDelegate = delegate; }
    const QString& name() const { return mName; }
    void setName(const QString& name) { mName = name; }

private:
    void affectingKeyChanged(const QString& keyPath, KPObject* object);

    QMap<QString, QString> mAffections;
    QMap<QString, QVariantList> mCaches;
    QString mName;
    bool mListening = false;
    KDManagedObject* mDelegate = nullptr;
    std::vector<KPKeyValueObservation> mObservations;
    std::recursive_mutex mMonitor;
};
