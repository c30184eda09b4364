/*
 * Gets a QuickTime movie's metadata from the metadata service over XPC and keeps it as one merged
 * map. loadMetadata() gives the shared cache a callback that runs createMetadata(), which sends
 * the requests and merges the replies into what the base class made. createHeaderInfo() builds its
 * result from that map, so it belongs after loading. A request without a reply sets
 * mRequestFailed, and loadMetadata() then withholds the map from the cache.
 */
#include "mediafiles/XBQTMovieClip.h"

#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "platform/core/KPFormat.h"
#include "utilities/ipc/XPCRequest.h"

#include <algorithm>

void XBQTMovieClip::createMetadata()
{
    XBMovieClip::createMetadata();
    // The technical and the auxiliary request go together and are answered in turn: one wait for
    // the service instead of two.
    const std::vector<std::optional<QVariantMap>> replies =
        sendKVNMetadataRequests({QStringLiteral("technicalMetadata"), QStringLiteral("auxiliaryMetadata")});
    mergeIntoMetadata(replies[0]);
    mergeIntoMetadata(replies[1]);
}

QString XBQTMovieClip::cacheName() const
{
    return kpFormat("%@-%@", path(), QStringLiteral("XBQTMovieClip"));
}

void XBQTMovieClip::createHeaderInfo()
{
    setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(metadata().value_or(QVariantMap())));
}

void XBQTMovieClip::loadMetadata()
{
    // Clears a failure left by an earlier load, which would otherwise keep a good result out of
    // the cache.
    mRequestFailed = false;
    bool created = false;
    const std::optional<QVariantMap> cached =
        XBClipMetadataCache::sharedCache().metadataForKey(cacheName(), [this, &created]() -> std::optional<QVariantMap> {
            createMetadata();
            created = true;
            if (mRequestFailed)
                return std::nullopt;
            return metadata();
        });
    // Three outcomes: a map from the cache or the callback is set; after a failed request the
    // partial map that createMetadata() set stays; if the callback did not run and nothing came
    // back, old metadata is cleared.
    if (cached)
        setMetadata(cached);
    else if (!created)
        setMetadata(std::nullopt);
}

std::optional<QVariantMap> XBQTMovieClip::movieInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("technicalMetadata"));
}

std::optional<QVariantMap> XBQTMovieClip::metadataInfoDictionary()
{
    return sendKVNMetadataRequest(QStringLiteral("auxiliaryMetadata"));
}

std::optional<QVariantMap> XBQTMovieClip::sendKVNMetadataRequest(const QString& action)
{
    return sendKVNMetadataRequests({action}).front();
}

std::vector<std::optional<QVariantMap>> XBQTMovieClip::sendKVNMetadataRequests(const QStringList& actions)
{
    std::vector<std::shared_ptr<XPCRequest>> requests;
    // sendAll() takes bare pointers; requests owns the objects and has to outlive the call.
    std::vector<const XPCRequest*> sent;
    for (const QString& action : actions) {
        auto request = std::make_shared<XPCRequest>(METADATA_XPC_SERVICE);
        request->setParameters({{QStringLiteral("action"), action}, {QStringLiteral("filePath"), path()}});
        request->setTimeout(kMetadataRequestTimeoutMs);
        sent.push_back(request.get());
        requests.push_back(std::move(request));
    }
    std::vector<std::optional<QVariantMap>> replies = XPCRequest::sendAll(sent);
    if (std::any_of(replies.cbegin(), replies.cend(), [](const auto& reply) { return !reply; }))
        mRequestFailed = true;
    return replies;
}

void XBQTMovieClip::mergeIntoMetadata(const std::optional<QVariantMap>& reply)
{
    // An absent reply still sets a map, an empty one if there was no metadata before.
    QVariantMap merged = metadata().value_or(QVariantMap());
    if (reply)
        for (auto it = reply->begin(); it != reply->end(); ++it)
            merged.insert(it.key(), it.value());
    setMetadata(merged);
}
