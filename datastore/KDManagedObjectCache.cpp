/*
 * Keeps lists derived from a delegate's collections, one for a cache key, and drops a list when
 * the key path behind it changes. A missing list is rebuilt on request, either by the delegate in
 * one go or from its answer for each element. While listening, a change of an affecting key path
 * invalidates the keys that depend on it. Adding and removing patch a list that is already cached
 * and announce the change to observers of the derived property.
 */
#include "datastore/KDManagedObjectCache.h"

#include "datastore/KDManagedObject.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KDManagedObjectCache, KPObject);

namespace {
// The object a value holds, read in place (no reference taken).
const void* identity(const QVariant& value)
{
    // Values of another type give null and are then compared by value. The pointer is good for
    // comparing while the value lives.
    if (value.metaType() == QMetaType::fromType<KPObjectRef>())
        return static_cast<const KPObjectRef*>(value.constData())->get();
    return nullptr;
}

qsizetype indexOf(const QVariantList& set, const QVariant& value)
{
    const void* object = identity(value);
    for (qsizetype i = 0; i < set.size(); ++i)
        if (object ? identity(set[i]) == object : set[i] == value)
            return i;
    return -1;
}
} // namespace

KDManagedObjectCache::KDManagedObjectCache(const QMap<QString, QString>& affections, const QString& name)
    : mAffections(affections), mName(name)
{
}

KDManagedObjectCache::~KDManagedObjectCache()
{
    // The observation callbacks capture this, so they must be gone before the members are.
    stopListening();
}

QSet<QString> KDManagedObjectCache::affectingKeys() const
{
    QSet<QString> keys;
    for (const QString& keyPath : mAffections)
        keys.insert(keyPath);
    return keys;
}

QSet<QString> KDManagedObjectCache::affectedKeys() const
{
    QSet<QString> keys;
    for (auto it = mAffections.begin(); it != mAffections.end(); ++it)
        keys.insert(it.key());
    return keys;
}

QString KDManagedObjectCache::affectingKeyForAffectedKey(const QString& cacheKey) const
{
    return mAffections.value(cacheKey);
}

QSet<QString> KDManagedObjectCache::affectedKeysForAffectingKey(const QString& keyPath) const
{
    QSet<QString> keys;
    for (auto it = mAffections.begin(); it != mAffections.end(); ++it)
        if (it.value() == keyPath)
            keys.insert(it.key());
    return keys;
}

void KDManagedObjectCache::startListening()
{
    // Without a delegate nothing is observed and mListening stays false, so setDelegate has to
    // come first. A second call adds no second set of observations.
    if (mListening || !mDelegate)
        return;
    mListening = true;
    // Two cache keys on one key path share one observation. Affections set later are not observed
    // until listening is stopped and started again.
    for (const QString& keyPath : affectingKeys())
        mObservations.push_back(kpObserve(mDelegate, keyPath, KPKeyValueObservingOptionInitial,
                                          [this](const QString& path, KPObject* object, const KPKeyValueChange&) {
                                              affectingKeyChanged(path, object);
                                          }));
}

void KDManagedObjectCache::stopListening()
{
    if (!mListening)
        return;
    mObservations.clear();
    mListening = false;
}

void KDManagedObjectCache::affectingKeyChanged(const QString& keyPath, KPObject* object)
{
    if (object != mDelegate || mDelegate->isDeleted())
        return;
    // Over a shared copy of the affections, without a set built per change: the keys are few
    // and each is invalidated once.
    const QMap<QString, QString> affections = mAffections;
    for (auto it = affections.cbegin(); it != affections.cend(); ++it)
        if (it.value() == keyPath)
            invalidateCacheForKey(it.key());
}

