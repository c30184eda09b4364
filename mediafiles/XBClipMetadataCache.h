#pragma once

#include "platform/core/KPObject.h"

#include <QSet>
#include <QVariantMap>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The process-wide cache of clip metadata (and of one resource object per clip) by cache key,
// so that a file scanned again is not asked again. No size limit and no eviction. One mutex
// guards both dictionaries; metadataForKey() makes sure that clips made at the same time on
// several threads create the metadata of one key once.
class XBClipMetadataCache : public KPObject
{
    KP_OBJECT(XBClipMetadataCache)
public:
    static XBClipMetadataCache& sharedCache();
    XBClipMetadataCache(const XBClipMetadataCache&) = delete;
    XBClipMetadataCache& operator=(const XBClipMetadataCache&) = delete;

    void cacheMetadata(const std::optional<QVariantMap>& metadata, const QString& key);
    // Values that are none are skipped: an existing entry under the key stays.
    void cacheResource(const QVariant& resource, const std::optional<QVariantMap>& metadata, const QString& key);
    QVariant cachedResourceForFilePath(const QString& key) const;
    std::optional<QVariantMap> cachedMetadataForFilePath(const QString& key) const;
    void clearCache();

    // The cached metadata of the key, else the creator's (stored when it is not none). While
    // one thread creates a key's metadata, others asking for the key wait for it.
    std::optional<QVariantMap> metadataForKey(const QString& key,
                                              const std::function<std::optional<QVariantMap>()>& creator);

    QVariantMap filePathResourceCache() const;
    QMap<QString, QVariantMap> filePathMetadataCache() const;

private:
    XBClipMetadataCache() = default;
    ~XBClipMetadataCache() override = default;

    mutable std::mutex mMutex;
    std::condition_variable mCreated;
    QSet<QString> mCreating;
    QVariantMap mFilePathResourceCache;
    QMap<QString, QVariantMap> mFilePathMetadataCache;
};
