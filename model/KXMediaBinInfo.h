/*
 * Declares a managed object that owns a KDManagedObjectCache and serves as a delegate for such
 * caches. Changes to the video versions are forwarded to the versions relationship, while reads
 * come from the cache.
 */
#pragma once

#include "datastore/KDManagedObjectCache.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXMediaBinInfoProperties.h"

// The library entity "MediaBinInfo".
class KXMediaBinInfo : public KXMediaBinInfoProperties, public KDManagedObjectCacheDelegate
{
    KP_OBJECT(KXMediaBinInfo)
public:
    KXMediaBinInfo();
    ~KXMediaBinInfo() override;

    // The video versions of the bin, from its object cache; the setters pass on to versions.
    QList<KXVideoVersionRef> videoVersions() const;
    // The video setters take KXVersionRef rather than KXVideoVersionRef, so the parameter type
    // does not limit them to video versions.
    void setVideoVersions(const QList<KXVersionRef>& values) { setVersions(values); }
    void addVideoVersionsObject(const KXVersionRef& value) { addVersionsObject(value); }
    void removeVideoVersionsObject(const KXVersionRef& value) { removeVersionsObject(value); }
    void addVideoVersions(const QList<KXVersionRef>& values) { addVersions(values); }
    void removeVideoVersions(const QList<KXVersionRef>& values) { removeVersions(values); }
    QVariant cacheObjectForKey(const QString& cacheKey, const QVariant& affectingObject) override;
    KDManagedObjectCache* cache() const { return mCache.get(); }
    void initialize() override;
    void willTurnIntoFault() override;
    QVariant valueForKey(const QString& key) const override;

private:
    // Sole owner of the cache; the raw pointer from cache() is valid only while this member holds
    // it.
    std::unique_ptr<KDManagedObjectCache> mCache;
};