void KDManagedObjectCache::invalidateCacheForKey(const QString& cacheKey)
{
    // The removal sits between the two notices, which are sent even when nothing was cached for
    // the key.
    if (mDelegate)
        mDelegate->willChangeValueForKey(cacheKey);
    mCaches.remove(cacheKey);
    if (mDelegate)
        mDelegate->didChangeValueForKey(cacheKey);
}

QVariantList KDManagedObjectCache::cacheForKey(const QString& cacheKey)
{
    // The mutex is recursive because a rebuild calls the delegate, which may ask this cache for
    // another key on the same thread.
    std::lock_guard guard(mMonitor);
    auto it = mCaches.constFind(cacheKey);
    // A stored empty list counts as valid; a missing entry is what triggers a rebuild.
    if (it != mCaches.constEnd())
        return it.value();
    rebuildCacheForKey(cacheKey);
    return mCaches.value(cacheKey);
}

void KDManagedObjectCache::rebuildCacheForKey(const QString& cacheKey)
{
    QVariantList set;
    auto* delegate = dynamic_cast<KDManagedObjectCacheDelegate*>(mDelegate);
    if (mDelegate && delegate && !delegate->buildCacheForKey(cacheKey, set)) {
        // The delegate may have begun to fill the list before it answered false.
        set.clear();
        // Objects are told apart by identity through a hash set, so that a rebuild stays linear.
        QSet<const void*> objects;
        // Order follows the first appearance: elements answered with X, Y, X give the list X, Y.
        // Answers that hold no object are compared by value, one by one.
        for (const QVariant& element : mDelegate->valueForKey(affectingKeyForAffectedKey(cacheKey)).toList()) {
            QVariant answer = delegate->cacheObjectForKey(cacheKey, element);
            if (!answer.isValid())
                continue;
            if (const void* object = identity(answer)) {
                if (objects.contains(object))
                    continue;
                objects.insert(object);
            } else if (indexOf(set, answer) >= 0) {
                continue;
            }
            set.append(answer);
        }
    }
    // Without a usable delegate an empty list is stored, which stays valid until the key is
    // invalidated.
    mCaches.insert(cacheKey, set);
}

bool KDManagedObjectCache::addObjectToCacheForKey(const QVariant& affectingObject, const QString& cacheKey)
{
    auto it = mCaches.find(cacheKey);
    auto* delegate = dynamic_cast<KDManagedObjectCacheDelegate*>(mDelegate);
    // An uncached key is left uncached: its next rebuild reads the collection afresh.
    if (it == mCaches.end() || !delegate)
        return false;
    const QVariant answer = delegate->cacheObjectForKey(cacheKey, affectingObject);
    if (!answer.isValid() || indexOf(it.value(), answer) >= 0)
        return false;
    mDelegate->willChangeValueForKey(cacheKey, KPKeyValueSetMutation::Union, {answer});
    // Looked up again by key, since code run by the notice before it could have changed the map
    // and made the iterator stale.
    mCaches[cacheKey].append(answer);
    mDelegate->didChangeValueForKey(cacheKey, KPKeyValueSetMutation::Union, {answer});
    return true;
}

// Takes the cached object itself, whereas addObjectToCacheForKey takes the affecting object and
// asks the delegate for its counterpart.
bool KDManagedObjectCache::removeObjectFromCacheForKey(const QVariant& object, const QString& cacheKey)
{
    auto it = mCaches.find(cacheKey);
    if (it == mCaches.end() || !mDelegate)
        return false;
    const qsizetype index = indexOf(it.value(), object);
    if (index < 0)
        return false;
    mDelegate->willChangeValueForKey(cacheKey, KPKeyValueSetMutation::Minus, {object});
    QVariantList& set = mCaches[cacheKey];
    set.removeAt(index);
    // An emptied list is dropped rather than kept, so the next request rebuilds it from the
    // delegate.
    if (set.isEmpty())
        mCaches.remove(cacheKey);
    mDelegate->didChangeValueForKey(cacheKey, KPKeyValueSetMutation::Minus, {object});
    return true;
}
